// Gray conversion tables and the two gray conversion entries.
#include "core/entries.h"
#include "core/state.h"
#include "screen/gray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The three weights sum to 256, so one entry from each table at f(i) adds up to f(i) * 256.
constexpr uint16_t kWeights[3] = {74, 155, 27};

// Builds the three tables for one contrast and brightness; F recovers the curve by dividing the
// red table by its weight, which is exact because every entry is a multiple of it.
struct Tables {
    uint16_t t[3][256];
    Tables(int16_t contrast, int16_t brightness) { GrayTablesInit(t, contrast, brightness); }
    // The curve value f(i): every table holds f(i) times its weight.
    unsigned F(int i) const { return t[GRAY_TABLE_RED][i] / kWeights[GRAY_TABLE_RED]; }
};

// Neutral settings leave f(i) = i, so table t holds exactly i times weight t; for example, entry
// 255 of the weight-74 table is 18870.
TEST(GrayTables, NeutralSettingsGiveTheIdentityCurve) {
    Tables tables(0, 0);
    for (int i = 0; i < 256; ++i)
        for (unsigned t = 0; t < 3; ++t)
            ASSERT_EQ(tables.t[t][i], i * kWeights[t]) << "table " << t << " entry " << i;
}

// Settings on both sides of zero check that the three tables differ only by their weights, at
// every entry.
TEST(GrayTables, EveryTableHoldsTheSameCurve) {
    Tables tables(13, -27);
    for (int i = 0; i < 256; ++i)
        for (unsigned t = 0; t < 3; ++t)
            ASSERT_EQ(tables.t[t][i], tables.F(i) * kWeights[t]) << "entry " << i;
}

struct CurvePoint {
    int16_t contrast;
    int16_t brightness;
    int index;
    unsigned value;
};

// Lets gtest name a failing parameter by its settings and point instead of printing raw bytes.
void PrintTo(const CurvePoint& p, std::ostream* os) {
    *os << "contrast " << p.contrast << ", brightness " << p.brightness << ": f(" << p.index
        << ") = " << p.value;
}

class GrayCurve : public testing::TestWithParam<CurvePoint> {};

TEST_P(GrayCurve, MatchesTheDocumentedValue) {
    const CurvePoint& p = GetParam();
    EXPECT_EQ(Tables(p.contrast, p.brightness).F(p.index), p.value);
}

// Contrast 20 pulls the curve below the diagonal under the middle (64 to 48) and above it past the
// middle (192 to 208), leaving 128 in place; brightness 20 lifts 64 to 111 and 128 to 169.
INSTANTIATE_TEST_SUITE_P(Documented, GrayCurve,
                         testing::Values(CurvePoint{20, 0, 64, 48}, CurvePoint{20, 0, 128, 128},
                                         CurvePoint{20, 0, 192, 208}, CurvePoint{0, 20, 64, 111},
                                         CurvePoint{0, 20, 128, 169}));

// Negative settings take the other branches: the flattening contrast curve and the darkening
// brightness exponent. Values computed by hand from the curve's formulas.
INSTANTIATE_TEST_SUITE_P(Negative, GrayCurve,
                         testing::Values(CurvePoint{-20, 0, 64, 80}, CurvePoint{0, -20, 64, 26},
                                         CurvePoint{-20, -20, 100, 70}));

// Black and white stay fixed, with f(0) = 0 and f(255) = 255, at every corner of the ±50 settings.
TEST(GrayTables, EndsAreFixedWhateverTheSettings) {
    for (int16_t contrast : {-50, 0, 50})
        for (int16_t brightness : {-50, 0, 50}) {
            Tables tables(contrast, brightness);
            for (unsigned t = 0; t < 3; ++t) {
                EXPECT_EQ(tables.t[t][0], 0);
                EXPECT_EQ(tables.t[t][255], 255 * kWeights[t]);
            }
        }
}

