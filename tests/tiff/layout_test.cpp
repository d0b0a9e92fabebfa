// Every band format with a layout: a side of several bands (full width, narrow at an odd x, a
// narrow band ending at the right edge, gaps, padding at the end) and a side that grows past
// its length are written, then read back with libtiff. Tags, length and every pixel are
// checked against expectations computed here from the band bits.
#include "tiff/tiff_band.h"
#include "tiff/tiff_dump.h"

#include "dump_support.h"
#include "packed.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using tifftest::PackedGet;
using tifftest::PackedSet;
using tifftest::Scale8;

// Width of every file. The side-0 bands sit at x 13 (17 wide) and x 30 (15 wide, ending exactly at
// 45). At 1 bit per pixel a row is (45 + 7) / 8 = 6 bytes, with 3 bits of padding at the end.
constexpr uint32_t kWidth = 45;
// Announced length of each side. Side 0 is padded with blank rows up to it. On side 1 the last
// band starts at row 19 and runs 3 rows, so that file holds 22 rows.
constexpr uint32_t kLength = 20;
// Passed to TiffCreate as given; CheckTags expects an X resolution of 600 and a Y resolution of
// 300.
constexpr int32_t kDpi[2] = {600, 300};

// One band row of every plane; a null plane is absent.
struct Src {
    // Start of the current row in each plane, indexed in band plane order; null when the plane is
    // absent.
    const uint8_t* p[8] = {};
    // Bits per pixel of each plane, copied from Case::planeBits by BandRow.
    unsigned bits[8] = {};
    unsigned Px(unsigned plane, uint32_t k) const { return PackedGet(p[plane], bits[plane], k); }
    // Byte address of pixel k, meaningful only for whole-byte pixel sizes; e.g. 24 bits with k = 2
    // gives byte 6.
    const uint8_t* At(unsigned plane, uint32_t k) const { return p[plane] + k * bits[plane] / 8; }
    // Expected file byte for the *_HI planar formats: 255 minus band byte k of the plane.
    uint8_t Inv(unsigned plane, uint32_t k) const {
        return static_cast<uint8_t>(255 - p[plane][k]);
    }
};

// Writes the file pixel for band pixel k: bytes for byte layouts, out[0] = the packed value
// for packed layouts.
using Model = void (*)(const Src& s, uint32_t k, uint8_t* out);

// Which colour map CheckColorMap expects; None means the file must have no colour map.
enum class Pal { None, Cmyk, Tag, Kr2, Kg2, Kb2, Diff, CmykDiff, OneBitDiff };
// SpotBlack expects one extra sample plus the Photoshop block; Inks expects an ink set of CMYK
// with 4 inks.
enum class Extra { None, SpotBlack, Inks };

// The tags a layout sets beyond the common ones.
struct Tags {
    // Compared with the tags read back; spp * bps also gives the pixel size Expected uses for its
    // rows.
    uint16_t spp, bps, photometric;
    Extra extra;
    Pal palette;
};

constexpr Tags kRgb3 = {3, 8, PHOTOMETRIC_RGB, Extra::None, Pal::None};
constexpr Tags kRgb4 = {4, 8, PHOTOMETRIC_RGB, Extra::SpotBlack, Pal::None};
constexpr Tags kRgb48 = {3, 16, PHOTOMETRIC_RGB, Extra::None, Pal::None};
constexpr Tags kCmyk = {4, 8, PHOTOMETRIC_SEPARATED, Extra::Inks, Pal::None};
constexpr Tags kCmyk64 = {4, 16, PHOTOMETRIC_SEPARATED, Extra::Inks, Pal::None};
constexpr Tags kCmykIdx = {1, 4, PHOTOMETRIC_PALETTE, Extra::None, Pal::Cmyk};
constexpr Tags kLab = {3, 8, PHOTOMETRIC_CIELAB, Extra::None, Pal::None};
constexpr Tags kKr2 = {1, 2, PHOTOMETRIC_PALETTE, Extra::None, Pal::Kr2};
constexpr Tags kKg2 = {1, 2, PHOTOMETRIC_PALETTE, Extra::None, Pal::Kg2};
constexpr Tags kKb2 = {1, 2, PHOTOMETRIC_PALETTE, Extra::None, Pal::Kb2};
constexpr Tags kGray8W = {1, 8, PHOTOMETRIC_MINISWHITE, Extra::None, Pal::None};
constexpr Tags kGray8B = {1, 8, PHOTOMETRIC_MINISBLACK, Extra::None, Pal::None};
constexpr Tags kGray1W = {1, 1, PHOTOMETRIC_MINISWHITE, Extra::None, Pal::None};
constexpr Tags kGray1B = {1, 1, PHOTOMETRIC_MINISBLACK, Extra::None, Pal::None};
constexpr Tags kGray16W = {1, 16, PHOTOMETRIC_MINISWHITE, Extra::None, Pal::None};
constexpr Tags kGray16B = {1, 16, PHOTOMETRIC_MINISBLACK, Extra::None, Pal::None};
constexpr Tags kTag4 = {1, 4, PHOTOMETRIC_PALETTE, Extra::None, Pal::Tag};
constexpr Tags kTag2 = {1, 2, PHOTOMETRIC_PALETTE, Extra::None, Pal::Tag};
constexpr Tags kDiff = {1, 8, PHOTOMETRIC_PALETTE, Extra::None, Pal::Diff};
constexpr Tags kCmykDiff = {1, 8, PHOTOMETRIC_PALETTE, Extra::None, Pal::CmykDiff};
constexpr Tags kBitDiff = {1, 4, PHOTOMETRIC_PALETTE, Extra::None, Pal::OneBitDiff};

