#include "tiff/tiff_band.h"

#include "support/log.h"
#include "tiff/tiff_dump.h"
#include "tiff/tiff_formats.h"
#include "tiff/tiff_layout.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace {

// ---- Row builders for the byte-oriented formats (same shape as the converters) ----

template <unsigned Bytes>
void CopyBytes(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    std::memcpy(row + size_t{Bytes} * offset, planes[0], size_t{Bytes} * count);
}

constexpr int kZero = -1;

// Interleaved source bytes rearranged: file byte j of a pixel is source byte Order[j] of it,
// or 0 for kZero.
template <unsigned SrcStep, int... Order>
void Swizzle(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    constexpr int kOrder[] = {Order...};
    constexpr unsigned kOutStep = sizeof...(Order);
    uint8_t* out = row + size_t{kOutStep} * offset;
    const uint8_t* src = planes[0];
    for (uint32_t i = 0; i < count; ++i, out += kOutStep, src += SrcStep)
        for (unsigned j = 0; j < kOutStep; ++j)
            out[j] = kOrder[j] == kZero ? 0 : src[kOrder[j]];
}

// One byte of each of N planes per pixel.
template <unsigned N>
void Interleave(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    uint8_t* out = row + size_t{N} * offset;
    for (uint32_t i = 0; i < count; ++i)
        for (unsigned j = 0; j < N; ++j)
            *out++ = planes[j][i];
}

// Ink planes where 0 is full ink: c, m, y (and k) inverted; three planes give k = 0.
template <unsigned N>
void InvertPlanes(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    uint8_t* out = row + size_t{4} * offset;
    for (uint32_t i = 0; i < count; ++i, out += 4) {
        for (unsigned j = 0; j < N; ++j)
            out[j] = static_cast<uint8_t>(255 - planes[j][i]);
        if (N == 3)
            out[3] = 0;
    }
}

uint8_t TagChannel(unsigned a, unsigned b) {
    return static_cast<uint8_t>(255 - std::min(a + b, 255u));
}

// Tags t0, t1, t2 shown as red, green and blue on white; overlapping tags darken.
void TagColours(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    uint8_t* out = row + size_t{3} * offset;
    const uint8_t* src = planes[0];
    for (uint32_t i = 0; i < count; ++i, out += 3, src += 3) {
        out[0] = TagChannel(src[1], src[2]);
        out[1] = TagChannel(src[0], src[2]);
        out[2] = TagChannel(src[0], src[1]);
    }
}

// planes[0] colour (r, g, b bytes), planes[1] black bits; either may be absent (null).
bool BlackBit(const uint8_t* black, uint32_t i) {
    return black != nullptr && (black[i / 8] >> (7 - i % 8) & 1) != 0;
}

void FillRgb(uint8_t* out, const uint8_t* colour, uint32_t i, bool black) {
    if (black)
        std::memset(out, 0, 3);
    else if (colour != nullptr)
        std::memcpy(out, colour + size_t{3} * i, 3);
    else
        std::memset(out, 255, 3);
}

// Full depth: r, g, b and a fourth sample that is 0 where black is set.
void RgbBlackSample(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    const uint8_t* colour = planes[0];
    const uint8_t* black = planes[1];
    uint8_t* out = row + size_t{4} * offset;
    for (uint32_t i = 0; i < count; ++i, out += 4) {
        bool k = BlackBit(black, i);
        if (colour != nullptr)
            std::memcpy(out, colour + size_t{3} * i, 3);
        else
            std::memset(out, black != nullptr ? 0 : 255, 3);
        out[3] = k ? 0 : 255;
    }
}

// Compact: black where the black bit is set, the colour elsewhere.
void RgbOverBlack(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    if (planes[1] == nullptr && planes[0] != nullptr) {
        CopyBytes<3>(row, offset, count, planes);
        return;
    }
    uint8_t* out = row + size_t{3} * offset;
    for (uint32_t i = 0; i < count; ++i, out += 3)
        FillRgb(out, planes[0], i, BlackBit(planes[1], i));
}

