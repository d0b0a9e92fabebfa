/*
 * Describes each TIFF sample layout as samples, bits, photometric interpretation, a kind of
 * further tags, an optional palette function and the encoding it stands for. TiffSetLayout looks
 * up the band's format row and takes its full-depth layout when the options ask for encoding 1,
 * and its compact one otherwise. It checks that a row fits, writes the tags through SetTags, then
 * rewrites the file's scan line bytes, format code and encoding so the writers see what was
 * chosen. Palette layouts get their colour map by calling the palette function once for every
 * index their bit depth allows.
 */
#include "tiff/tiff_layout.h"

#include "core/status.h"
#include "support/log.h"
#include "tiff/tiff_dump.h"
#include "tiff/tiff_formats.h"

#include <tiffio.h>

#include <array>
#include <cmath>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kRed = {255, 0, 0};
constexpr Rgb kGreen = {0, 255, 0};
constexpr Rgb kBlue = {0, 0, 255};

// Index 8c + 4m + 2y + k of one-bit inks -> the printed colour.
constexpr std::array<Rgb, 16> kCmykPalette = {{
    {255, 255, 255},
    {35, 31, 32},
    {255, 242, 0},
    {24, 26, 0},
    {236, 0, 140},
    {41, 0, 3},
    {237, 28, 36},
    {35, 0, 1},
    {0, 174, 239},
    {0, 0, 36},
    {0, 166, 81},
    {0, 6, 0},
    {46, 49, 146},
    {13, 0, 26},
    {54, 54, 57},
    {3, 0, 0},
}};

// Only ever indexed 0 to 15, because its layout has 4 bits and SetColorMap asks for exactly 1 <<
// bits entries.
Rgb CmykPalette(unsigned i) {
    return kCmykPalette[i];
}

// Tag planes: white, then one colour per tag, the rest black.
Rgb TagPalette(unsigned i) {
    // Shared by the 4-bit and 2-bit tag layouts: the 2-bit map uses entries 0 to 3, and the 4-bit
    // map gets black for 4 to 15.
    constexpr Rgb kTags[] = {kWhite, kRed, kGreen, kBlue};
    return i < 4 ? kTags[i] : kBlack;
}

// Index 2k + colour bit: white, the plane's colour, black, the complementary colour. Channel
// `own` follows column A (255, 255, 0, 0), the others column B (255, 0, 0, 255).
template <unsigned Own> Rgb BlackAndColourPalette(unsigned i) {
    // Example for Own 0: index 1 gives red kA[1] = 255 and green and blue kB[1] = 0, so (255, 0,
    // 0); index 3 gives (0, 255, 255); index 2 gives black.
    constexpr uint8_t kA[] = {255, 255, 0, 0};
    constexpr uint8_t kB[] = {255, 0, 0, 255};
    uint8_t channel[3];
    for (unsigned c = 0; c < 3; ++c)
        channel[c] = c == Own ? kA[i] : kB[i];
    return {channel[0], channel[1], channel[2]};
}

// Differences of two one-bit pictures.
Rgb OneBitDiffPalette(unsigned i) {
    // The 4-bit layout asks for 16 entries, so indices 6 to 15 all come out blue.
    constexpr Rgb kEntries[] = {kWhite, kRed, kBlue, kBlue, kGreen, {204, 204, 204}};
    return i < 6 ? kEntries[i] : kBlue;
}

// Index a * 16 + b of two 4-bit CMYK values: only a, only b, equal (a gray per value), or
// different.
Rgb CmykDiffPalette(unsigned i) {
    constexpr uint8_t kGrays[16] = {0,   211, 239, 208, 217, 205, 215, 205,
                                    239, 207, 229, 205, 220, 206, 215, 204};
    // Example 0x35: a = 3, b = 5, both nonzero and unequal, so orange; 0x33 gives gray 208; 0x00
    // hits the a == 0 test first and is white.
    unsigned a = i >> 4, b = i & 15;
    if (a == 0)
        return b == 0 ? kWhite : kRed;
    if (b == 0)
        return kGreen;
    if (a == b)
        return {kGrays[a], kGrays[a], kGrays[a]};
    return {255, 132, 28};
}

uint8_t Lerp(int from, int to, int step, int steps) {
    // Rounds to nearest: Lerp(223, 205, 16, 31) = 223 + lround(-288 / 31) = 223 - 9 = 214.
    return static_cast<uint8_t>(from + std::lround(double(to - from) * step / steps));
}