struct Case {
    const char* name;
    // Band format passed both to TiffCreate and to each band description.
    uint32_t code;
    // Passed as options.uEncoding. The table uses 1 for the "full" rows and 0 otherwise; BlankRow
    // also consults it for stored code 0x4B.
    uint32_t encoding;
    std::vector<unsigned> planeBits; // 0: the plane is absent (null)
    // Flags of the first plane in the format description; only the gray rows set them (1, 2 or 3).
    uint32_t planeFlags0;
    Tags tags;
    // Expected value of file->format.uFormat after TiffCreate. It differs from code only for the
    // K1RGB24 rows (0x6 gives 0x5) and the KCMY4 rows (0x4A gives 0x4B).
    uint32_t storedCode; // the format the blank values follow
    Model model;
};

// ---- What a file pixel holds, per band format ----

void Put(uint8_t* out, std::initializer_list<unsigned> samples) {
    // Each value is narrowed to one byte; every model passes values of at most 255, e.g. Kcmycm's
    // (2 * 1 + 1) * 85 = 255.
    for (unsigned v : samples)
        *out++ = static_cast<uint8_t>(v);
}

// Expands each listed plane to 8 bits with Scale8, in list order. With three planes a fourth byte
// of 0 is added, so CMY input yields a CMYK pixel with black 0.
void Scaled(const Src& s, uint32_t k, uint8_t* out, std::initializer_list<unsigned> planes) {
    for (unsigned plane : planes)
        *out++ = Scale8(s.bits[plane], s.Px(plane, k));
    if (planes.size() == 3)
        *out = 0;
}

// Sum capped at 255, then subtracted from 255. For example, 10 and 20 give 225, while 100 and 200
// give 300, capped to 255, which gives 0.
uint8_t TagChannel(unsigned a, unsigned b) {
    return static_cast<uint8_t>(255 - std::min(a + b, 255u));
}

// Compact RGB with a black plane: black wins; no colour plane means white.
void RgbOverBlack(const Src& s, uint32_t k, uint8_t* out, unsigned colour, unsigned black) {
    // A set black bit forces all three samples to 0. Otherwise the colour bytes are copied, or 255
    // each when there is no colour plane.
    bool isBlack = s.p[black] != nullptr && s.Px(black, k);
    for (unsigned j = 0; j < 3; ++j)
        out[j] = isBlack ? 0 : s.p[colour] != nullptr ? s.At(colour, k)[j] : 255;
}

// Full layout: black is kept as a fourth sample instead of overriding colour. With no colour plane
// the colour samples are 0 if a black plane exists, and 255 if neither plane exists. The fourth
// sample is 0 where the black bit is set, else 255.
void RgbBlackSample(const Src& s, uint32_t k, uint8_t* out, unsigned colour, unsigned black) {
    for (unsigned j = 0; j < 3; ++j)
        out[j] = s.p[colour] != nullptr ? s.At(colour, k)[j] : s.p[black] != nullptr ? 0 : 255;
    out[3] = s.p[black] != nullptr && s.Px(black, k) ? 0 : 255;
}