// ---- Writer plans ----

enum PlanFlags : uint8_t {
    kDirect = 1,         // full-width band rows already have the file's layout
    kBlankEachRow = 2,   // a narrow band's row is blanked before every row, not once
    kAtRowStart = 4,     // pixels go to the start of the row whatever the band's x
    kEvenStride = 8,     // the source advances by its stride rounded down to even
    kOptionalPlanes = 16 // a null plane is an absent plane, not a bad band
};

constexpr int8_t kNoSlot = -1;
constexpr unsigned kMaxPlanes = 6;

struct RowPlan {
    TiffConvertFn build = nullptr; // own builder, or
    int8_t slot = kNoSlot;         // a converter of the dump's table
    uint8_t planes = 1;
    uint8_t flags = 0;
    uint8_t order[kMaxPlanes] = {0, 1, 2, 3, 4, 5}; // band plane of each builder plane
};

constexpr RowPlan Slot(unsigned slot, uint8_t planes, uint8_t flags = 0) {
    RowPlan plan;
    plan.slot = static_cast<int8_t>(slot);
    plan.planes = planes;
    plan.flags = flags;
    return plan;
}

constexpr RowPlan Build(TiffConvertFn build, uint8_t planes = 1, uint8_t flags = 0) {
    RowPlan plan;
    plan.build = build;
    plan.planes = planes;
    plan.flags = flags;
    return plan;
}

constexpr uint8_t kDiffFlags = kDirect | kAtRowStart;