// The yellow ramp of entries 65 to 128: (255, 223, 142) through (255, 205, 72) at 96 to
// (255, 186, 2) at 127, and (255, 186, 0) at 128.
Rgb DiffRamp(unsigned i) {
    // Without this case 128 would take the second segment at step 32 and overshoot past (255, 186,
    // 2).
    if (i == 128)
        return {255, 186, 0};
    // Steps 0 to 31 over 31 for i from 65 to 96, so 96 lands exactly on (255, 205, 72).
    if (i <= 96)
        return {255, Lerp(223, 205, int(i) - 65, 31), Lerp(142, 72, int(i) - 65, 31)};
    return {255, Lerp(205, 186, int(i) - 96, 31), Lerp(72, 2, int(i) - 96, 31)};
}

Rgb DiffPalette(unsigned i) {
    if (i == 0)
        return kBlack;
    if (i < 64) {
        // Indices 1 to 63 give grays 192 to 254.
        auto gray = static_cast<uint8_t>(191 + i);
        return {gray, gray, gray};
    }
    if (i == 64)
        return kWhite;
    if (i <= 128)
        return DiffRamp(i);
    // Indices 129 to 192 repeat the ramp of 65 to 128, so 192 gives (255, 186, 0).
    if (i <= 192)
        return DiffRamp(i - 64);
    if (i == 253)
        return kRed;
    if (i == 254)
        return kGreen;
    // Reached by 193 to 252 and by 255.
    return kWhite;
}

using Palette = Rgb (*)(unsigned index);

// Three image resources that make the fourth sample of an RGB file a spot channel "Black".
constexpr uint8_t kPhotoshopBlock[60] = {
    '8', 'B', 'I', 'M',  0x03, 0xEE, 0,   0,    0,    0, 0, 6,   5, 'B', 'l',
    'a', 'c', 'k', '8',  'B',  'I',  'M', 0x03, 0xEF, 0, 0, 0,   0, 0,   14,
    0,   1,   0,   0,    0xFF, 0xFF, 0,   0,    0,    0, 0, 100, 2, 0,   '8',
    'B', 'I', 'M', 0x04, 0x1D, 0,    0,   0,    0,    0, 4, 0,   0, 0,   2,
};

// SpotBlack adds the ExtraSamples tag and the Photoshop block; Inks adds NumberOfInks and InkSet.
enum class Extra : uint8_t { None, SpotBlack, Inks };

// A photometric value resolved in TiffSetLayout from bit 0 of the first plane's flags.
constexpr int16_t kFromPlaneFlags = -1;

} // namespace

// encoding is the value written back into the file's options, so layouts for the compact encoding
// carry 0.
struct TiffLayout {
    uint16_t samples;
    uint16_t bits;
    int16_t photometric;
    Extra extra;
    Palette palette;
    uint8_t encoding;
};

const TiffLayout TIFF_LAYOUT_RGB = {3, 8, PHOTOMETRIC_RGB, Extra::None, nullptr, 1};
const TiffLayout TIFF_LAYOUT_RGB_COMPACT = {3, 8, PHOTOMETRIC_RGB, Extra::None, nullptr, 0};
const TiffLayout TIFF_LAYOUT_RGB_BLACK = {4, 8, PHOTOMETRIC_RGB, Extra::SpotBlack, nullptr, 1};
const TiffLayout TIFF_LAYOUT_RGB48 = {3, 16, PHOTOMETRIC_RGB, Extra::None, nullptr, 1};
const TiffLayout TIFF_LAYOUT_CMYK = {4, 8, PHOTOMETRIC_SEPARATED, Extra::Inks, nullptr, 1};
const TiffLayout TIFF_LAYOUT_CMYK64 = {4, 16, PHOTOMETRIC_SEPARATED, Extra::Inks, nullptr, 1};
const TiffLayout TIFF_LAYOUT_CMYK_INDEX = {1, 4, PHOTOMETRIC_PALETTE, Extra::None, CmykPalette, 0};
const TiffLayout TIFF_LAYOUT_LAB = {3, 8, PHOTOMETRIC_CIELAB, Extra::None, nullptr, 1};
const TiffLayout TIFF_LAYOUT_KR2 = {
    1, 2, PHOTOMETRIC_PALETTE, Extra::None, BlackAndColourPalette<0>, 0};
const TiffLayout TIFF_LAYOUT_KG2 = {
    1, 2, PHOTOMETRIC_PALETTE, Extra::None, BlackAndColourPalette<1>, 0};
const TiffLayout TIFF_LAYOUT_KB2 = {
    1, 2, PHOTOMETRIC_PALETTE, Extra::None, BlackAndColourPalette<2>, 0};