// Byte layouts stored unchanged; Bytes is the file pixel size, from 1 to 8.
template <unsigned Bytes> void Copy(const Src& s, uint32_t k, uint8_t* o) {
    std::memcpy(o, s.At(0, k), Bytes);
}
// Reverses band bytes 0, 1, 2 into file order 2, 1, 0. For BGR32 the fourth band byte is dropped,
// since kRgb3 has three samples.
void Bgr(const Src& s, uint32_t k, uint8_t* o) {
    const uint8_t* b = s.At(0, k);
    Put(o, {b[2], b[1], b[0]});
}
// Like Bgr, but band byte 3 is kept as the fourth (extra) sample.
void Bgrk(const Src& s, uint32_t k, uint8_t* o) {
    const uint8_t* b = s.At(0, k);
    Put(o, {b[2], b[1], b[0], b[3]});
}
// Colour is plane 0 and black is plane 1; KRgb and KRgbCompact swap these.
void RgbK(const Src& s, uint32_t k, uint8_t* o) {
    RgbBlackSample(s, k, o, 0, 1);
}
void RgbKCompact(const Src& s, uint32_t k, uint8_t* o) {
    RgbOverBlack(s, k, o, 0, 1);
}
void KRgb(const Src& s, uint32_t k, uint8_t* o) {
    RgbBlackSample(s, k, o, 1, 0);
}
void KRgbCompact(const Src& s, uint32_t k, uint8_t* o) {
    RgbOverBlack(s, k, o, 1, 0);
}
// Interleaves one byte from each of three 8-bit planes.
void Planar3(const Src& s, uint32_t k, uint8_t* o) {
    Put(o, {s.p[0][k], s.p[1][k], s.p[2][k]});
}
// Three colour bytes, then a black of 0 for the four-sample CMYK file.
void Cmy(const Src& s, uint32_t k, uint8_t* o) {
    const uint8_t* b = s.At(0, k);
    Put(o, {b[0], b[1], b[2], 0});
}
void CmyInv(const Src& s, uint32_t k, uint8_t* o) {
    Put(o, {s.Inv(0, k), s.Inv(1, k), s.Inv(2, k), 0});
}
void CmykInv(const Src& s, uint32_t k, uint8_t* o) {
    Put(o, {s.Inv(0, k), s.Inv(1, k), s.Inv(2, k), s.Inv(3, k)});
}
// Black comes from plane 0 but is stored last, after C, M and Y from planes 1 to 3.
void KcmyInv(const Src& s, uint32_t k, uint8_t* o) {
    Put(o, {s.Inv(1, k), s.Inv(2, k), s.Inv(3, k), s.Inv(0, k)});
}
void CmyScaled(const Src& s, uint32_t k, uint8_t* o) {
    Scaled(s, k, o, {0, 1, 2});
}
void CmykScaled(const Src& s, uint32_t k, uint8_t* o) {
    Scaled(s, k, o, {0, 1, 2, 3});
}
void KcmyScaled(const Src& s, uint32_t k, uint8_t* o) {
    Scaled(s, k, o, {1, 2, 3, 0});
}
// Cyan combines planes 1 and 4 as 2 * C + c, and magenta combines planes 2 and 5. Times 85, these
// 2-bit levels give 0, 85, 170 or 255. Yellow (plane 3) and black (plane 0) are single bits
// widened by Scale8.
void Kcmycm(const Src& s, uint32_t k, uint8_t* o) {
    Put(o, {(2 * s.Px(1, k) + s.Px(4, k)) * 85, (2 * s.Px(2, k) + s.Px(5, k)) * 85,
            Scale8(1, s.Px(3, k)), Scale8(1, s.Px(0, k))});
}
// Index into the 16-entry map with C as bit 3, M as bit 2, Y as bit 1 and bit 0 clear; e.g. C = 1,
// Y = 1 gives 10.
void CmyIndex(const Src& s, uint32_t k, uint8_t* o) {
    Put(o, {8 * s.Px(0, k) + 4 * s.Px(1, k) + 2 * s.Px(2, k)});
}
void CmykIndex(const Src& s, uint32_t k, uint8_t* o) {
    Put(o, {8 * s.Px(0, k) + 4 * s.Px(1, k) + 2 * s.Px(2, k) + s.Px(3, k)});
}
// Same bit order as CmykIndex, but black is read from plane 0 and cyan, magenta, yellow from
// planes 1 to 3.
void KcmyIndex(const Src& s, uint32_t k, uint8_t* o) {
    Put(o, {8 * s.Px(1, k) + 4 * s.Px(2, k) + 2 * s.Px(3, k) + s.Px(0, k)});
}
// Index 2 * black + colour into the 4-entry map; e.g. black 1, colour 0 gives 2, which
// ExpectedEntry maps to black.
void BlackColourIndex(const Src& s, uint32_t k, uint8_t* o) {
    Put(o, {2 * s.Px(0, k) + s.Px(1, k)});
}
// Gray of 2 to 4 bits is widened to the 8-bit sample that kGray8W and kGray8B declare.
void GrayScaled(const Src& s, uint32_t k, uint8_t* o) {
    Put(o, {Scale8(s.bits[0], s.Px(0, k))});
}
// Value kept as is; PutPixel packs it into the row with PackedSet.
void Packed(const Src& s, uint32_t k, uint8_t* o) {
    Put(o, {s.Px(0, k)});
}
// Each output channel is 255 minus the capped sum of the other two tag bytes.
void TagColours(const Src& s, uint32_t k, uint8_t* o) {
    const uint8_t* t = s.At(0, k);
    Put(o, {TagChannel(t[1], t[2]), TagChannel(t[0], t[2]), TagChannel(t[0], t[1])});
}