// Across a 5 by 5 grid of settings no curve may fall from one entry to the next; the four checks
// after the loop tie the sign of each setting to its shape.
TEST(GrayTables, CurvesAreMonotonicAndShapedAsTheSettingsSay) {
    for (int16_t contrast : {-50, -20, 0, 20, 50})
        for (int16_t brightness : {-50, -20, 0, 20, 50}) {
            Tables tables(contrast, brightness);
            for (int i = 1; i < 256; ++i)
                ASSERT_GE(tables.F(i), tables.F(i - 1)) << contrast << "/" << brightness;
        }
    EXPECT_GT(Tables(0, 30).F(100), 100u);  // lighter
    EXPECT_LT(Tables(0, -30).F(100), 100u); // darker
    EXPECT_LT(Tables(30, 0).F(64), 64u);    // steeper around the middle
    EXPECT_GT(Tables(-30, 0).F(64), 64u);   // flatter
}

TEST(GrayTables, ValuesOutsideTheUsefulRangeStayInRange) {
    // Values just past ±50 and the int16 extremes must still keep every curve value within 0..255.
    for (int16_t value : {int16_t{-32768}, int16_t{-51}, int16_t{51}, int16_t{32767}}) {
        Tables tables(value, value);
        for (int i = 0; i < 256; ++i)
            ASSERT_LE(tables.F(i), 255u);
    }
}

// A render state with identity tables, zero-filled like the real one.
std::unique_ptr<OxaState> IdentityState() {
    auto state = std::make_unique<OxaState>();
    std::memset(state.get(), 0, sizeof *state);
    GrayTablesInit(state->grayTables, 0, 0);
    return state;
}

// With identity tables the expected ink is 255 minus the weighted sum over 256, truncated: pure
// red gives 255*74/256 = 73, so ink 182, and pure blue gives 255*27/256 = 26, so ink 229.
TEST(GrayApplyColor, WhiteBlackAndPureRed) {
    auto state = IdentityState();
    struct Case {
        uint8_t bgr[3];
        uint8_t ink;
    } cases[] = {{{255, 255, 255}, 0}, {{0, 0, 0}, 255}, {{0, 0, 255}, 182}, {{255, 0, 0}, 229}};
    for (const Case& c : cases) {
        uint8_t kind = 1;
        // A non-zero start value shows whether the conversion wrote its result.
        uint8_t gray = 0x5A;
        EXPECT_EQ(OxaGrayApplyColor(state.get(), nullptr, &kind, nullptr, c.bgr, &gray), 0);
        EXPECT_EQ(gray, c.ink);
    }
}

// A one-plane band over `pixels`.
OxaBandDesc Band(uint32_t format, int32_t width, int32_t height, uint8_t bitsPerPixel,
                 int32_t stride, uint8_t* pixels) {
    OxaBandDesc band{};
    band.uFormat = format;
    band.iWidth = width;
    band.iHeight = height;
    band.planes[0].ucBitsPerPixel = bitsPerPixel;
    band.planes[0].uPresent = 1;
    band.planes[0].iWidth = width;
    band.planes[0].iRows = height;
    band.planes[0].iStride = stride;
    band.planes[0].pData = pixels;
    return band;
}

TEST(GrayApplyImage, ReadsThreeBytesPerPixelForBgr24AndSkipsRowPadding) {
    auto state = IdentityState();
    // Two rows of two pixels: white, pure red | black, pure blue; two padding bytes per row.
    std::vector<uint8_t> src = {255, 255, 255, 0,   0, 255, 0xEE, 0xEE,
                                0,   0,   0,   255, 0, 0,   0xEE, 0xEE};
    // The source stride is 8 for 6 bytes of pixels and the destination stride 4 for 2 bytes, so
    // the 0xEE source padding must not be read as a pixel and the 0x11 destination padding must
    // stay untouched.
    OxaBandDesc in = Band(OCM_FORMAT_COLOR_BGR24, 2, 2, 24, 8, src.data());
    std::vector<uint8_t> dst(2 * 4, 0x11);
    OxaBandDesc out = Band(OCM_FORMAT_GRAY8_HI, 2, 2, 8, 4, dst.data());
    EXPECT_EQ(OxaGrayApplyImage(state.get(), 0, &in, &out), 0);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0, 182, 0x11, 0x11, 255, 229, 0x11, 0x11}));
}

