/*
 * Maps each device band format code to the TIFF layouts and row plans used to store it. kFormats
 * holds one TiffFormatRow per code, built by Row with a compact and a full-depth layout and a plan
 * for each. Identified adds a writer that finds planes by the code and, optionally, a code the
 * format is stored under. TiffFindFormat looks a code up in the table by exact match, and
 * TiffStoredFormat builds on it to give the code a format's layout is stored under.
 */
#include "tiff/tiff_formats.h"

#include "tiff/tiff_band.h"
#include "tiff/tiff_layout.h"

namespace {

using namespace tiffrows;

// A format with one layout and one plan for both encodings.
constexpr TiffFormatRow Row(uint32_t code, const TiffLayout& layout, RowPlan plan) {
    // Index 0 of the layout and plan pairs is the compact encoding and index 1 the full depth;
    // here both point at the same entry, so uEncoding makes no difference for such a format.
    return {code, 0, {&layout, &layout}, {plan, plan}, nullptr};
}

// A format whose compact encoding differs from its full depth.
constexpr TiffFormatRow Row(uint32_t code, const TiffLayout& compact, RowPlan compactPlan,
                            const TiffLayout& full, RowPlan fullPlan) {
    // The stored pointers point at the layout objects themselves, so each layout passed in must
    // outlive the table, as the TIFF_LAYOUT_* objects named below do.
    return {code, 0, {&compact, &full}, {compactPlan, fullPlan}, nullptr};
}

// A format whose writer finds its planes by the code, stored under `storedAs` (0: its own).
constexpr TiffFormatRow Identified(TiffFormatRow row, TiffWriterFn writer, uint32_t storedAs = 0) {
    // Row is taken by value, so the Row helpers stay plain constexpr builders and only the copy
    // gains the writer.
    row.planeIdentifying = writer;
    // With the default of 0, TiffStoredFormat answers the row's own code.
    row.storedAs = storedAs;
    return row;
}

// A difference format is the flag joined to a plain code, so it gets its own row and never matches
// the plain one, since lookups compare whole codes.
constexpr uint32_t kDiff = OCM_FORMAT_FLAG_DIFF;

// References to the shared RGB and CMYK layouts, so the many rows using them point at the same
// object.
const TiffLayout& kRgb = TIFF_LAYOUT_RGB;
const TiffLayout& kCmyk = TIFF_LAYOUT_CMYK;

// The KCMY rows reuse the plans of their CMYK counterparts through InOrder. KCMY4 and K1RGB24 name
// CMYK4 and RGB24K1 as the code they are stored under.
const TiffFormatRow kFormats[] = {
    Row(OCM_FORMAT_COLOR_BGR24, kRgb, Build(Swizzle<3, 2, 1, 0>)),
    Row(OCM_FORMAT_COLOR_RGB24, kRgb, Build(CopyBytes<3>, 1, kDirect)),
    Row(OCM_FORMAT_COLOR_BGR32, kRgb, Build(Swizzle<4, 2, 1, 0>)),
    Row(OCM_FORMAT_COLOR_RGB24P, kRgb, Build(Interleave<3>, 3)),
    Row(OCM_FORMAT_TAG24, kRgb, Build(TagColours)),
    Identified(Row(OCM_FORMAT_COLOR_RGB24K1, TIFF_LAYOUT_RGB_COMPACT,
                   Build(RgbOverBlack, 2, kOptionalPlanes), TIFF_LAYOUT_RGB_BLACK,
                   Build(RgbBlackSample, 2, kOptionalPlanes)),
               OxaTiffBandRGB24K1Like),
    Identified(Row(OCM_FORMAT_COLOR_K1RGB24, TIFF_LAYOUT_RGB_COMPACT,
                   InOrder(Build(RgbOverBlack, 2, kOptionalPlanes), 1, 0), TIFF_LAYOUT_RGB_BLACK,
                   InOrder(Build(RgbBlackSample, 2, kOptionalPlanes), 1, 0)),
               OxaTiffBandRGB24K1Like, OCM_FORMAT_COLOR_RGB24K1),
    Row(TIFF_FORMAT_BGRK32, TIFF_LAYOUT_RGB_BLACK, Build(Swizzle<4, 2, 1, 0, 3>)),
    Row(OCM_FORMAT_COLOR_RGB48, TIFF_LAYOUT_RGB48, Build(CopyBytes<6>, 1, kDirect)),
    Row(OCM_FORMAT_COLOR_CMY24, kCmyk, Build(Swizzle<3, 0, 1, 2, kZero>)),
    Row(OCM_FORMAT_COLOR_CMY24P_HI, kCmyk, Build(InvertPlanes<3>, 3)),
    Row(OCM_FORMAT_COLOR_CMY6, kCmyk, Slot(TIFF_CONV_CMY6, 3)),
    Row(OCM_FORMAT_COLOR_CMY9, kCmyk, Slot(TIFF_CONV_CMY9, 3)),
    Row(OCM_FORMAT_COLOR_CMY12, kCmyk, Slot(TIFF_CONV_CMY12, 3)),
    Row(OCM_FORMAT_COLOR_CMY3, TIFF_LAYOUT_CMYK_INDEX, Slot(TIFF_CONV_CMY3_INDEX, 3, kBlankEachRow),
        kCmyk, Slot(TIFF_CONV_CMY3, 3)),
    Row(OCM_FORMAT_COLOR_CMYK32, kCmyk, Build(CopyBytes<4>, 1, kDirect)),
    Identified(Row(OCM_FORMAT_COLOR_CMYK32P_HI, kCmyk, Build(InvertPlanes<4>, 4)),
               OxaTiffBandCMYK32pHiLike),
    Identified(
        Row(OCM_FORMAT_COLOR_KCMY32P_HI, kCmyk, InOrder(Build(InvertPlanes<4>, 4), 1, 2, 3, 0)),
        OxaTiffBandCMYK32pHiLike),
    Row(OCM_FORMAT_COLOR_CMYK16, kCmyk, Slot(TIFF_CONV_CMYK16, 4)),
    Row(OCM_FORMAT_COLOR_CMYK12, kCmyk, Slot(TIFF_CONV_CMYK12, 4)),
    Row(OCM_FORMAT_COLOR_CMYK8, kCmyk, Slot(TIFF_CONV_CMYK8, 4)),
    Row(OCM_FORMAT_COLOR_C4M4Y2K2, kCmyk, Slot(TIFF_CONV_C4M4Y2K2, 4)),
    Row(OCM_FORMAT_COLOR_C2M2Y2K1, kCmyk, Slot(TIFF_CONV_C2M2Y2K1, 4)),
    Row(OCM_FORMAT_COLOR_C2M2Y1K1, kCmyk, Slot(TIFF_CONV_C2M2Y1K1, 4)),
    Row(OCM_FORMAT_COLOR_KCMYcm6, kCmyk, Slot(TIFF_CONV_KCMYCM6, 6)),
    Identified(Row(OCM_FORMAT_COLOR_CMYK4, TIFF_LAYOUT_CMYK_INDEX,
                   Slot(TIFF_CONV_CMYK4_INDEX, 4, kBlankEachRow), kCmyk, Slot(TIFF_CONV_CMYK4, 4)),
               OxaTiffBandCMYK4Like),
    Identified(Row(OCM_FORMAT_COLOR_KCMY4, TIFF_LAYOUT_CMYK_INDEX,
                   InOrder(Slot(TIFF_CONV_CMYK4_INDEX, 4, kBlankEachRow), 1, 2, 3, 0), kCmyk,
                   InOrder(Slot(TIFF_CONV_CMYK4, 4), 1, 2, 3, 0)),
               OxaTiffBandCMYK4Like, OCM_FORMAT_COLOR_CMYK4),
    Row(OCM_FORMAT_COLOR_CMYK64, TIFF_LAYOUT_CMYK64, Build(CopyBytes<8>, 1, kDirect)),
    Row(OCM_FORMAT_COLOR_CIELAB24, TIFF_LAYOUT_LAB, Build(Interleave<3>, 3)),
    Row(OCM_FORMAT_COLOR_KR2, TIFF_LAYOUT_KR2, Slot(TIFF_CONV_KX2_INDEX, 2, kBlankEachRow)),
    Row(OCM_FORMAT_COLOR_KG2, TIFF_LAYOUT_KG2, Slot(TIFF_CONV_KX2_INDEX, 2, kBlankEachRow)),
    Row(OCM_FORMAT_COLOR_KB2, TIFF_LAYOUT_KB2, Slot(TIFF_CONV_KX2_INDEX, 2, kBlankEachRow)),
    Row(OCM_FORMAT_GRAY8_HI, TIFF_LAYOUT_GRAY8, Build(CopyBytes<1>, 1, kDirect)),
    Row(OCM_FORMAT_GRAY8_LO, TIFF_LAYOUT_GRAY8, Build(CopyBytes<1>, 1, kDirect)),
    Row(OCM_FORMAT_GRAY4, TIFF_LAYOUT_GRAY8, Slot(TIFF_CONV_GRAY4, 1)),
    Row(OCM_FORMAT_GRAY3, TIFF_LAYOUT_GRAY8, Slot(TIFF_CONV_GRAY3, 1)),
    Row(OCM_FORMAT_GRAY2, TIFF_LAYOUT_GRAY8, Slot(TIFF_CONV_GRAY2, 1)),
    Row(OCM_FORMAT_GRAY1, TIFF_LAYOUT_GRAY1, Slot(TIFF_CONV_BITS1, 1, kDirect | kBlankEachRow)),
    Row(OCM_FORMAT_GRAY16_HI, TIFF_LAYOUT_GRAY16, Build(CopyBytes<2>, 1, kDirect | kEvenStride)),
    Row(OCM_FORMAT_GRAY16_LO, TIFF_LAYOUT_GRAY16, Build(CopyBytes<2>, 1, kDirect | kEvenStride)),
    Row(OCM_FORMAT_TAG4, TIFF_LAYOUT_TAG4, Slot(TIFF_CONV_BITS4, 1, kDirect)),
    Row(OCM_FORMAT_TAG2, TIFF_LAYOUT_TAG2, Slot(TIFF_CONV_BITS2, 1, kDirect)),
    // Differences of two pictures, already indexed by the host.
    Row(kDiff | OCM_FORMAT_COLOR_RGB24, TIFF_LAYOUT_DIFF, Build(CopyBytes<1>, 1, kDiffFlags)),
    Row(kDiff | OCM_FORMAT_GRAY8_HI, TIFF_LAYOUT_DIFF, Build(CopyBytes<1>, 1, kDiffFlags)),
    Row(kDiff | OCM_FORMAT_COLOR_CMYK4, TIFF_LAYOUT_CMYK_DIFF, Build(CopyBytes<1>, 1, kDiffFlags)),
    Row(kDiff | OCM_FORMAT_GRAY1, TIFF_LAYOUT_ONE_BIT_DIFF, Slot(TIFF_CONV_BITS4, 1, kDiffFlags)),
};

} // namespace

// The search is linear and the first row with the code wins. An unknown code, including one with a
// flag combination absent from the table, gives null.
const TiffFormatRow* TiffFindFormat(uint32_t code) {
    for (const TiffFormatRow& row : kFormats)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Every code is answered, including unknown ones. For example, OCM_FORMAT_COLOR_K1RGB24 gives
// OCM_FORMAT_COLOR_RGB24K1, while OCM_FORMAT_GRAY4 and any code without a row give themselves.
uint32_t TiffStoredFormat(uint32_t code) {
    const TiffFormatRow* row = TiffFindFormat(code);
    return row != nullptr && row->storedAs != 0 ? row->storedAs : code;
}
