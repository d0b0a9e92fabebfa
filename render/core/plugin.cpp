/*
 * Implements the static plug-in object: OxaRegisterPlugin hands its address to the host's
 * registrar, its seven-entry table answers interface queries and reference counts, and Initialize
 * builds one OxaState per call. Initialize copies the host services, allocates a zeroed state,
 * sets up the output stream and colour management, then applies defaults and any INI file named in
 * its argument text. It then fills the host's operation table, and Terminate tears that state
 * down. OxaCanUnloadNow reads the same reference count.
 */
#include "core/plugin.h"

#include "config/ini.h"
#include "core/entries.h"
#include "core/host_copy.h"
#include "core/state.h"
#include "core/status.h"
#include "platform/platform.h"
#include "screen/halftone.h"
#include "support/log.h"
#include "support/mem.h"

#include <atomic>
#include <cstring>

namespace {

bool SameGuid(const OxaGuid* a, const OxaGuid& b) {
    return std::memcmp(a, &b, sizeof b) == 0;
}

// atomic_ref updates the plain int32_t field atomically while leaving the object's pinned layout
// unchanged.
std::atomic_ref<int32_t> RefCount(OxaPluginObject* self) {
    return std::atomic_ref<int32_t>(self->refCount);
}

// Both IIDs answer the same object, with a reference taken through its own table; a null out fails
// before the IID is checked.
int32_t PluginQueryInterface(OxaPluginObject* self, const OxaGuid* iid, void** out) {
    if (out == nullptr)
        return OXA_E_POINTER;
    if (iid == nullptr || !(SameGuid(iid, IID_OxaPlugin) || SameGuid(iid, IID_OxaUnknown)))
        return OXA_E_NOINTERFACE;
    *out = self;
    self->vtbl->AddRef(self);
    return 0;
}

int32_t PluginAddRef(OxaPluginObject* self) {
    return RefCount(self).fetch_add(1) + 1;
}

// The object is static: Release never frees, and reports 0 once the count is not positive.
int32_t PluginRelease(OxaPluginObject* self) {
    // fetch_sub answers the old value, so a count of 1 drops to 0; below that, the stored count
    // goes negative while the answer stays 0.
    int32_t count = RefCount(self).fetch_sub(1) - 1;
    return count > 0 ? count : 0;
}

void PluginDestroy(OxaPluginObject*) {}

int32_t PluginReserved(OxaPluginObject*) {
    return OXA_E_NOT_SUPPORTED;
}

constexpr OxaPluginVtbl kPluginVtbl = {
    PluginQueryInterface, PluginAddRef,  PluginRelease, PluginDestroy,
    PluginReserved,       OxaInitialize, OxaTerminate,
};

constexpr size_t kFieldMax = OXA_PATH_SIZE - 1;

// Copies one comma-terminated field, cut to 259 characters; answers the rest of the text.
const char* TakeField(const char* text, char* target) {
    const char* comma = std::strchr(text, ',');
    // With no comma the answer points at the text's NUL, which stops the loop in
    // OxaSplitArguments.
    size_t length = comma != nullptr ? static_cast<size_t>(comma - text) : std::strlen(text);
    // An empty field, as in "a,,b", leaves its target as OxaSplitArguments zeroed it.
    if (target != nullptr && length > 0) {
        size_t kept = length < kFieldMax ? length : kFieldMax;
        std::memcpy(target, text, kept);
        target[kept] = '\0';
    }
    return comma != nullptr ? comma + 1 : text + length;
}

void FreeState(OxaState* state) {
    GsdRelease(&state->stream);
    MemFree(state);
}

} // namespace

OxaPluginObject OxaPlugin = {&kPluginVtbl, 0};

void OxaSplitArguments(const char* args, char* cfgFile, char* cfgSect) {
    char first[OXA_PATH_SIZE] = {};
    std::memset(cfgFile, 0, OXA_PATH_SIZE);
    std::memset(cfgSect, 0, OXA_PATH_SIZE);
    char* targets[] = {first, cfgFile, cfgSect};
    const char* rest = args;
    // For example, "x,printer.ini" fills first with x and cfgFile with printer.ini, and cfgSect
    // then becomes default; any text after a third comma is ignored.
    for (char* target : targets) {
        if (rest == nullptr || *rest == '\0')
            break;
        rest = TakeField(rest, target);
    }
    if (cfgFile[0] != '\0' && cfgSect[0] == '\0')
        std::strcpy(cfgSect, "default");
}

int32_t OxaInitialize(OxaPluginObject*, const char* args, const OxaHostServices* services,
                      void* hostContext, OxaHostOps* ops, OxaState** stateOut) {
    static const char kTag[] = "OxaInitialize";
    // The services are copied before anything can fail, so even a failed Initialize refreshes
    // g_HostServices.
    HostServicesCopy(services);

    // Zeroing leaves pTiffFile null, which Terminate tests.
    auto* state = static_cast<OxaState*>(MemAllocZero(sizeof(OxaState)));
    if (state == nullptr) {
        LogMessage(LOG_ERROR, kTag, "Could not allocate state object; err: %d",
                   static_cast<int>(PlatformGetLastError()));
        return OXA_E_NO_MEMORY;
    }
    // Every failure below returns before ops and *stateOut are written.
    if (GsdInit(&state->stream, hostContext) != 0) {
        LogMessage(LOG_ERROR, kTag, "Failed to initialize output buffer");
        FreeState(state);
        return OXA_E_FAIL;
    }
    if (OxaCmmInit(&state->cmm) == 0) {
        LogMessage(LOG_ERROR, kTag, "Failed to initialize color management");
        FreeState(state);
        return OXA_E_CMM;
    }
    ConfigSetDefaults(&state->config);
    OxaSplitArguments(args, state->cCfgFile, state->cCfgSect);
    // A config that fails to parse is only logged, and Initialize still succeeds.
    if (state->cCfgFile[0] != '\0' &&
        OxaConfigApplyINI(&state->config, state->cCfgFile, state->cCfgSect) == 0) {
        LogMessage(LOG_WARNING, kTag, "Could not parse config; cCfgFile: %s; cCfgSect: %s",
                   state->cCfgFile, state->cCfgSect);
    }
    OxaHostOpsFill(ops);
    state->pHostContext = hostContext;
    *stateOut = state;
    return 0;
}

int32_t OxaTerminate(OxaPluginObject*, OxaState* state) {
    if (state == nullptr)
        return 0;
    GsdRelease(&state->stream);
    // A job cancelled in the middle of a side or document: the side's file is completed so
    // that it stays a readable TIFF and its handle does not leak, and the document's halftone
    // set goes back to the host.
    if (state->pTiffFile != nullptr) {
        TiffFinish(state->pTiffFile);
        state->pTiffFile = nullptr;
    }
    HalftonesRelease(state);
    OxaTiffDeinitialize(&state->tiff);
    OxaCmmTerminate(&state->cmm);
    MemFree(state);
    return 0;
}

OXA_EXPORT int32_t OxaCanUnloadNow() {
    return std::atomic_ref<int32_t>(OxaPlugin.refCount).load() > 0 ? 1 : 0;
}

OXA_EXPORT int32_t OxaRegisterPlugin(OxaRegistrar* registrar) {
    OxaVariant variant;
    PlatformVariantInit(&variant);
    variant.value = &OxaPlugin;
    // The variant carries only the object's address, and the registrar's result is answered
    // unchanged.
    int32_t result = registrar->vtbl->Register(registrar, OXA_REGISTRATION_KEY, &variant);
    PlatformVariantClear(&variant);
    return result;
}