// clang-format off
const Case kCases[] = {
    {"BGR24",                    0x1,        0, {24},               0, kRgb3,     0x1,        Bgr},
    {"RGB24",                    0x2,        0, {24},               0, kRgb3,     0x2,        Copy<3>},
    {"BGR32",                    0x4,        0, {32},               0, kRgb3,     0x4,        Bgr},
    {"BGRK32",                   31,         0, {32},               0, kRgb4,     31,         Bgrk},
    {"RGB24K1 full",             0x5,        1, {24, 1},            0, kRgb4,     0x5,        RgbK},
    {"RGB24K1 compact",          0x5,        0, {24, 1},            0, kRgb3,     0x5,        RgbKCompact},
    {"RGB24K1 neither plane",    0x5,        0, {0, 0},             0, kRgb3,     0x5,        RgbKCompact},
    {"RGB24K1 full, black only", 0x5,        1, {0, 1},             0, kRgb4,     0x5,        RgbK},
    {"K1RGB24 full",             0x6,        1, {1, 24},            0, kRgb4,     0x5,        KRgb},
    {"K1RGB24 compact",          0x6,        0, {1, 24},            0, kRgb3,     0x5,        KRgbCompact},
    {"K1RGB24 compact, black",   0x6,        0, {1, 0},             0, kRgb3,     0x5,        KRgbCompact},
    {"K1RGB24 full, colour",     0x6,        1, {0, 24},            0, kRgb4,     0x5,        KRgb},
    {"K1RGB24 compact, colour",  0x6,        0, {0, 24},            0, kRgb3,     0x5,        KRgbCompact},
    {"RGB48",                    0x7,        0, {48},               0, kRgb48,    0x7,        Copy<6>},
    {"RGB24P",                   0x8,        0, {8, 8, 8},          0, kRgb3,     0x8,        Planar3},
    {"CMY24",                    0x20,       0, {24},               0, kCmyk,     0x20,       Cmy},
    {"CMY24P_HI",                0x21,       0, {8, 8, 8},          0, kCmyk,     0x21,       CmyInv},
    {"CMY6",                     0x22,       0, {2, 2, 2},          0, kCmyk,     0x22,       CmyScaled},
    {"CMY3 full",                0x23,       1, {1, 1, 1},          0, kCmyk,     0x23,       CmyScaled},
    {"CMY3 compact",             0x23,       0, {1, 1, 1},          0, kCmykIdx,  0x23,       CmyIndex},
    {"CMY9",                     0x24,       0, {3, 3, 3},          0, kCmyk,     0x24,       CmyScaled},
    {"CMY12",                    0x25,       0, {4, 4, 4},          0, kCmyk,     0x25,       CmyScaled},
    {"CMYK32",                   0x40,       0, {32},               0, kCmyk,     0x40,       Copy<4>},
    {"CMYK32P_HI",               0x41,       0, {8, 8, 8, 8},       0, kCmyk,     0x41,       CmykInv},
    {"CMYK16",                   0x42,       0, {4, 4, 4, 4},       0, kCmyk,     0x42,       CmykScaled},
    {"CMYK12",                   0x43,       0, {3, 3, 3, 3},       0, kCmyk,     0x43,       CmykScaled},
    {"CMYK8",                    0x44,       0, {2, 2, 2, 2},       0, kCmyk,     0x44,       CmykScaled},
    {"C4M4Y2K2",                 0x45,       0, {4, 4, 2, 2},       0, kCmyk,     0x45,       CmykScaled},
    {"C2M2Y2K1",                 0x46,       0, {2, 2, 2, 1},       0, kCmyk,     0x46,       CmykScaled},
    {"C2M2Y1K1",                 0x47,       0, {2, 2, 1, 1},       0, kCmyk,     0x47,       CmykScaled},
    {"KCMYcm6",                  0x49,       0, {1, 1, 1, 1, 1, 1}, 0, kCmyk,     0x49,       Kcmycm},
    {"KCMY4 full",               0x4A,       1, {1, 1, 1, 1},       0, kCmyk,     0x4B,       KcmyScaled},
    {"KCMY4 compact",            0x4A,       0, {1, 1, 1, 1},       0, kCmykIdx,  0x4B,       KcmyIndex},
    {"CMYK4 full",               0x4B,       1, {1, 1, 1, 1},       0, kCmyk,     0x4B,       CmykScaled},
    {"CMYK4 compact",            0x4B,       0, {1, 1, 1, 1},       0, kCmykIdx,  0x4B,       CmykIndex},
    {"KCMY32P_HI",               0x4C,       0, {8, 8, 8, 8},       0, kCmyk,     0x4C,       KcmyInv},
    {"CMYK64",                   0x4E,       0, {64},               0, kCmyk64,   0x4E,       Copy<8>},
    {"CIELAB24",                 0x100,      0, {8, 8, 8},          0, kLab,      0x100,      Planar3},
    {"KR2",                      0x200,      0, {1, 1},             0, kKr2,      0x200,      BlackColourIndex},
    {"KG2",                      0x201,      0, {1, 1},             0, kKg2,      0x201,      BlackColourIndex},
    {"KB2",                      0x202,      0, {1, 1},             0, kKb2,      0x202,      BlackColourIndex},
    {"GRAY8_HI",                 0x1000,     0, {8},                1, kGray8B,   0x1000,     Copy<1>},
    {"GRAY8_LO",                 0x2000,     0, {8},                0, kGray8W,   0x2000,     Copy<1>},
    {"GRAY4",                    0x3000,     0, {4},                0, kGray8W,   0x3000,     GrayScaled},
    {"GRAY3",                    0x4000,     0, {3},                1, kGray8B,   0x4000,     GrayScaled},
    {"GRAY2",                    0x5000,     0, {2},                0, kGray8W,   0x5000,     GrayScaled},
    {"GRAY1",                    0x6000,     0, {1},                2, kGray1W,   0x6000,     Packed},
    {"GRAY1 min-is-black",       0x6000,     0, {1},                3, kGray1B,   0x6000,     Packed},
    {"GRAY16_HI",                0x7000,     0, {16},               1, kGray16B,  0x7000,     Copy<2>},
    {"GRAY16_LO",                0x8000,     0, {16},               0, kGray16W,  0x8000,     Copy<2>},
    {"TAG24",                    0x100000,   0, {24},               0, kRgb3,     0x100000,   TagColours},
    {"TAG4",                     0x200000,   0, {4},                0, kTag4,     0x200000,   Packed},
    {"TAG2",                     0x300000,   0, {2},                0, kTag2,     0x300000,   Packed},
    {"DIFF RGB24",               0x10000002, 0, {8},                0, kDiff,     0x10000002, Copy<1>},
    {"DIFF GRAY8",               0x10001000, 0, {8},                0, kDiff,     0x10001000, Copy<1>},
    {"DIFF CMYK4",               0x1000004B, 0, {8},                0, kCmykDiff, 0x1000004B, Copy<1>},
    {"DIFF GRAY1",               0x10006000, 0, {4},                0, kBitDiff,  0x10006000, Packed},
};
// clang-format on

