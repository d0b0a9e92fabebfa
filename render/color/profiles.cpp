/*
 * Manages the base profile rows of a job's CMM table and the host's add and remove calls.
 * ProfilesInit activates the backend, then adds the user's profile file and stops there on
 * success, or else falls back to the built-in gray resource. The user path and host bytes are
 * added from heap copies that AddOwned frees when the table already holds the id.
 * OxaColorProfileAdd copies host bytes the same way, but replaces the device row instead of
 * keeping it.
 */
#include "color/profiles.h"

#include "core/entries.h"
#include "core/state.h"
#include "core/status.h"
#include "platform/platform.h"
#include "support/log.h"
#include "support/mem.h"

#include <cstring>
#include <initializer_list>

namespace {

// The built-in gray profile of a device format: inverted for the ink-valued 1-bit format.
const char* BaseGrayProfile(uint32_t format) {
    switch (format) {
    case OCM_FORMAT_GRAY1:
        return "sGrayInv.icm";
    case OCM_FORMAT_GRAY8_HI:
        return "sGray.icm";
    default:
        return nullptr;
    }
}

// A format without a built-in gray profile adds nothing and passes the earlier result through; a
// failed add replaces that result with OXA_E_CMM.
int32_t AddBaseGray(OxaState* state, int32_t result) {
    const char* name = BaseGrayProfile(state->format.uFormat);
    if (name == nullptr)
        return result;
    QuelDataLoc loc{};
    loc.uKind = QUEL_DATALOC_RESOURCE_NAME;
    loc.pData = PlatformModuleHandle();
    loc.pFolder = state->config.cRscDir;
    loc.pSection = "Profiles";
    loc.pName = name;
    if (OxaCmmProfileAdd(&state->cmm, OXA_PROFILE_BASE_GRAY, &loc) == 0) {
        LogMessage(LOG_ERROR, "ProfilesInit", "Failed to add base Gray profile to CMM");
        return OXA_E_CMM;
    }
    return result;
}

// Adds an owned copy under `id`; a copy the table does not take (the id was present) is freed.
bool AddOwned(OxaCmm* cmm, uint32_t id, const QuelDataLoc& loc) {
    // Presence is checked before the add, because afterwards the id is present either way.
    bool present = OxaCmmProfileFind(cmm, id) != 0;
    if (OxaCmmProfileAdd(cmm, id, &loc) == 0)
        return false;
    if (present)
        MemFree(const_cast<void*>(loc.pData));
    return true;
}

// Adds the user's profile file as id 5. Answers 0, or the failure to go on with.
int32_t AddUserProfile(OxaCmm* cmm, const char* path) {
    static const char kTag[] = "ProfilesInit";
    size_t size = std::strlen(path) + 1;
    auto* copy = static_cast<char*>(MemAlloc(size));
    if (copy == nullptr) {
        LogMessage(LOG_ERROR, kTag, "Failed to duplicate profile path name; err: %d",
                   static_cast<int>(PlatformGetLastError()));
        return OXA_E_NO_MEMORY;
    }
    std::memcpy(copy, path, size);
    QuelDataLoc loc{};
    loc.uKind = QUEL_DATALOC_FILE;
    loc.pData = copy;
    if (AddOwned(cmm, OXA_PROFILE_DEVICE, loc))
        return 0;
    LogMessage(LOG_ERROR, kTag, "Failed to add base color profile provided by user; nm: %s", path);
    MemFree(copy);
    return OXA_E_CMM;
}

} // namespace

int32_t ProfilesInit(OxaState* state, const char* profilePath) {
    OxaConfig& config = state->config;
    int32_t result = 0;
    // When activation fails, the gray profile is still tried below, and the answer is OXA_E_CMM
    // whether or not that add succeeds.
    if (OxaCmmModuleActivate(&state->cmm, config.cCmmModule, &config.bUseCw) == 0) {
        LogMessage(LOG_ERROR, "ProfilesInit", "Failed to activate CMM backend");
        result = OXA_E_CMM;
    } else if (profilePath != nullptr && profilePath[0] != '\0') {
        // A user profile that is added ends the setup, so id 6 is added only when there is no path
        // or the path could not be added.
        result = AddUserProfile(&state->cmm, profilePath);
        if (result == 0)
            return 0;
    }
    return AddBaseGray(state, result);
}

int32_t ProfilesRelease(OxaState* state) {
    // When both rows exist, id 6 stays in the table after this call.
    for (uint32_t id : {OXA_PROFILE_DEVICE, OXA_PROFILE_BASE_GRAY})
        if (OxaCmmProfileFind(&state->cmm, id) != 0)
            return OxaCmmProfileRemove(&state->cmm, id);
    return 0;
}

int32_t OxaColorProfileAdd(OxaState* state, uint32_t id, uint32_t cb, const uint8_t* bytes) {
    static const char kTag[] = "OxaColorProfileAdd";
    if (bytes == nullptr && cb != 0) {
        LogMessage(LOG_ERROR, kTag, "Missing profile data; ID: %u, sz: %u", id, cb);
        return OXA_E_INPUT;
    }
    // A zero-size profile still gets an allocation, and the copy below is skipped because there
    // are no bytes to read.
    void* copy = MemAlloc(cb);
    if (copy == nullptr) {
        LogMessage(LOG_ERROR, kTag, "Failed to allocate memory for profile object; ID: %u, sz: %u",
                   id, cb);
        return OXA_E_NO_MEMORY;
    }
    if (cb != 0)
        std::memcpy(copy, bytes, cb);
    // The device row is removed first so the new copy replaces it; for any other id already
    // present, AddOwned frees the new copy and the old row stays.
    if (id == OXA_PROFILE_DEVICE)
        OxaCmmProfileRemove(&state->cmm, id);
    QuelDataLoc loc{};
    loc.uKind = QUEL_DATALOC_MEMORY;
    loc.pData = copy;
    loc.cbSize = cb;
    if (!AddOwned(&state->cmm, id, loc)) {
        MemFree(copy);
        LogMessage(LOG_ERROR, kTag, "Failed to add profile to Cmm; ID: %u", id);
        return OXA_E_CMM;
    }
    return 0;
}

int32_t OxaColorProfileRemove(OxaState* state, uint32_t id) {
    static const char kTag[] = "OxaColorProfileRemove";
    int32_t result = 0;
    // The removal is attempted before the id is checked, so for the device id the row is removed
    // and the call still answers OXA_E_NOT_SUPPORTED.
    if (OxaCmmProfileRemove(&state->cmm, id) == 0) {
        LogMessage(LOG_ERROR, kTag, "Failed to remove profile from Cmm; ID: %u", id);
        result = OXA_E_CMM;
    }
    if (id == OXA_PROFILE_DEVICE) {
        LogMessage(LOG_ERROR, kTag, "Attempted to remove device profile.");
        return OXA_E_NOT_SUPPORTED;
    }
    return result;
}
