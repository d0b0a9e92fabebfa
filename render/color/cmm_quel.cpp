/*
 * Binds the host colour engine to a CMM record. OxaCmmQuelInit asks the engine's init entry for a
 * handle and, only when one comes back, fills all twelve slots with the forwarders below. Each
 * forwarder looks up its entry in g_HostServices on every call. Operations that answer a status
 * turn an absent entry into OXA_E_NOT_SUPPORTED, and the three release operations then do nothing.
 * Profile load, profile query, world creation and world load pass the backend handle on; destroy
 * and the four apply operations call entries that take no handle.
 */
#include "color/cmm_quel.h"

#include "core/host_copy.h"
#include "core/status.h"
#include "support/log.h"

namespace {

// A host that offers no entry for an operation answers "not supported".

// Slots that keep the backend handle as first argument.

void Deinit(void* hCmm) {
    // With no deinit entry the call returns without touching the handle.
    if (OxaCeDeinit entry = g_HostServices.ceDeinit)
        entry(hCmm);
}

int32_t ProfileLoad(void* hCmm, const QuelDataLoc* loc, void** profile) {
    OxaCeProfileLoad entry = g_HostServices.ceProfileLoad;
    return entry != nullptr ? entry(hCmm, loc, profile) : OXA_E_NOT_SUPPORTED;
}

int32_t ProfileQuery(void* hCmm, const QuelDataLoc* loc, ProfileInfo* info) {
    OxaCeProfileQuery entry = g_HostServices.ceProfileQuery;
    return entry != nullptr ? entry(hCmm, loc, info) : OXA_E_NOT_SUPPORTED;
}

int32_t WorldCreate(void* hCmm, const QuelDataLoc* out, uint32_t intent, uint32_t flags,
                    void* fifth, ColorWorld** world) {
    OxaCeWorldCreate entry = g_HostServices.ceWorldCreate;
    // The engine's entry writes a void*, so the world out pointer is reinterpreted and the created
    // world lands directly in the caller's ColorWorld* slot.
    return entry != nullptr
               ? entry(hCmm, out, intent, flags, fifth, reinterpret_cast<void**>(world))
               : OXA_E_NOT_SUPPORTED;
}

int32_t WorldCreateEx(void* hCmm, const QuelDataLoc* in, const QuelDataLoc* out, uint32_t intent,
                      uint32_t flags, ColorWorld** world) {
    OxaCeWorldCreateEx entry = g_HostServices.ceWorldCreateEx;
    return entry != nullptr ? entry(hCmm, in, out, intent, flags, reinterpret_cast<void**>(world))
                            : OXA_E_NOT_SUPPORTED;
}

int32_t WorldLoad(void* hCmm, const QuelDataLoc* loc, ColorWorld** world) {
    OxaCeWorldLoad entry = g_HostServices.ceWorldLoad;
    return entry != nullptr ? entry(hCmm, loc, reinterpret_cast<void**>(world))
                            : OXA_E_NOT_SUPPORTED;
}

// Adapters that drop the backend handle.

void ProfileDestroy(void*, void* profile) {
    if (OxaCeProfileDestroy entry = g_HostServices.ceProfileDestroy)
        entry(profile);
}

int32_t WorldApplyColor(void*, ColorWorld* world, const void* src, void* dst) {
    OxaCeApplyColor entry = g_HostServices.ceApplyColor;
    return entry != nullptr ? entry(world, src, dst) : OXA_E_NOT_SUPPORTED;
}

int32_t WorldApplyColorEx(void*, ColorWorld* world, const CmmColor* src, CmmColor* dst,
                          uint64_t flags) {
    OxaCeApplyColorEx entry = g_HostServices.ceApplyColorEx;
    // Only the low 32 bits of the flags reach the engine; for example, 0x100000004 arrives as 0x4.
    return entry != nullptr ? entry(world, src, dst, static_cast<uint32_t>(flags))
                            : OXA_E_NOT_SUPPORTED;
}

int32_t WorldApplyImage(void*, ColorWorld* world, const OxaBandDesc* src, OxaBandDesc* dst) {
    OxaCeApplyImage entry = g_HostServices.ceApplyImage;
    return entry != nullptr ? entry(world, src, dst) : OXA_E_NOT_SUPPORTED;
}

int32_t WorldApplyImageEx(void*, ColorWorld* world, const OxaBandDesc* src, OxaBandDesc* dst,
                          uint64_t flags) {
    OxaCeApplyImageEx entry = g_HostServices.ceApplyImageEx;
    return entry != nullptr ? entry(world, src, dst, static_cast<uint32_t>(flags))
                            : OXA_E_NOT_SUPPORTED;
}

void WorldDestroy(void*, ColorWorld* world) {
    if (OxaCeWorldDestroy entry = g_HostServices.ceWorldDestroy)
        entry(world);
}

} // namespace

void* OxaCmmQuelInit(OxaCmm* cmm) {
    OxaCeInit init = g_HostServices.ceInit;
    // A missing init entry is handled the same way as an engine that answers null, so both end in
    // the logged error below.
    void* handle = init != nullptr ? init(cmm) : nullptr;
    if (handle == nullptr) {
        LogMessage(LOG_ERROR, "OxaCmmQuelInit", "Could not initialize Quel CMM");
        return nullptr;
    }
    // The slots are filled only after a handle exists, so a failed start never leaves a record
    // bound to forwarders without an engine handle.
    cmm->Deinit = Deinit;
    cmm->ProfileDestroy = ProfileDestroy;
    cmm->ProfileLoad = ProfileLoad;
    cmm->ProfileQuery = ProfileQuery;
    cmm->WorldApplyColor = WorldApplyColor;
    cmm->WorldApplyColorEx = WorldApplyColorEx;
    cmm->WorldApplyImage = WorldApplyImage;
    cmm->WorldApplyImageEx = WorldApplyImageEx;
    cmm->WorldCreate = WorldCreate;
    cmm->WorldCreateEx = WorldCreateEx;
    cmm->WorldDestroy = WorldDestroy;
    cmm->WorldLoad = WorldLoad;
    return handle;
}