const TiffLayout TIFF_LAYOUT_GRAY8 = {1, 8, kFromPlaneFlags, Extra::None, nullptr, 1};
const TiffLayout TIFF_LAYOUT_GRAY1 = {1, 1, kFromPlaneFlags, Extra::None, nullptr, 1};
const TiffLayout TIFF_LAYOUT_GRAY16 = {1, 16, kFromPlaneFlags, Extra::None, nullptr, 1};
const TiffLayout TIFF_LAYOUT_TAG4 = {1, 4, PHOTOMETRIC_PALETTE, Extra::None, TagPalette, 0};
const TiffLayout TIFF_LAYOUT_TAG2 = {1, 2, PHOTOMETRIC_PALETTE, Extra::None, TagPalette, 0};
const TiffLayout TIFF_LAYOUT_DIFF = {1, 8, PHOTOMETRIC_PALETTE, Extra::None, DiffPalette, 0};
const TiffLayout TIFF_LAYOUT_CMYK_DIFF = {1, 8, PHOTOMETRIC_PALETTE, Extra::None, CmykDiffPalette,
                                          0};
const TiffLayout TIFF_LAYOUT_ONE_BIT_DIFF = {
    1, 4, PHOTOMETRIC_PALETTE, Extra::None, OneBitDiffPalette, 0};

namespace {

// ColorMap entries are 16-bit with the 8-bit value in the high byte.
void SetColorMap(TIFF* tif, unsigned bits, Palette palette) {
    // 256 entries cover the widest palette layout, 8 bits; only the first 1 << bits are filled and
    // passed.
    uint16_t red[256], green[256], blue[256];
    for (unsigned i = 0; i < (1u << bits); ++i) {
        Rgb c = palette(i);
        // Example: 255 becomes 0xFF00.
        red[i] = static_cast<uint16_t>(c.r << 8);
        green[i] = static_cast<uint16_t>(c.g << 8);
        blue[i] = static_cast<uint16_t>(c.b << 8);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
}

void SetTags(TIFF* tif, const TiffLayout& layout, uint16_t photometric) {
    // Set before ExtraSamples because libtiff rejects an extra-sample count above the current
    // sample count.
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    if (layout.extra == Extra::SpotBlack) {
        const uint16_t unassociatedAlpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &unassociatedAlpha);
    }
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    if (layout.extra == Extra::SpotBlack)
        TIFFSetField(tif, TIFFTAG_PHOTOSHOP, uint32_t{sizeof kPhotoshopBlock}, kPhotoshopBlock);
    if (layout.extra == Extra::Inks) {
        TIFFSetField(tif, TIFFTAG_NUMBEROFINKS, 4);
        TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    }
    if (layout.palette != nullptr)
        SetColorMap(tif, layout.bits, layout.palette);
}

// Bytes of one row, rounded up to whole 32-bit words; the packers store whole words.
constexpr uint64_t kMaxScanLine = 0x7FFFFFFF;

uint64_t ScanLineBytes(uint32_t width, const TiffLayout& layout) {
    // 64-bit so width times samples times bits cannot wrap. Example: width 1001, 1 sample, 4 bits
    // gives 4004 bits, 501 bytes, rounded to 504.
    uint64_t bits = uint64_t{width} * layout.samples * layout.bits;
    return ((bits + 7) / 8 + 3) & ~uint64_t{3};
}

} // namespace

int32_t TiffSetLayout(TiffFile* file) {
    static const char kTag[] = "TiffSetFields";
    uint32_t code = file->format.uFormat;
    const TiffFormatRow* row = TiffFindFormat(code);
    if (row == nullptr) {
        LogMessage(LOG_ERROR, kTag, "Unsupported format ID: 0x%08X", code);
        return OXA_E_INPUT;
    }
    // Any encoding other than 1 picks layout[0].
    const TiffLayout* layout = row->layout[file->options.uEncoding == 1 ? 1 : 0];
    uint64_t scanLine = ScanLineBytes(file->uWidth, *layout);
    // Checked before any tag is set, so a rejected file gets no layout tags; it also keeps
    // cbScanLine within 32 bits.
    if (scanLine > kMaxScanLine) {
        LogMessage(LOG_ERROR, kTag, "Image too wide; w: %u", file->uWidth);
        return OXA_E_INPUT;
    }
    uint16_t photometric = static_cast<uint16_t>(layout->photometric);
    if (layout->photometric == kFromPlaneFlags)
        photometric =
            (file->format.planes[0].uFlags & 1) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
    SetTags(file->pTiff, *layout, photometric);
    file->cbScanLine = static_cast<uint32_t>(scanLine);
    // The lookup above used the band's own code; the stored code replaces it only afterwards.
    file->format.uFormat = TiffStoredFormat(code);
    // The stored encoding is the chosen layout's own, which need not equal the one requested.
    file->options.uEncoding = layout->encoding;
    return 0;
}