// The writers of every format except the plane-identifying ones; false for a code without one.
bool FindPlan(uint32_t code, bool fullDepth, RowPlan* plan) {
    switch (code) {
    case OCM_FORMAT_COLOR_BGR24:
        *plan = Build(Swizzle<3, 2, 1, 0>);
        return true;
    case OCM_FORMAT_COLOR_RGB24:
        *plan = Build(CopyBytes<3>, 1, kDirect);
        return true;
    case OCM_FORMAT_COLOR_BGR32:
        *plan = Build(Swizzle<4, 2, 1, 0>);
        return true;
    case TIFF_FORMAT_BGRK32:
        *plan = Build(Swizzle<4, 2, 1, 0, 3>);
        return true;
    case OCM_FORMAT_COLOR_RGB48:
        *plan = Build(CopyBytes<6>, 1, kDirect);
        return true;
    case OCM_FORMAT_COLOR_RGB24P:
    case OCM_FORMAT_COLOR_CIELAB24:
        *plan = Build(Interleave<3>, 3);
        return true;
    case OCM_FORMAT_COLOR_CMY24:
        *plan = Build(Swizzle<3, 0, 1, 2, kZero>);
        return true;
    case OCM_FORMAT_COLOR_CMY24P_HI:
        *plan = Build(InvertPlanes<3>, 3);
        return true;
    case OCM_FORMAT_COLOR_CMY6:
        *plan = Slot(TIFF_CONV_CMY6, 3);
        return true;
    case OCM_FORMAT_COLOR_CMY3:
        *plan = fullDepth ? Slot(TIFF_CONV_CMY3, 3) : Slot(TIFF_CONV_CMY3_INDEX, 3, kBlankEachRow);
        return true;
    case OCM_FORMAT_COLOR_CMY9:
        *plan = Slot(TIFF_CONV_CMY9, 3);
        return true;
    case OCM_FORMAT_COLOR_CMY12:
        *plan = Slot(TIFF_CONV_CMY12, 3);
        return true;
    case OCM_FORMAT_COLOR_CMYK32:
        *plan = Build(CopyBytes<4>, 1, kDirect);
        return true;
    case OCM_FORMAT_COLOR_CMYK16:
        *plan = Slot(TIFF_CONV_CMYK16, 4);
        return true;
    case OCM_FORMAT_COLOR_CMYK12:
        *plan = Slot(TIFF_CONV_CMYK12, 4);
        return true;
    case OCM_FORMAT_COLOR_CMYK8:
        *plan = Slot(TIFF_CONV_CMYK8, 4);
        return true;
    case OCM_FORMAT_COLOR_C4M4Y2K2:
        *plan = Slot(TIFF_CONV_C4M4Y2K2, 4);
        return true;
    case OCM_FORMAT_COLOR_C2M2Y2K1:
        *plan = Slot(TIFF_CONV_C2M2Y2K1, 4);
        return true;
    case OCM_FORMAT_COLOR_C2M2Y1K1:
        *plan = Slot(TIFF_CONV_C2M2Y1K1, 4);
        return true;
    case OCM_FORMAT_COLOR_KCMYcm6:
        *plan = Slot(TIFF_CONV_KCMYCM6, 6);
        return true;
    case OCM_FORMAT_COLOR_CMYK64:
        *plan = Build(CopyBytes<8>, 1, kDirect);
        return true;
    case OCM_FORMAT_COLOR_KR2:
    case OCM_FORMAT_COLOR_KG2:
    case OCM_FORMAT_COLOR_KB2:
        *plan = Slot(TIFF_CONV_KX2_INDEX, 2, kBlankEachRow);
        return true;
    case OCM_FORMAT_GRAY8_HI:
    case OCM_FORMAT_GRAY8_LO:
        *plan = Build(CopyBytes<1>, 1, kDirect);
        return true;
    case OCM_FORMAT_GRAY4:
        *plan = Slot(TIFF_CONV_GRAY4, 1);
        return true;
    case OCM_FORMAT_GRAY3:
        *plan = Slot(TIFF_CONV_GRAY3, 1);
        return true;
    case OCM_FORMAT_GRAY2:
        *plan = Slot(TIFF_CONV_GRAY2, 1);
        return true;
    case OCM_FORMAT_GRAY1:
        *plan = Slot(TIFF_CONV_BITS1, 1, kDirect | kBlankEachRow);
        return true;
    case OCM_FORMAT_GRAY16_HI:
    case OCM_FORMAT_GRAY16_LO:
        *plan = Build(CopyBytes<2>, 1, kDirect | kEvenStride);
        return true;
    case OCM_FORMAT_TAG24:
        *plan = Build(TagColours);
        return true;
    case OCM_FORMAT_TAG4:
        *plan = Slot(TIFF_CONV_BITS4, 1, kDirect);
        return true;
    case OCM_FORMAT_TAG2:
        *plan = Slot(TIFF_CONV_BITS2, 1, kDirect);
        return true;
    case OCM_FORMAT_FLAG_DIFF | OCM_FORMAT_COLOR_RGB24:
    case OCM_FORMAT_FLAG_DIFF | OCM_FORMAT_GRAY8_HI:
    case OCM_FORMAT_FLAG_DIFF | OCM_FORMAT_COLOR_CMYK4:
        *plan = Build(CopyBytes<1>, 1, kDiffFlags);
        return true;
    case OCM_FORMAT_FLAG_DIFF | OCM_FORMAT_GRAY1:
        *plan = Slot(TIFF_CONV_BITS4, 1, kDiffFlags);
        return true;
    default:
        return false;
    }
}

// ---- The frame every writer shares ----

void WriteRow(TiffFile* file, const uint8_t* bytes) {
    TIFFWriteScanline(file->pTiff, const_cast<uint8_t*>(bytes),
                      static_cast<uint32_t>(file->iNextRow - file->iRowOrigin), 0);
    ++file->iNextRow;
}

void PadToBand(TiffFile* file, const OxaBandDesc* band) {
    if (band->iY > file->iNextRow)
        TiffPadRows(file, static_cast<uint32_t>(int64_t{band->iY} - file->iNextRow));
}

// Where the band's pixels go in the file row: from pixel `offset`, `count` of them, clipped to
// the image width.
struct Span {
    bool fullWidth;
    uint32_t offset;
    uint32_t count;
};