// ---- Expected palettes and blank rows ----

struct Rgb8 {
    // Plain ints, so CheckColorMap can shift them into 16-bit map units.
    int r, g, b;
};

// std::nullopt: an entry of the yellow ramp, checked for its smooth fall instead.
std::optional<Rgb8> ExpectedEntry(Pal palette, unsigned i) {
    // Sixteen entries in the index order produced by CmyIndex, CmykIndex and KcmyIndex.
    static const Rgb8 kCmyk[16] = {{255, 255, 255}, {35, 31, 32}, {255, 242, 0}, {24, 26, 0},
                                   {236, 0, 140},   {41, 0, 3},   {237, 28, 36}, {35, 0, 1},
                                   {0, 174, 239},   {0, 0, 36},   {0, 166, 81},  {0, 6, 0},
                                   {46, 49, 146},   {13, 0, 26},  {54, 54, 57},  {3, 0, 0}};
    // Gray level for CmykDiff entries whose two nibbles are equal; entry 0 is never reached,
    // because a of 0 returns earlier.
    static const int kGrays[16] = {0,   211, 239, 208, 217, 205, 215, 205,
                                   239, 207, 229, 205, 220, 206, 215, 204};
    const Rgb8 white{255, 255, 255}, black{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0},
        blue{0, 0, 255};
    switch (palette) {
    case Pal::Cmyk:
        return kCmyk[i];
    // TAG2 uses all four entries; for TAG4 entries 4 to 15 must be black.
    case Pal::Tag: {
        const Rgb8 tags[4] = {white, red, green, blue};
        return i < 4 ? tags[i] : black;
    }
    case Pal::Kr2:
    case Pal::Kg2:
    // Order matches BlackColourIndex: 0 white, 1 the colour, 2 black, 3 its complement; e.g. Kr2's
    // entry 3 is {0, 255, 255}.
    case Pal::Kb2: {
        const Rgb8 colour = palette == Pal::Kr2 ? red : palette == Pal::Kg2 ? green : blue;
        const Rgb8 complement{255 - colour.r, 255 - colour.g, 255 - colour.b};
        const Rgb8 entries[4] = {white, colour, black, complement};
        return entries[i];
    }
    // 4-bit map: entries 6 to 15 are all blue.
    case Pal::OneBitDiff: {
        const Rgb8 entries[6] = {white, red, blue, blue, green, {204, 204, 204}};
        return i < 6 ? entries[i] : blue;
    }
    case Pal::CmykDiff: {
        // High nibble a, low nibble b. For example, i = 0x23 gives a = 2, b = 3, neither zero nor
        // equal, so the entry is {255, 132, 28}. i = 0x33 gives the gray kGrays[3].
        unsigned a = i / 16, b = i % 16;
        if (a == 0)
            return b == 0 ? white : red;
        if (b == 0)
            return green;
        if (a == b)
            return Rgb8{kGrays[a], kGrays[a], kGrays[a]};
        return Rgb8{255, 132, 28};
    }
    case Pal::Diff:
        if (i == 0)
            return black;
        if (i < 64)
            return Rgb8{int(191 + i), int(191 + i), int(191 + i)};
        if (i == 64 || (i >= 193 && i <= 252) || i == 255)
            return white;
        if (i == 253)
            return red;
        if (i == 254)
            return green;
        // Entries 129 to 192 repeat entries 65 to 128; e.g. 129 maps to 65, giving {255, 223,
        // 142}, and 160 maps to 96.
        if (i > 128)
            return ExpectedEntry(palette, i - 64);
        if (i == 65)
            return Rgb8{255, 223, 142};
        if (i == 96)
            return Rgb8{255, 205, 72};
        if (i == 127)
            return Rgb8{255, 186, 2};
        if (i == 128)
            return Rgb8{255, 186, 0};
        // Entries 66 to 95 and 97 to 126, and their copies at 130 to 159 and 161 to 190, have no
        // fixed value.
        return std::nullopt;
    default:
        // Reached for Pal::None, which CheckColorMap handles before calling.
        return std::nullopt;
    }
}

void CheckColorMap(TIFF* tif, const Case& c) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    // The map is three arrays of 1 << bps 16-bit entries each.
    int present = TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b);
    if (c.tags.palette == Pal::None) {
        EXPECT_FALSE(present);
        return;
    }
    ASSERT_TRUE(present);
    // Every entry is checked; e.g. bps 4 gives 16 entries, bps 8 gives 256.
    for (unsigned i = 0; i < (1u << c.tags.bps); ++i) {
        std::optional<Rgb8> e = ExpectedEntry(c.tags.palette, i);
        if (e) {
            // 8-bit expectations are shifted into the high byte; 255 becomes 65280.
            EXPECT_EQ(r[i], e->r << 8) << "entry " << i;
            EXPECT_EQ(g[i], e->g << 8) << "entry " << i;
            EXPECT_EQ(b[i], e->b << 8) << "entry " << i;
        } else { // the ramp falls smoothly between its fixed points
            EXPECT_EQ(r[i], 255 << 8) << "entry " << i;
            EXPECT_LE(g[i], g[i - 1]) << "entry " << i;
            EXPECT_LE(b[i], b[i - 1]) << "entry " << i;
            EXPECT_LE((g[i - 1] - g[i]) >> 8, 2) << "entry " << i;
            EXPECT_LE((b[i - 1] - b[i]) >> 8, 4) << "entry " << i;
        }
    }
}