TEST(GrayApplyImage, ReadsFourBytesPerPixelForOtherFormatsIgnoringTheFourth) {
    auto state = IdentityState();
    std::vector<uint8_t> src = {255, 255, 255, 0, 0, 0, 255, 255};
    // A 32-bit source is read four bytes per pixel: the second pixel's 0, 0, 255 is red and its
    // fourth byte 255 is dropped, which gives 182.
    OxaBandDesc in = Band(OCM_FORMAT_GRAY1 /* any other code */, 2, 1, 32, 8, src.data());
    std::vector<uint8_t> dst(2);
    OxaBandDesc out = Band(OCM_FORMAT_GRAY8_HI, 2, 1, 8, 2, dst.data());
    OxaGrayApplyImage(state.get(), 0, &in, &out);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0, 182}));
}

TEST(GrayApplyImage, SixteenBitDestinationGetsTheInkInBothBytes) {
    auto state = IdentityState();
    std::vector<uint8_t> src = {0, 0, 255, 0, 0, 0};
    OxaBandDesc in = Band(OCM_FORMAT_COLOR_BGR24, 2, 1, 24, 6, src.data());
    std::vector<uint16_t> dst(2);
    OxaBandDesc out =
        Band(OCM_FORMAT_GRAY8_HI, 2, 1, 16, 4, reinterpret_cast<uint8_t*>(dst.data()));
    OxaGrayApplyImage(state.get(), 0, &in, &out);
    // Each ink fills both bytes: red's 182 * 257 is 0xB6B6, and black's 255 * 257 is 0xFFFF.
    EXPECT_EQ(dst, (std::vector<uint16_t>{182 * 257, 255 * 257}));
}

TEST(GrayApplyImage, BandWithoutRowsOrColumnsConvertsNothing) {
    auto state = IdentityState();
    std::vector<uint8_t> src(12, 0);
    std::vector<uint8_t> dst(4, 0x77);
    // A zero or negative source width or height must still answer 0 and leave the destination at
    // 0x77.
    for (auto [width, height] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-3, 2}}) {
        OxaBandDesc in = Band(OCM_FORMAT_COLOR_BGR24, width, height, 24, 6, src.data());
        OxaBandDesc out = Band(OCM_FORMAT_GRAY8_HI, 2, 2, 8, 2, dst.data());
        EXPECT_EQ(OxaGrayApplyImage(state.get(), 0, &in, &out), 0);
    }
    EXPECT_EQ(dst, std::vector<uint8_t>(4, 0x77));
}

TEST(GrayDataType, FirstConversionOfASideStartsTheMaskAfresh) {
    auto state = IdentityState();
    uint8_t pixel[3] = {0, 0, 0};
    uint8_t gray = 0;
    uint8_t text = 0x02;
    // uNewSide makes the first conversion replace the stale mask with this call's kind, 0x02, and
    // clear the flag; the image call after it ORs in 0x08, giving 0x0A.
    state->uDataType = 0xF0; // left by the previous side
    state->uNewSide = 1;
    OxaGrayApplyColor(state.get(), nullptr, &text, nullptr, pixel, &gray);
    EXPECT_EQ(state->uDataType, 0x02u);
    EXPECT_EQ(state->uNewSide, 0u);
    std::vector<uint8_t> src(3), dst(1);
    OxaBandDesc in = Band(OCM_FORMAT_COLOR_BGR24, 1, 1, 24, 3, src.data());
    OxaBandDesc out = Band(OCM_FORMAT_GRAY8_HI, 1, 1, 8, 1, dst.data());
    OxaGrayApplyImage(state.get(), 0xFFFFFF08u, &in, &out); // only the low byte counts
    EXPECT_EQ(state->uDataType, 0x0Au);
}

} // namespace