Span PlaceBand(const TiffFile* file, const OxaBandDesc* band, const RowPlan& plan) {
    if (band->iWidth >= 0 && static_cast<uint32_t>(band->iWidth) >= file->uWidth)
        return {true, 0, file->uWidth};
    uint32_t offset = (plan.flags & kAtRowStart) ? 0 : static_cast<uint32_t>(band->iX);
    uint32_t room = offset < file->uWidth ? file->uWidth - offset : 0;
    uint32_t width = band->iWidth > 0 ? static_cast<uint32_t>(band->iWidth) : 0;
    return {false, offset, std::min(width, room)};
}

// Writes the band's rows below the rows already written, building each in the scan buffer or,
// for full-width rows that already have the file's layout, straight from the band.
int32_t WriteBand(TiffFile* file, const OxaBandDesc* band, const RowPlan& plan) {
    static const char kTag[] = "OxaTiffBand";
    PadToBand(file, band);
    const uint8_t* planes[kMaxPlanes] = {};
    int64_t strides[kMaxPlanes] = {};
    for (unsigned j = 0; j < plan.planes; ++j) {
        const OxaBandPlane& plane = band->planes[plan.order[j]];
        planes[j] = plane.pData;
        strides[j] = (plan.flags & kEvenStride) ? plane.iStride & ~int32_t{1} : plane.iStride;
        if (planes[j] == nullptr && !(plan.flags & kOptionalPlanes)) {
            LogMessage(LOG_ERROR, kTag, "Band plane missing; plane: %u", plan.order[j]);
            return -4;
        }
    }
    Span span = PlaceBand(file, band, plan);
    if (!span.fullWidth && band->iX < 0 && !(plan.flags & kAtRowStart)) {
        LogMessage(LOG_ERROR, kTag, "Band outside the image; x: %d, w: %d", band->iX, band->iWidth);
        return -4;
    }
    // Rows above the next row were written already (an overlapping band): they are skipped.
    int64_t first = std::max<int64_t>(0, int64_t{file->iNextRow} - band->iY);
    bool direct = span.fullWidth && (plan.flags & kDirect);
    bool blankEachRow = !span.fullWidth && (plan.flags & kBlankEachRow);
    if (!span.fullWidth && !blankEachRow)
        TiffBlankRow(file);
    TiffConvertFn build =
        plan.build != nullptr ? plan.build : file->pDump->converters.slots[plan.slot];
    uint8_t* scan = file->pDump->pScan;
    for (int64_t row = 0; row < band->iHeight; ++row) {
        if (row >= first) {
            if (blankEachRow)
                TiffBlankRow(file);
            if (!direct)
                build(scan, span.offset, span.count, planes);
            WriteRow(file, direct ? planes[0] : scan);
        }
        for (unsigned j = 0; j < plan.planes; ++j)
            if (planes[j] != nullptr)
                planes[j] += strides[j];
    }
    return 0;
}

// The band plane of each of the planes c, m, y, k, by the band's code.
bool CmykOrder(uint32_t code, uint32_t cmykCode, uint32_t kcmyCode, uint8_t order[]) {
    static constexpr uint8_t kCmyk[] = {0, 1, 2, 3};
    static constexpr uint8_t kKcmy[] = {1, 2, 3, 0};
    if (code != cmykCode && code != kcmyCode)
        return false;
    std::memcpy(order, code == cmykCode ? kCmyk : kKcmy, sizeof kCmyk);
    return true;
}

bool FullDepth(const TiffFile* file) {
    return file->options.uEncoding == 1;
}

} // namespace

void TiffBlankRow(TiffFile* file) {
    uint8_t* scan = file->pDump->pScan;
    uint32_t size = file->cbScanLine;
    if (size == 0)
        return;
    uint8_t fill = file->options.ucFill;
    bool odd = (file->iNextRow & 1) != 0;
    uint8_t value = fill != 0 ? fill : 0x80;
    switch (file->format.uFormat) {
    case OCM_FORMAT_GRAY1:
        value = fill != 0 ? fill : odd ? 0xAA : 0x55;
        break;
    case OCM_FORMAT_COLOR_CMYK4:
        if (!FullDepth(file))
            value = fill != 0 ? (odd ? fill >> 4 : fill) : (odd ? 0x10 : 0x01);
        break;
    case OCM_FORMAT_TAG4:
    case OCM_FORMAT_TAG2:
        value = fill;
        break;
    case OCM_FORMAT_COLOR_CIELAB24:
        std::memset(scan, 0, size);
        for (uint32_t i = 0; i < size; i += 3)
            scan[i] = fill != 0 ? fill : 128;
        return;
    default:
        break;
    }
    std::memset(scan, value, size);
}