// Photoshop block expected byte for byte in SpotBlack layouts; CheckTags also requires its size of
// 60.
const uint8_t kPhotoshop[60] = {'8',  'B',  'I', 'M', 0x03, 0xEE, 0,   0,   0,   0,   0,    6,
                                5,    'B',  'l', 'a', 'c',  'k',  '8', 'B', 'I', 'M', 0x03, 0xEF,
                                0,    0,    0,   0,   0,    14,   0,   1,   0,   0,   0xFF, 0xFF,
                                0,    0,    0,   0,   0,    100,  2,   0,   '8', 'B', 'I',  'M',
                                0x04, 0x1D, 0,   0,   0,    0,    0,   4,   0,   0,   0,    2};

// The row a file holds where no band delivered pixels.
std::vector<uint8_t> BlankRow(const Case& c, uint8_t fill, uint32_t row, size_t size) {
    // A fill of 0 means the writer's default pattern, which is 0x80 in every byte unless a case
    // below overrides it.
    bool odd = row % 2 == 1;
    uint8_t value = fill != 0 ? fill : 0x80;
    // 1-bit gray alternates by row: 0x55 on even rows and 0xAA on odd rows, unless a fill is
    // given.
    if (c.storedCode == 0x6000)
        value = fill != 0 ? fill : odd ? 0xAA : 0x55;
    else if (c.storedCode == 0x4B && c.encoding != 1)
        value = fill != 0 ? (odd ? fill >> 4 : fill) : odd ? 0x10 : 0x01;
    else if (c.storedCode == 0x200000 || c.storedCode == 0x300000)
        value = fill;
    std::vector<uint8_t> bytes(size, value);
    // Stored code 0x100 puts the fill (128 when fill is 0) in every third byte, and 0 in the two
    // bytes after each.
    if (c.storedCode == 0x100) {
        for (size_t i = 0; i < size; ++i)
            bytes[i] = i % 3 == 0 ? (fill != 0 ? fill : 128) : 0;
    }
    return bytes;
}

// ---- Bands ----

struct Band {
    // Handed to OxaTiffBand. Its plane pointers point into memory's buffers, which stay in place
    // when the outer vector grows or the Band is moved, but not when a Band is copied.
    OxaBandDesc desc{};
    std::vector<std::vector<uint8_t>> memory;
};

// Builds a band of random pixels with one plane per planeBits entry, at file position (x, y).
Band MakeBand(std::mt19937& rng, const Case& c, int32_t x, int32_t y, int32_t width,
              int32_t height) {
    Band band;
    band.desc.uFormat = c.code;
    band.desc.iX = x;
    band.desc.iY = y;
    band.desc.iWidth = width;
    band.desc.iHeight = height;
    for (size_t j = 0; j < c.planeBits.size(); ++j) {
        OxaBandPlane& plane = band.desc.planes[j];
        // E.g. 24 bits by 17 pixels is 408 bits, which is 51 bytes; 1 bit by 45 pixels is 6 bytes.
        size_t rowBytes = (size_t{c.planeBits[j]} * width + 7) / 8;
        // Rounded up to even and then 6 spare random bytes are added, e.g. 51 gives 58. A reader
        // that ignored iStride would pick up those bytes and fail the pixel checks.
        size_t stride = (rowBytes + 1) / 2 * 2 + 6; // room between rows, kept even
        plane.ucBitsPerPixel = static_cast<uint8_t>(c.planeBits[j]);
        plane.iWidth = width;
        plane.iRows = height;
        plane.iStride = static_cast<int32_t>(stride);
        band.memory.push_back(tifftest::RandomBytes(rng, stride * height));
        // A plane with 0 bits still gets its buffer but stays absent: uPresent 0 and pData null.
        if (c.planeBits[j] != 0) {
            plane.uPresent = 1;
            plane.pData = band.memory.back().data();
        }
    }
    return band;
}

// Points each present plane at the start of the given row, using that plane's stride; absent
// planes stay null.
Src BandRow(const Case& c, const Band& band, int32_t row) {
    Src s;
    for (size_t j = 0; j < c.planeBits.size(); ++j) {
        const OxaBandPlane& plane = band.desc.planes[j];
        s.bits[j] = c.planeBits[j];
        if (plane.pData != nullptr)
            s.p[j] = plane.pData + size_t(row) * plane.iStride;
    }
    return s;
}

// Bit 28 of the code is set in every DIFF row of the table.
bool DiffFormat(uint32_t code) {
    return (code & 0x10000000) != 0;
}

// The file rows a test expects, kept as whole rows of the file's layout.
class Expected {
  public:
    // Keeps a reference to the case, so the case must outlive this object; kCases does.
    Expected(const Case& c, uint8_t fill) : c_(c), fill_(fill) {}

    // Replaces the whole row, wiping any pixels placed earlier.
    void Blank(uint32_t row) { Row(row) = BlankRow(c_, fill_, row, RowSize()); }

