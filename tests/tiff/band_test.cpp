// Band writers at their edges: codes a writer does not know, bands of another format, empty,
// overlapping and misplaced bands, missing planes and the 16-bit gray stride.
#include "tiff/tiff_band.h"
#include "tiff/tiff_dump.h"

#include "dump_support.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

namespace {

using tifftest::LogCapture;

constexpr uint32_t kGray1 = 0x6000;
constexpr uint32_t kGray8 = 0x1000;

// Each test opens one file through Open, and the dump's log lines are captured while the fixture
// lives.
class TiffBands : public ::testing::Test {
  protected:
    // TearDown runs even after a failed ASSERT has returned early from the test body, so the dump
    // is released in every case.
    void TearDown() override { OxaTiffDeinitialize(&dump_); }

    // Initializes the dump without compression, with a file pattern inside the scratch folder,
    // then creates a page of width × length pixels at origin 0,0 and 300 dpi, 16×6 by default,
    // whose format has only plane 0 flagged. Tests assert the result is not null before using it.
    TiffFile* Open(uint32_t code, uint32_t width = 16, uint32_t length = 6) {
        OxaTiffOptions options{};
        options.iCompression = 0;
        std::string pattern = dir_.path() + "/f%d.%d.%d.tif";
        EXPECT_EQ(OxaTiffInitialize(&dump_, pattern.c_str(), &options, nullptr), 0);
        OxaFormatDesc format{};
        format.uFormat = code;
        format.planes[0].uFlags = 1;
        const int32_t origin[2] = {0, 0};
        const int32_t dpi[2] = {300, 300};
        const uint32_t size[2] = {width, length};
        return TiffCreate(&dump_, origin, dpi, size, &format, nullptr, 0, 0, 0);
    }

    // Finishes the file and answers its rows.
    std::vector<std::vector<uint8_t>> Finish(TiffFile* file) {
        // The name is copied before TiffFinish, so the read-back below does not use the file
        // object once it is finished.
        std::string name = file->cName;
        TiffFinish(file);
        std::vector<std::vector<uint8_t>> rows;
        TIFF* tif = TIFFOpen(name.c_str(), "r");
        // If libtiff cannot open the file, the empty list makes the tests' row-count assertions
        // fail instead of indexing missing rows.
        if (tif == nullptr)
            return rows;
        uint32_t length = 0;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
        for (uint32_t r = 0; r < length; ++r) {
            // For an 8-bit gray page 16 pixels wide, the scanline is 16 bytes, the same size as
            // kBlank8.
            std::vector<uint8_t> row(TIFFScanlineSize(tif));
            TIFFReadScanline(tif, row.data(), r, 0);
            rows.push_back(row);
        }
        TIFFClose(tif);
        return rows;
    }