void TiffPadRows(TiffFile* file, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        TiffBlankRow(file);
        WriteRow(file, file->pDump->pScan);
    }
}

int32_t OxaTiffBandRGB24K1Like(TiffFile* file, const OxaBandDesc* band) {
    PadToBand(file, band);
    if (band->uFormat != OCM_FORMAT_COLOR_RGB24K1 && band->uFormat != OCM_FORMAT_COLOR_K1RGB24) {
        LogMessage(LOG_ERROR, "OxaTiffBandRGB24K1Like", "Could not identify RGB/K planes");
        return -1;
    }
    RowPlan plan = Build(FullDepth(file) ? RgbBlackSample : RgbOverBlack, 2, kOptionalPlanes);
    bool blackFirst = band->uFormat == OCM_FORMAT_COLOR_K1RGB24;
    plan.order[0] = blackFirst ? 1 : 0;
    plan.order[1] = blackFirst ? 0 : 1;
    return WriteBand(file, band, plan);
}

int32_t OxaTiffBandCMYK32pHiLike(TiffFile* file, const OxaBandDesc* band) {
    PadToBand(file, band);
    RowPlan plan = Build(InvertPlanes<4>, 4);
    if (!CmykOrder(band->uFormat, OCM_FORMAT_COLOR_CMYK32P_HI, OCM_FORMAT_COLOR_KCMY32P_HI,
                   plan.order)) {
        LogMessage(LOG_ERROR, "OxaTiffBandCMYK32pHiLike", "Could not identify C/M/Y/K planes");
        return -1;
    }
    return WriteBand(file, band, plan);
}

int32_t OxaTiffBandCMYK4Like(TiffFile* file, const OxaBandDesc* band) {
    PadToBand(file, band);
    RowPlan plan =
        FullDepth(file) ? Slot(TIFF_CONV_CMYK4, 4) : Slot(TIFF_CONV_CMYK4_INDEX, 4, kBlankEachRow);
    if (!CmykOrder(band->uFormat, OCM_FORMAT_COLOR_CMYK4, OCM_FORMAT_COLOR_KCMY4, plan.order)) {
        LogMessage(LOG_ERROR, "OxaTiffBandCMYK4Like", "Could not identify C/M/Y/K planes");
        return -1;
    }
    return WriteBand(file, band, plan);
}

int32_t OxaTiffBand(TiffFile* file, const OxaBandDesc* band) {
    using Writer = int32_t (*)(TiffFile*, const OxaBandDesc*);
    Writer writer = nullptr;
    RowPlan plan;
    switch (band->uFormat) {
    case OCM_FORMAT_COLOR_RGB24K1:
    case OCM_FORMAT_COLOR_K1RGB24:
        writer = OxaTiffBandRGB24K1Like;
        break;
    case OCM_FORMAT_COLOR_CMYK32P_HI:
    case OCM_FORMAT_COLOR_KCMY32P_HI:
        writer = OxaTiffBandCMYK32pHiLike;
        break;
    case OCM_FORMAT_COLOR_KCMY4:
    case OCM_FORMAT_COLOR_CMYK4:
        writer = OxaTiffBandCMYK4Like;
        break;
    default:
        if (!FindPlan(band->uFormat, FullDepth(file), &plan))
            return -10;
        break;
    }
    // The file and the shared scan buffer were set up for the file's format only.
    if (TiffStoredFormat(band->uFormat) != file->format.uFormat) {
        LogMessage(LOG_ERROR, "OxaTiffBand", "Bad band format: 0x%x", band->uFormat);
        return -10;
    }
    return writer != nullptr ? writer(file, band) : WriteBand(file, band, plan);
}