    // Each band row replaces a whole file row: the row is blanked first, so the columns the band
    // leaves uncovered hold blank values. Full-width bands start at column 0, as do DIFF formats
    // at any x. Other bands start at iX and are clipped to the width: x 13, width 17 gives columns
    // 13 to 29, and a 48-wide band keeps only 45 pixels.
    void Put(const Band& band) {
        const OxaBandDesc& d = band.desc;
        bool fullWidth = uint32_t(d.iWidth) >= kWidth;
        uint32_t offset = fullWidth || DiffFormat(c_.code) ? 0 : uint32_t(d.iX);
        uint32_t count = fullWidth ? kWidth : std::min<uint32_t>(d.iWidth, kWidth - offset);
        for (int32_t r = 0; r < d.iHeight; ++r) {
            uint32_t row = uint32_t(d.iY + r);
            Blank(row);
            Src s = BandRow(c_, band, r);
            for (uint32_t k = 0; k < count; ++k)
                PutPixel(Row(row), offset + k, s, k);
        }
    }

    // One more than the highest row touched so far.
    uint32_t Rows() const { return uint32_t(rows_.size()); }
    const std::vector<uint8_t>& At(uint32_t row) const { return rows_[row]; }
    // E.g. kCmyk gives 4 * 8 = 32 bits, and kGray1W gives 1.
    unsigned PixelBits() const { return unsigned{c_.tags.spp} * c_.tags.bps; }

  private:
    // E.g. 4 bits by 45 pixels is 180 bits, which rounds up to 23 bytes.
    size_t RowSize() const { return (size_t{PixelBits()} * kWidth + 7) / 8; }
    // Rows made by resize start empty. Each one must be blanked or filled before CheckFile reads
    // it, or its byte indexing would run past the vector.
    std::vector<uint8_t>& Row(uint32_t row) {
        if (row >= rows_.size())
            rows_.resize(row + 1);
        return rows_[row];
    }
    // The model writes at most 8 bytes (CMYK64). Whole-byte pixels are copied to byte p * bits /
    // 8; smaller pixels are packed from value[0] at pixel p.
    void PutPixel(std::vector<uint8_t>& row, uint32_t p, const Src& s, uint32_t k) {
        uint8_t value[8] = {};
        c_.model(s, k, value);
        if (PixelBits() % 8 == 0)
            std::memcpy(&row[size_t{p} * PixelBits() / 8], value, PixelBits() / 8);
        else
            PackedSet(row.data(), PixelBits(), p, value[0]);
    }

    const Case& c_;
    uint8_t fill_;
    std::vector<std::vector<uint8_t>> rows_;
};

// ---- Reading back ----

void CheckTags(TIFF* tif, const Case& c, uint32_t length) {
    uint32_t u32 = 0;
    uint16_t u16 = 0;
    float f = 0;
    // Width is only counted as present when it also equals kWidth.
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &u32) && u32 == kWidth);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &u32));
    EXPECT_EQ(u32, length);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &u16));
    EXPECT_EQ(u16, c.tags.spp);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &u16));
    EXPECT_EQ(u16, c.tags.bps);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &u16));
    EXPECT_EQ(u16, c.tags.photometric);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_COMPRESSION, &u16));
    // Initialize's iCompression setting must come back as LZW.
    EXPECT_EQ(u16, COMPRESSION_LZW);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &u32));
    EXPECT_EQ(u32, 1u);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &u16));
    EXPECT_EQ(u16, PLANARCONFIG_CONTIG);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &u16));
    EXPECT_EQ(u16, RESUNIT_INCH);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &f));
    // From kDpi: X takes the first value and Y the second.
    EXPECT_EQ(f, 600.0f);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &f));
    EXPECT_EQ(f, 300.0f);

    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    // The return value is ignored; when the tag is absent, extraCount stays 0 and the check below
    // covers it.
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    EXPECT_EQ(extraCount, c.tags.extra == Extra::SpotBlack ? 1 : 0);
    if (c.tags.extra == Extra::SpotBlack && extraCount == 1) {
        EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA);
    }
    uint32_t psSize = 0;
    void* ps = nullptr;
    // Only SpotBlack layouts carry the Photoshop block.
    int hasPs = TIFFGetField(tif, TIFFTAG_PHOTOSHOP, &psSize, &ps);
    EXPECT_EQ(hasPs != 0, c.tags.extra == Extra::SpotBlack);
    if (hasPs) {
        ASSERT_EQ(psSize, sizeof kPhotoshop);
        EXPECT_EQ(std::memcmp(ps, kPhotoshop, sizeof kPhotoshop), 0);
    }
    // Only Inks layouts carry an ink set.
    int hasInkSet = TIFFGetField(tif, TIFFTAG_INKSET, &u16);
    EXPECT_EQ(hasInkSet != 0, c.tags.extra == Extra::Inks);
    if (hasInkSet) {
        EXPECT_EQ(u16, INKSET_CMYK);
    }
    if (c.tags.extra == Extra::Inks) {
        EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_NUMBEROFINKS, &u16));
        EXPECT_EQ(u16, 4);
    }
    uint32_t iccSize = 0;
    void* icc = nullptr;
    // No layout here may write an ICC profile.
    EXPECT_FALSE(TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc));
    CheckColorMap(tif, c);
}

