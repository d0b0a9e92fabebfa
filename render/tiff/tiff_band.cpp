#include "tiff/tiff_band.h"

#include "core/status.h"
#include "support/log.h"
#include "tiff/tiff_dump.h"
#include "tiff/tiff_formats.h"
#include "tiff/tiff_layout.h"
#include "tiff/tiff_rows.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace tiffrows;

// ---- The frame every writer shares ----

// A file that libtiff reported failing gets no more rows; they are counted all the same, so
// that the side's bookkeeping goes on as if they were written.
void WriteRow(TiffFile* file, const uint8_t* bytes) {
    if (!file->bFailed)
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
            return OXA_E_INPUT;
        }
    }
    Span span = PlaceBand(file, band, plan);
    if (!span.fullWidth && band->iX < 0 && !(plan.flags & kAtRowStart)) {
        LogMessage(LOG_ERROR, kTag, "Band outside the image; x: %d, w: %d", band->iX, band->iWidth);
        return OXA_E_INPUT;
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

bool FullDepth(const TiffFile* file) {
    return file->options.uEncoding == 1;
}

const RowPlan& PlanOf(const TiffFile* file, const TiffFormatRow& row) {
    return row.plan[FullDepth(file) ? 1 : 0];
}

// A plane-identifying writer: after padding up to the band, its rows are written only when the
// band's code is one of `writer`'s own.
int32_t WriteIdentified(TiffFile* file, const OxaBandDesc* band, TiffWriterFn writer,
                        const char* tag, const char* refusal) {
    PadToBand(file, band);
    const TiffFormatRow* row = TiffFindFormat(band->uFormat);
    if (row == nullptr || row->planeIdentifying != writer) {
        LogMessage(LOG_ERROR, tag, "%s", refusal);
        return OXA_E_FAIL;
    }
    return WriteBand(file, band, PlanOf(file, *row));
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
    return WriteIdentified(file, band, OxaTiffBandRGB24K1Like, "OxaTiffBandRGB24K1Like",
                           "Could not identify RGB/K planes");
}

int32_t OxaTiffBandCMYK32pHiLike(TiffFile* file, const OxaBandDesc* band) {
    return WriteIdentified(file, band, OxaTiffBandCMYK32pHiLike, "OxaTiffBandCMYK32pHiLike",
                           "Could not identify C/M/Y/K planes");
}

int32_t OxaTiffBandCMYK4Like(TiffFile* file, const OxaBandDesc* band) {
    return WriteIdentified(file, band, OxaTiffBandCMYK4Like, "OxaTiffBandCMYK4Like",
                           "Could not identify C/M/Y/K planes");
}

int32_t OxaTiffBand(TiffFile* file, const OxaBandDesc* band) {
    const TiffFormatRow* row = TiffFindFormat(band->uFormat);
    if (row == nullptr)
        return OXA_E_NOT_SUPPORTED;
    // The file and the shared scan buffer were set up for the file's format only.
    if (TiffStoredFormat(band->uFormat) != file->format.uFormat) {
        LogMessage(LOG_ERROR, "OxaTiffBand", "Bad band format: 0x%x", band->uFormat);
        return OXA_E_NOT_SUPPORTED;
    }
    return row->planeIdentifying != nullptr ? row->planeIdentifying(file, band)
                                            : WriteBand(file, band, PlanOf(file, *row));
}
