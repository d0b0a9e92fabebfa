// Band dispatch and format negotiation: OxaBand (format check, dot count, printer stream,
// TIFF dump), OxaQueryInfo (capabilities and device information), and the layouts of the
// unscreened formats in OxaScreenPrepare and OxaScreenBand.
#include "core/dot_count.h"
#include "core/entries.h"
#include "core/state.h"
#include "core/status.h"
#include "screen/halftone.h"
#include "support/log.h"
#include "tiff/tiff_band.h"

#include <cstddef>
#include <cstring>

namespace {

// Query types that OxaQueryInfo answers; any other type returns OXA_E_UNKNOWN_QUERY.
constexpr int32_t kQueryCaps = 1;
constexpr int32_t kQueryDeviceInfo = 5;
// The device query's input must be at least 104 bytes, though only the 16-bit value at offset 4 is
// read from it.
constexpr uint32_t kDeviceQueryInputMin = 104;
constexpr size_t kDeviceQueryCopiedOffset = 4; // the input's 16-bit value handed back

// Count of int32 geometry values that OxaScreenPrepare copies into the plane.
constexpr size_t kGeometryValues = 5;

// Formats the host screens itself with the document's halftone set.
bool IsScreened(uint32_t format) {
    return format == OCM_FORMAT_COLOR_CMYK4 || format == OCM_FORMAT_GRAY1;
}

// Formats that reach the plug-in unscreened, one plane of whole bytes.
bool IsContone(uint32_t format) {
    return format == OCM_FORMAT_COLOR_RGB24 || format == OCM_FORMAT_GRAY8_HI;
}

int32_t QueryCaps(const OxaState* state, uint32_t* size, void* out) {
    const uint32_t needed = sizeof state->config.ulCaps;
    // A short output reports the size needed and fails, so a caller can pass size 0 to learn it;
    // this test comes before the null check on out.
    if (*size < needed) {
        *size = needed;
        return OXA_E_OUTPUT_TOO_SMALL;
    }
    if (out == nullptr)
        return OXA_E_INPUT;
    std::memcpy(out, &state->config.ulCaps, needed);
    *size = needed;
    return 0;
}

int32_t QueryDeviceInfo(OxaState* state, uint32_t inSize, const void* in, uint32_t* size,
                        void* out) {
    const uint32_t needed = sizeof(OxaDeviceInfo);
    // Checks run in order: output size, then input size (both report the needed size), then null
    // pointers.
    if (*size < needed) {
        *size = needed;
        return OXA_E_OUTPUT_TOO_SMALL;
    }
    if (inSize < kDeviceQueryInputMin) {
        *size = needed;
        return OXA_E_INPUT;
    }
    if (in == nullptr || out == nullptr)
        return OXA_E_INPUT;
    // Only the fields named here are written; the caller's other bytes stay.
    auto* info = static_cast<OxaDeviceInfo*>(out);
    info->ucFeedEdge = static_cast<uint8_t>(state->config.uFeedEdge);
    info->ucDuplexMode = state->config.ucDuplexMode;
    std::memcpy(&info->usFromInput, static_cast<const uint8_t*>(in) + kDeviceQueryCopiedOffset,
                sizeof info->usFromInput);
    info->iDpiX = state->config.szDpi.cx;
    info->iDpiY = state->config.szDpi.cy;
    // With a device profile, the format goes to formatWithDeviceProfile under the AT_16 flag;
    // otherwise it goes to format under AT_192. Only one of the two fields is written.
    if (OxaCmmProfileFind(&state->cmm, OXA_PROFILE_DEVICE) != 0) {
        info->uFlags |= OXA_DEVINFO_FORMAT_AT_16;
        info->formatWithDeviceProfile = state->format;
    } else {
        info->uFlags |= OXA_DEVINFO_FORMAT_AT_192;
        info->format = state->format;
    }
    *size = needed;
    return 0;
}

} // namespace