// The file length must equal the expected row count, and every pixel of every row must match.
void CheckFile(const std::string& path, const Case& c, const Expected& expected) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr) << path;
    CheckTags(tif, c, expected.Rows());
    // Sized by libtiff, which should equal Expected's row size for the same pixel bits.
    std::vector<uint8_t> row(TIFFScanlineSize(tif));
    for (uint32_t r = 0; r < expected.Rows(); ++r) {
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), r, 0), 1) << "row " << r;
        const std::vector<uint8_t>& want = expected.At(r);
        unsigned bits = expected.PixelBits();
        for (uint32_t p = 0; p < kWidth; ++p) {
            // Packed pixels are compared by value, so padding bits after the last pixel of a row
            // are never compared.
            bool same = bits % 8 == 0
                            ? std::memcmp(&row[p * bits / 8], &want[p * bits / 8], bits / 8) == 0
                            : PackedGet(row.data(), bits, p) == PackedGet(want.data(), bits, p);
            ASSERT_TRUE(same) << "row " << r << " pixel " << p;
        }
    }
    TIFFClose(tif);
    // The reader tool's report on the file must be empty.
    EXPECT_EQ(tifftest::TiffinfoComplaints(path), "") << path;
}

class TiffLayouts : public ::testing::Test {
  protected:
    void Initialize(uint32_t encoding, uint8_t fill) {
        // Name expects the first two numbers in the pattern to come out as 0, and the last one as
        // the side.
        std::string pattern = dir_.path() + "/f%d.%d.%d.tif";
        OxaTiffOptions options{};
        options.iCompression = 4;
        options.uEncoding = encoding;
        options.ucFill = fill;
        ASSERT_EQ(OxaTiffInitialize(&dump_, pattern.c_str(), &options, nullptr), 0);
    }
    // The size passed is kWidth by kLength, while side 1 later writes past that length.
    TiffFile* Create(const Case& c, int side) {
        OxaFormatDesc format{};
        format.uFormat = c.code;
        format.uPlanes = static_cast<uint32_t>(c.planeBits.size());
        format.planes[0].uFlags = c.planeFlags0;
        const int32_t origin[2] = {0, 0};
        const uint32_t size[2] = {kWidth, kLength};
        return TiffCreate(&dump_, origin, kDpi, size, &format, nullptr, 0, 0, side);
    }
    // Must agree with the pattern built in Initialize.
    std::string Name(int side) const { return dir_ / ("f0.0." + std::to_string(side) + ".tif"); }
    void TearDown() override { OxaTiffDeinitialize(&dump_); }

    tifftest::ScratchDir dir_;
    OxaTiff dump_{};
};

TEST_F(TiffLayouts, EveryFormatReadsBackWithItsTagsAndPixels) {
    // Fixed seed, so a failing pixel repeats on every run.
    std::mt19937 rng(1234);
    // Fill 0 exercises the default blank patterns, and 0xC3 exercises an explicit fill.
    for (uint8_t fill : {uint8_t{0}, uint8_t{0xC3}}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + " fill " + std::to_string(fill));
            Initialize(c.encoding, fill);
            Expected shortSide(c, fill), longSide(c, fill);

            // Side 0: gaps above, between and below the bands, padded to its length.
            TiffFile* file = Create(c, 0);
            ASSERT_NE(file, nullptr);
            // Some band formats are stored under another code, which also picks the blank pattern.
            EXPECT_EQ(file->format.uFormat, c.storedCode);
            // Bands cover rows 2 to 4 (full width), 7 to 10 (x 13, width 17) and 11 to 12 (x 30,
            // width 15, ending at the right edge). That leaves gaps at rows 0 to 1, 5 to 6 and 13
            // to 19.
            Band bands[] = {MakeBand(rng, c, 0, 2, kWidth, 3), MakeBand(rng, c, 13, 7, 17, 4),
                            MakeBand(rng, c, 30, 11, 15, 2)};
            for (Band& band : bands) {
                EXPECT_EQ(OxaTiffBand(file, &band.desc), 0);
                // Rows between the last covered row and this band's first row are expected to be
                // blank.
                for (uint32_t r = shortSide.Rows(); r < uint32_t(band.desc.iY); ++r)
                    shortSide.Blank(r);
                shortSide.Put(band);
            }
            TiffFinish(file);
            // Finishing pads the file to the announced length, so the rows after the last band are
            // expected to be blank.
            for (uint32_t r = shortSide.Rows(); r < kLength; ++r)
                shortSide.Blank(r);
            CheckFile(Name(0), c, shortSide);

            // Side 1: a full-width band, then one that runs past the announced length.
            file = Create(c, 1);
            ASSERT_NE(file, nullptr);
            Band first = MakeBand(rng, c, 0, 0, kWidth, 2);
            // Starts at row 19 with 3 rows and is 3 pixels wider than the file, so the file must
            // grow to 22 rows and drop the extra columns.
            Band last = MakeBand(rng, c, 0, kLength - 1, kWidth + 3, 3);
            EXPECT_EQ(OxaTiffBand(file, &first.desc), 0);
            EXPECT_EQ(OxaTiffBand(file, &last.desc), 0);
            TiffFinish(file);
            longSide.Put(first);
            // Rows 2 to 18 receive no band.
            for (uint32_t r = 2; r < kLength - 1; ++r)
                longSide.Blank(r);
            longSide.Put(last);
            CheckFile(Name(1), c, longSide);
            // An ASSERT inside a helper only returns from that helper, so the loops stop here
            // after a fatal failure.
            if (HasFatalFailure())
                return;
        }
    }
}

} // namespace