    tifftest::ScratchDir dir_;
    LogCapture log_;
    OxaTiff dump_{};
};

// Only plane 0 is filled in; the others stay zeroed. pData points into `pixels`, so that vector
// must outlive every use of the band.
OxaBandDesc Band(uint32_t code, int32_t x, int32_t y, int32_t width, int32_t height,
                 std::vector<uint8_t>& pixels, int32_t stride) {
    OxaBandDesc band{};
    band.uFormat = code;
    band.iX = x;
    band.iY = y;
    band.iWidth = width;
    band.iHeight = height;
    band.planes[0].pData = pixels.data();
    band.planes[0].iStride = stride;
    band.planes[0].uPresent = 1;
    return band;
}

// What the tests expect to read back on a 16-pixel 8-bit row that no band wrote.
const std::vector<uint8_t> kBlank8(16, 0x80);

// A gray band starting at row 2 is given to each writer that identifies planes. The writer first
// pads rows 0 and 1, so iNextRow is 2. It then fails with -1 and logs at level 1 under its own
// name.
TEST_F(TiffBands, PlaneIdentifyingWritersRejectOtherCodesAfterPadding) {
    using Writer = int32_t (*)(TiffFile*, const OxaBandDesc*);
    struct Case {
        Writer writer;
        const char* tag;
        const char* message;
    };
    const Case cases[] = {
        {OxaTiffBandRGB24K1Like, "OxaTiffBandRGB24K1Like", "Could not identify RGB/K planes"},
        {OxaTiffBandCMYK32pHiLike, "OxaTiffBandCMYK32pHiLike", "Could not identify C/M/Y/K planes"},
        {OxaTiffBandCMYK4Like, "OxaTiffBandCMYK4Like", "Could not identify C/M/Y/K planes"},
    };
    for (const Case& c : cases) {
        log_.Clear();
        // A fresh file for each case, finished at the end of the loop body.
        TiffFile* file = Open(kGray8);
        ASSERT_NE(file, nullptr);
        std::vector<uint8_t> pixels(64, 0x11);
        OxaBandDesc band = Band(kGray8, 0, 2, 16, 2, pixels, 16);
        EXPECT_EQ(c.writer(file, &band), -1);
        EXPECT_EQ(file->iNextRow, 2);
        EXPECT_TRUE(log_.Has(1, c.tag, c.message));
        TiffFinish(file);
    }
}

// Code 0x3 is turned away with -10, without padding and without a log line. The gray band at row 4
// afterwards is still written, with rows 0 to 3 padded blank.
TEST_F(TiffBands, ACodeWithoutAWriterWritesNothing) {
    TiffFile* file = Open(kGray8);
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> pixels(64, 0x11);
    OxaBandDesc band = Band(0x3, 0, 3, 16, 1, pixels, 64);
    EXPECT_EQ(OxaTiffBand(file, &band), -10);
    EXPECT_EQ(file->iNextRow, 0);
    EXPECT_TRUE(LogCapture::lines().empty());
    OxaBandDesc next = Band(kGray8, 0, 4, 16, 1, pixels, 16);
    EXPECT_EQ(OxaTiffBand(file, &next), 0);
    auto rows = Finish(file);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3], kBlank8);
    EXPECT_EQ(rows[4], std::vector<uint8_t>(16, 0x11));
}

TEST_F(TiffBands, ABandOfAnotherFormatIsRefused) {
    TiffFile* file = Open(kGray1);
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> pixels(64 * 4, 0x11);
    // The format check comes before any padding, so iNextRow stays 0.
    OxaBandDesc band = Band(0x40, 0, 0, 16, 4, pixels, 64); // CMYK32 rows on a 1-bit file
    EXPECT_EQ(OxaTiffBand(file, &band), -10);
    EXPECT_EQ(file->iNextRow, 0);
    EXPECT_TRUE(log_.Has(1, "OxaTiffBand", "Bad band format: 0x40"));
    TiffFinish(file);
}

// A band of height 0 at row 1 only pads row 0. Bands covering rows 1–2 and then row 3 meet with no
// blank row between them, and Finish pads rows 4 and 5.
TEST_F(TiffBands, AnEmptyBandOnlyPadsAndTouchingBandsLeaveNoGap) {
    TiffFile* file = Open(kGray8);
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> a(32, 0x21), b(16, 0x42);
    OxaBandDesc empty = Band(kGray8, 0, 1, 16, 0, a, 16);
    EXPECT_EQ(OxaTiffBand(file, &empty), 0);
    EXPECT_EQ(file->iNextRow, 1);
    OxaBandDesc first = Band(kGray8, 0, 1, 16, 2, a, 16);
    OxaBandDesc second = Band(kGray8, 0, 3, 16, 1, b, 16);
    EXPECT_EQ(OxaTiffBand(file, &first), 0);
    EXPECT_EQ(OxaTiffBand(file, &second), 0);
    auto rows = Finish(file);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], kBlank8);
    EXPECT_EQ(rows[1], std::vector<uint8_t>(16, 0x21));
    EXPECT_EQ(rows[2], std::vector<uint8_t>(16, 0x21));
    EXPECT_EQ(rows[3], std::vector<uint8_t>(16, 0x42));
    EXPECT_EQ(rows[4], kBlank8);
}

