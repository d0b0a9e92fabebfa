/*
 * Keeps the state's halftone handle through the host's halftone services. Init creates a set for
 * device formats under 8 bits and loads a file or the module's default resource into it; release
 * frees it; the two layout calls pass the handle on. Each service is read from g_HostServices at
 * call time, and a missing load or layout service answers OXA_E_NOT_SUPPORTED.
 */
#include "screen/halftone.h"

#include "core/host_copy.h"
#include "core/state.h"
#include "core/status.h"
#include "platform/platform.h"
#include "support/log.h"

namespace {

// The plug-in's work area handed to every load; the reference services do not use it.
alignas(16) uint8_t g_workArea[4096];

int32_t Load(OxaState* state, const QuelDataLoc& loc) {
    OxaHtLoad load = g_HostServices.htLoad;
    if (load == nullptr)
        return OXA_E_NOT_SUPPORTED;
    // The plane count comes from the state's format, so that format must be set before init.
    return load(state->hHalftone, &loc, &state->format, state->format.uPlanes, g_workArea);
}

int32_t LoadFile(OxaState* state, const char* path) {
    QuelDataLoc loc{};
    loc.uKind = QUEL_DATALOC_FILE;
    loc.pData = path;
    return Load(state, loc);
}

QuelDataLoc DefaultHalftone(const OxaState* state) {
    QuelDataLoc loc{};
    loc.uKind = QUEL_DATALOC_RESOURCE_NAME;
    // The default resource is looked up in the module that PlatformModuleHandle reports, with the
    // configured resource folder passed alongside.
    loc.pData = PlatformModuleHandle();
    loc.pFolder = state->config.cRscDir;
    loc.pSection = "Halftones";
    loc.pName = "VardelS.600x600.hft";
    return loc;
}

} // namespace

int32_t HalftonesInit(OxaState* state, const char* halftonePath) {
    // A document begun without the previous one's release would otherwise lose that set.
    HalftonesRelease(state);
    // Formats of 8 bits or more in plane 0 keep a null handle and succeed, and the layout calls
    // then pass that null on.
    if (state->format.planes[0].uBitsPerPixel >= 8)
        return 0;
    OxaHtCreate create = g_HostServices.htCreate;
    state->hHalftone = create != nullptr ? create() : nullptr;
    if (state->hHalftone == nullptr) {
        LogMessage(LOG_ERROR, "HalftoneInit", "Could not create halftone set");
        return OXA_E_NO_MEMORY;
    }
    // A given path that fails to load is logged and falls back to the default instead of failing
    // the document.
    if (halftonePath != nullptr && halftonePath[0] != '\0') {
        if (LoadFile(state, halftonePath) == 0)
            return 0;
        LogMessage(LOG_ERROR, "HalftonesInit",
                   "Could not load given halftone file, defaulting; pName: %s", halftonePath);
    }
    QuelDataLoc loc = DefaultHalftone(state);
    int32_t error = Load(state, loc);
    if (error == 0)
        return 0;
    LogMessage(LOG_ERROR, "HalftonesInit",
               "Could not load halftone from resource; lID: %d, err: %d",
               static_cast<int>(loc.u64Identifier), error);
    // On failure the set is destroyed, so the handle ends null rather than holding an empty set.
    HalftonesRelease(state);
    return error;
}

void HalftonesRelease(OxaState* state) {
    if (state->hHalftone == nullptr)
        return;
    // Without a free service the handle is still cleared, so a later init does not see a stale
    // set.
    if (OxaHtFree destroy = g_HostServices.htFree)
        destroy(state->hHalftone);
    state->hHalftone = nullptr;
}

int32_t HalftoneLayoutForFormat(OxaState* state, const int32_t* geometry, OxaBandLayout* layout) {
    OxaHtLayoutForFormat service = g_HostServices.htLayoutForFormat;
    if (service == nullptr)
        return OXA_E_NOT_SUPPORTED;
    return service(state->hHalftone, state->pHostContext, geometry, layout);
}

int32_t HalftoneLayoutFromBand(OxaState* state, const OxaBandDesc* band, OxaBandLayout* layout) {
    OxaHtLayoutFromBand service = g_HostServices.htLayoutFromBand;
    if (service == nullptr)
        return OXA_E_NOT_SUPPORTED;
    return service(state->hHalftone, state->pHostContext, band, layout);
}