int32_t OxaBand(OxaState* state, const OxaBandDesc* band) {
    if (band == nullptr)
        return OXA_E_INPUT;
    // Every band must carry the format negotiated for the document in state->format.
    if (band->uFormat != state->format.uFormat) {
        LogMessage(LOG_ERROR, "OxaBand", "Bad band format: 0x%x", band->uFormat);
        return OXA_E_NOT_SUPPORTED;
    }
    // Dots are counted only for 1-bit gray, from plane 0. DotCountPlane clears each row's pad bits
    // first, so the stream and the TIFF dump receive the band with those bits cleared.
    if (band->uFormat == OCM_FORMAT_GRAY1)
        state->uDotCount += static_cast<uint32_t>(DotCountPlane(&band->planes[0]));
    int32_t result = GsdBand(&state->stream, band);
    if (state->pTiffFile == nullptr)
        return result;
    int32_t tiffResult = OxaTiffBand(state->pTiffFile, band);
    // The TIFF dump is written even after a stream failure, and the stream's error takes
    // precedence over the dump's.
    return result != 0 ? result : tiffResult;
}

int32_t OxaQueryInfo(OxaState* state, int32_t type, uint32_t cbIn, const void* in, uint32_t* cbOut,
                     void* out) {
    // An unknown type is reported before cbOut is checked.
    if (type != kQueryCaps && type != kQueryDeviceInfo)
        return OXA_E_UNKNOWN_QUERY;
    if (cbOut == nullptr)
        return OXA_E_INPUT;
    return type == kQueryCaps ? QueryCaps(state, cbOut, out)
                              : QueryDeviceInfo(state, cbIn, in, cbOut, out);
}

int32_t OxaScreenPrepare(OxaState* state, uint32_t format, const int32_t* geometry,
                         OxaBandLayout* layout) {
    if (IsScreened(format))
        return HalftoneLayoutForFormat(state, geometry, layout);
    // Formats that are neither screened nor contone succeed without touching layout.
    if (!IsContone(format))
        return 0;
    if (geometry == nullptr || layout == nullptr)
        return OXA_E_INPUT;
    std::memset(layout, 0, sizeof *layout);
    layout->uFormat = format;
    layout->uPlanes = 1;
    OxaBandPlane& plane = layout->planes[0];
    // Gray8 high has one byte per pixel, RGB three.
    plane.ucBitsPerPixel = format == OCM_FORMAT_GRAY8_HI ? 8 : 24;
    plane.ucFlags |= OXA_PLANE_SCREENED_FORMAT;
    plane.uPresent = 1;
    // Width, rows, stride and two words the host keeps for itself, the second of them in the
    // low half of the first-row field.
    std::memcpy(reinterpret_cast<uint8_t*>(&plane) + offsetof(OxaBandPlane, iWidth), geometry,
                kGeometryValues * sizeof(int32_t));
    return 0;
}

int32_t OxaScreenBand(OxaState* state, const OxaBandDesc* band, OxaBandLayout* layout) {
    if (band == nullptr)
        return OXA_E_INPUT;
    if (IsScreened(band->uFormat))
        return HalftoneLayoutFromBand(state, band, layout);
    // Unlike OxaScreenPrepare, an unsupported format here fails with OXA_E_INPUT.
    if (!IsContone(band->uFormat) || layout == nullptr)
        return OXA_E_INPUT;
    std::memset(layout, 0, sizeof *layout);
    layout->uFormat = band->uFormat;
    layout->iX = band->iX;
    layout->iY = band->iY;
    layout->uPlanes = 1;
    // The band's plane is taken over whole, including its data pointer and geometry, and only
    // flagged.
    layout->planes[0] = band->planes[0];
    layout->planes[0].ucFlags |= OXA_PLANE_SCREENED_BAND;
    layout->planes[0].uPresent = 1;
    return 0;
}