TEST_F(TiffBands, RowsAlreadyWrittenAreSkippedInAnOverlappingBand) {
    TiffFile* file = Open(kGray8);
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> a(48, 0x21), b(48);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(0x50 + i / 16);
    OxaBandDesc first = Band(kGray8, 0, 0, 16, 3, a, 16);
    // This band covers rows 1 to 3. Rows 1 and 2 are already written, so only its third row (0x52)
    // lands, on row 3.
    OxaBandDesc overlapping = Band(kGray8, 0, 1, 16, 3, b, 16);
    EXPECT_EQ(OxaTiffBand(file, &first), 0);
    EXPECT_EQ(OxaTiffBand(file, &overlapping), 0);
    EXPECT_EQ(file->iNextRow, 4);
    auto rows = Finish(file);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[2], std::vector<uint8_t>(16, 0x21));
    EXPECT_EQ(rows[3], std::vector<uint8_t>(16, 0x52)); // the overlapping band's last row
}

TEST_F(TiffBands, ANarrowBandRunningPastTheEdgeIsClipped) {
    TiffFile* file = Open(kGray8);
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> pixels(10, 0x33); // exactly one row: nothing beyond is read
    // Pixels 12 to 21 on a 16-pixel page: only 12 to 15 are written. The buffer holds just 10
    // bytes, so any read past the band would go outside it.
    OxaBandDesc band = Band(kGray8, 12, 0, 10, 1, pixels, 10);
    EXPECT_EQ(OxaTiffBand(file, &band), 0);
    std::vector<uint8_t> far(4, 0x44);
    // A band lying wholly right of the page is accepted with 0 and writes nothing, so row 1 stays
    // blank.
    OxaBandDesc outside = Band(kGray8, 40, 1, 4, 1, far, 4);
    EXPECT_EQ(OxaTiffBand(file, &outside), 0);
    auto rows = Finish(file);
    std::vector<uint8_t> expected = kBlank8;
    std::fill(expected.begin() + 12, expected.end(), 0x33);
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(rows[1], kBlank8);
}

TEST_F(TiffBands, ABandLeftOfThePageOrWithoutItsPlanesIsRefused) {
    TiffFile* file = Open(0x42); // CMYK16: four planes
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> pixels(8, 0xFF);
    OxaBandDesc left = Band(0x42, -3, 0, 8, 1, pixels, 8);
    // Planes 1 to 3 copy plane 0, so the only thing wrong with the first band is x = -3.
    for (unsigned j = 1; j < 4; ++j)
        left.planes[j] = left.planes[0];
    EXPECT_EQ(OxaTiffBand(file, &left), -4);
    EXPECT_TRUE(log_.Has(1, "OxaTiffBand", "Band outside the image; x: -3, w: 8"));
    OxaBandDesc missing = left;
    missing.iX = 0;
    missing.planes[2].pData = nullptr;
    // With x corrected, the null plane 2 alone causes the refusal. Neither refusal pads, so
    // iNextRow stays 0.
    EXPECT_EQ(OxaTiffBand(file, &missing), -4);
    EXPECT_TRUE(log_.Has(1, "OxaTiffBand", "Band plane missing; plane: 2"));
    EXPECT_EQ(file->iNextRow, 0);
    TiffFinish(file);
}

TEST_F(TiffBands, SixteenBitGrayAdvancesByTheStrideRoundedDownToEven) {
    TiffFile* file = Open(0x7000, 4, 2);
    ASSERT_NE(file, nullptr);
    // Stride 9: the second row is read from byte 8.
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    // Each row is 4 pixels × 2 bytes = 8 bytes, and stride 9 is rounded down to 8. The 17 bytes
    // are enough for either stride, so the check on row 1 tells them apart.
    OxaBandDesc band = Band(0x7000, 0, 0, 4, 2, pixels, 9);
    EXPECT_EQ(OxaTiffBand(file, &band), 0);
    auto rows = Finish(file);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], std::vector<uint8_t>({9, 10, 11, 12, 13, 14, 15, 16}));
}

} // namespace
