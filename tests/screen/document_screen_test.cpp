// The halftone set and the gray tables of a document, end to end through the plug-in's
// operation table with the reference host's services.
#include "host_halftone.h"
#include "job/job_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using jobtest::JobHost;

// Collects the level-1 log lines as "tag: text", so an unexpected error shows up in the failure
// message as a readable list.
std::vector<std::string> Errors(const FakeHost& host) {
    std::vector<std::string> lines;
    for (const LogLine& line : host.logs())
        if (line.level == 1)
            lines.push_back(line.tag + ": " + line.text);
    return lines;
}

// Builds a band whose first plane covers the whole band with the given depth, stride and pixels;
// the other planes stay zeroed.
OxaBandDesc Band(uint32_t format, int32_t width, int32_t height, uint8_t bitsPerPixel,
                 int32_t stride, uint8_t* pixels) {
    OxaBandDesc band{};
    band.uFormat = format;
    band.iWidth = width;
    band.iHeight = height;
    OxaBandPlane& plane = band.planes[0];
    plane.ucBitsPerPixel = bitsPerPixel;
    plane.uPresent = 1;
    plane.iWidth = width;
    plane.iRows = height;
    plane.iStride = stride;
    plane.pData = pixels;
    return band;
}

TEST(DocumentScreening, AGrayRampScreensToARisingDotDensity) {
    JobHost job;
    // No halftone is named in the configuration, yet DocBegin must still create a set, which the
    // next lines require.
    ASSERT_EQ(job.config().cHalftone[0], '\0');
    ASSERT_EQ(job.DocBegin(), 0);
    EXPECT_TRUE(Errors(job.host).empty());
    void* set = job.state()->hHalftone;
    ASSERT_NE(set, nullptr);

    // The ramp: one 16 x 16 block per gray level, white to black, in blue-green-red bytes.
    constexpr int kBlock = 16;
    // 256 blocks of 16 columns give 4096 pixels per row; block b holds 255 - b in all three
    // channels, so block 0 is white and block 255 black.
    constexpr int kWidth = 256 * kBlock;
    std::vector<uint8_t> bgr(kWidth * 3 * kBlock);
    for (int y = 0; y < kBlock; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                bgr[(y * kWidth + x) * 3 + c] = static_cast<uint8_t>(255 - x / kBlock);
    std::vector<uint8_t> ink(kWidth * kBlock);
    OxaBandDesc color = Band(OCM_FORMAT_COLOR_BGR24, kWidth, kBlock, 24, kWidth * 3, bgr.data());
    OxaBandDesc gray = Band(OCM_FORMAT_GRAY8_HI, kWidth, kBlock, 8, kWidth, ink.data());
    ASSERT_EQ(job.host.Call<OxaOpGrayApplyImage>(OXA_OP_GRAY_APPLY_IMAGE, 0u, &color, &gray), 0);

    // The screened band's layout comes from the host's services with the document's set.
    OxaBandDesc screened = Band(OCM_FORMAT_GRAY1, kWidth, kBlock, 1, 0, nullptr);
    // The band starts at row 64, so the screen is called at the position the layout reports rather
    // than at the page origin.
    screened.iY = 4 * kBlock;
    OxaBandLayout layout{};
    ASSERT_EQ(job.host.Call<OxaOpScreenBand>(OXA_OP_SCREEN_BAND, &screened, &layout), 0);
    ASSERT_EQ(layout.uFormat, OCM_FORMAT_GRAY1);
    ASSERT_EQ(layout.planes[0].ucBitsPerPixel, 1);
    int32_t stride = layout.planes[0].iStride;
    // A 1-bit row of 4096 pixels needs at least 512 bytes; the layout may pad it further.
    ASSERT_GE(stride, kWidth / 8);
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * kBlock);
    ASSERT_EQ(HostHalftoneScreen(set, layout.iX, layout.iY, ink.data(), kWidth, kWidth, kBlock,
                                 bits.data(), stride),
              0);

    int previous = -1;
    // Each block is 16 pixels (2 bytes) wide and 16 rows high, so it holds at most 256 dots, and
    // byte offset level * 2 finds it in every row. The count must rise strictly from level to
    // level, so every gray step adds at least one dot.
    for (int level = 0; level < 256; ++level) {
        int dots = 0;
        for (int y = 0; y < kBlock; ++y)
            for (int byte = 0; byte < kBlock / 8; ++byte)
                dots += __builtin_popcount(bits[y * stride + level * kBlock / 8 + byte]);
        EXPECT_GT(dots, previous) << "ink " << level;
        previous = dots;
    }
    // The black block must be fully set: all 16 * 16 = 256 dots.
    EXPECT_EQ(previous, kBlock * kBlock);

    EXPECT_EQ(job.DocEnd(), 0);
    // Ending the document gives the set back and clears the handle.
    EXPECT_EQ(job.state()->hHalftone, nullptr);
}

TEST(DocumentScreening, EveryDocumentBuildsItsGrayTablesAndBaseGrayProfile) {
    JobHost job;
    // Contrast 20 bends the curve, so the quarter gray below maps to 48 rather than 64.
    job.config().sContrast = 20;
    ASSERT_EQ(job.DocBegin(), 0);
    EXPECT_EQ(OxaCmmProfileFind(&job.state()->cmm, OXA_PROFILE_BASE_GRAY), 1);
    const uint8_t quarter[3] = {64, 64, 64};
    uint8_t kind = 2;
    uint8_t level = 0;
    ASSERT_EQ(job.host.Call<OxaOpGrayApplyColor>(OXA_OP_GRAY_APPLY_COLOR, nullptr, &kind, nullptr,
                                                 quarter, &level),
              0);
    EXPECT_EQ(level, 255 - 48); // f(64) = 48 at contrast 20
    // The first release answers 1 and drops the base gray profile; a repeated release answers 0.
    EXPECT_EQ(job.DocRelease(), 1);
    EXPECT_EQ(OxaCmmProfileFind(&job.state()->cmm, OXA_PROFILE_BASE_GRAY), 0);
    EXPECT_EQ(job.DocRelease(), 0);
}

TEST(DocumentScreening, ScreenedLayoutsAnswerWhatTheServicesAnswer) {
    JobHost job;
    // 640 pixels at one bit each pack into 640 / 8 = 80 bytes, the stride expected below.
    const int32_t geometry[5] = {640, 32, 0, 0, 0};
    OxaBandLayout layout{};
    // Before any document there is no set: the reference services refuse with -1.
    EXPECT_EQ(job.host.Call<OxaOpScreenPrepare>(OXA_OP_SCREEN_PREPARE, OCM_FORMAT_GRAY1, geometry,
                                                &layout),
              -1);
    ASSERT_EQ(job.DocBegin(), 0);
    EXPECT_EQ(job.host.Call<OxaOpScreenPrepare>(OXA_OP_SCREEN_PREPARE, OCM_FORMAT_GRAY1, geometry,
                                                &layout),
              0);
    EXPECT_EQ(layout.planes[0].iWidth, 640);
    EXPECT_EQ(layout.planes[0].iStride, 80);
    EXPECT_EQ(layout.planes[0].ucFlags, OXA_PLANE_SCREENED_FORMAT);
}

} // namespace
