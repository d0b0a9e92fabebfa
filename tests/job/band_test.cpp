// Bands through the operation table: the format check, the dot count with its pad bits, the
// capability and device queries, and the layouts of the unscreened formats.
#include "core/dot_count.h"
#include "job_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace jobtest;

namespace {

// Builds a one-plane GRAY1 band at the origin (iX and iY stay zero), giving the same width to the
// band and to its plane.
OxaBandDesc Gray1Band(uint8_t* pixels, int32_t width, int32_t rows, int32_t stride,
                      uint32_t present = 1) {
    OxaBandDesc band{};
    band.uFormat = OCM_FORMAT_GRAY1;
    band.iWidth = width;
    band.iHeight = rows;
    OxaBandPlane& plane = band.planes[0];
    plane.ucBitsPerPixel = 1;
    plane.uPresent = present;
    plane.iWidth = width;
    plane.iRows = rows;
    plane.iStride = stride;
    plane.pData = pixels;
    return band;
}

// A job with one open side on which bands can be printed.
class SideJob {
  public:
    // Opens the document, then a letter sheet, then its side, so that each test's bands arrive in
    // a side that is already open.
    SideJob() {
        job.DocBegin();
        job.SheetBegin(LetterSheet());
        job.SideBegin(kLetterSide);
    }
    // Ends the side and answers its DOTCOUNT line.
    std::string EndSide() {
        job.SideEnd();
        // The DOTCOUNT line is taken to be the one just before the last PAGESTATUS=END line. When
        // there is no such line, the result is an empty string, which fails the comparison.
        auto sides = Find(job.Lines(), "@PJL SET PAGESTATUS=END");
        if (sides.empty())
            return {};
        return job.Lines()[sides.back() - 1];
    }
    JobHost job;
};

std::string DotLine(long long dots) {
    return "@PJL SET DOTCOUNT=" + std::to_string(dots);
}

// The bytes expected after the call have their pad bits past the width cleared.
struct DotCase {
    const char* name;
    int32_t width;
    int32_t rows;
    int32_t stride;
    uint32_t present;
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    int dots;
};

// TenPixels: a 10-pixel row spans 2 bytes, so the second byte's low six bits are pad, 0xFF becomes
// 0xC0, and 8 + 2 = 10 dots are counted. TenPixelsTwoRows adds 0xF0's 4 dots, while 0x3F lies
// wholly in the pad, giving 14. OnePixel keeps only each row's top bit. StridePadding's 70 pixels
// fill 9 bytes and the ninth keeps 6 bits as 0xFC. An absent plane, zero or negative width, or
// zero rows leaves the bytes alone and counts nothing.
const DotCase kDotCases[] = {
    {"TenPixels", 10, 1, 2, 1, {0xFF, 0xFF}, {0xFF, 0xC0}, 10},
    {"TenPixelsTwoRows", 10, 2, 2, 1, {0xFF, 0xFF, 0xF0, 0x3F}, {0xFF, 0xC0, 0xF0, 0x00}, 14},
    {"EightPixelsUnchanged", 8, 2, 1, 1, {0xA5, 0xFF}, {0xA5, 0xFF}, 12},
    {"ThreePixels", 3, 1, 1, 1, {0xFF}, {0xE0}, 3},
    {"OnePixel", 1, 2, 1, 1, {0x81, 0x7F}, {0x80, 0x00}, 1},
    // Bytes of the stride beyond the row are neither counted nor touched.
    {"StridePadding",
     70,
     1,
     12,
     1,
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF},
     70},
    {"NotPresent", 10, 1, 2, 0, {0xFF, 0xFF}, {0xFF, 0xFF}, 0},
    {"NoWidth", 0, 1, 2, 1, {0xFF, 0xFF}, {0xFF, 0xFF}, 0},
    {"NegativeWidth", -3, 1, 2, 1, {0xFF, 0xFF}, {0xFF, 0xFF}, 0},
    {"NoRows", 10, 0, 2, 1, {0xFF, 0xFF}, {0xFF, 0xFF}, 0},
};

class DotCounting : public ::testing::TestWithParam<DotCase> {};

// Each case gets a fresh side, so the DOTCOUNT holds only this band's dots. The band call rewrites
// pad bits in place, which the byte comparison catches.
TEST_P(DotCounting, CountsSetPixelsAndClearsPadBits) {
    const DotCase& c = GetParam();
    SideJob side;
    std::vector<uint8_t> pixels = c.before;
    EXPECT_EQ(side.job.Band(Gray1Band(pixels.data(), c.width, c.rows, c.stride, c.present)), 0);
    EXPECT_EQ(pixels, c.after);
    EXPECT_EQ(side.EndSide(), DotLine(c.dots));
}

INSTANTIATE_TEST_SUITE_P(Cases, DotCounting, ::testing::ValuesIn(kDotCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DotCounting, RowsStoredBottomUp) {
    SideJob side;
    std::vector<uint8_t> pixels = {0x0F, 0xFF, 0xFF, 0xFF};
    // First row at the end, the next one stride bytes before it.
    EXPECT_EQ(side.job.Band(Gray1Band(pixels.data() + 2, 12, 2, -2)), 0);
    // The first row (bytes 2 and 3) becomes 0xFF 0xF0 for 12 dots, and the second (bytes 0 and 1)
    // becomes 0x0F 0xF0 for 4 + 4, giving 20. A negative stride is walked backwards, not refused.
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0x0F, 0xF0, 0xFF, 0xF0}));
    EXPECT_EQ(side.EndSide(), DotLine(4 + 4 + 8 + 4));
}

TEST(DotCounting, AgreesWithABitByBitCountForManyWidths) {
    // A fixed seed keeps the bytes, and so any failure, the same from run to run.
    std::mt19937 random(42);
    for (int32_t width : {1, 7, 9, 63, 64, 65, 127, 128, 200, 1001, 4961}) {
        const int32_t rows = 5;
        // The three spare bytes per row check that bytes past the row stay untouched at every
        // width.
        const int32_t stride = (width + 7) / 8 + 3;
        std::vector<uint8_t> pixels(static_cast<size_t>(stride * rows));
        for (uint8_t& b : pixels)
            b = static_cast<uint8_t>(random());
        std::vector<uint8_t> expected = pixels;
        long long dots = 0;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t x = 0; x < width + 7 - (width + 7) % 8; ++x) {
                uint8_t& byte = expected[static_cast<size_t>(r * stride + x / 8)];
                uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
                if (x >= width)
                    byte &= static_cast<uint8_t>(~bit);
                else if (byte & bit)
                    ++dots;
            }
        SideJob side;
        EXPECT_EQ(side.job.Band(Gray1Band(pixels.data(), width, rows, stride)), 0);
        EXPECT_EQ(pixels, expected) << width;
        EXPECT_EQ(side.EndSide(), DotLine(dots)) << width;
    }
}

TEST(DotCounting, AddsUpOverBandsAndStartsAgainAtEachSide) {
    SideJob side;
    std::vector<uint8_t> first = {0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> second = {0x01};
    // Three 0xFF bytes give 24 dots and 0x01 gives 1, and both bands add into the side's single
    // count.
    side.job.Band(Gray1Band(first.data(), 24, 1, 3));
    side.job.Band(Gray1Band(second.data(), 8, 1, 1));
    EXPECT_EQ(side.EndSide(), DotLine(25));
    // A new side starts again from zero even when no band is printed on it.
    side.job.SideBegin(kLetterSide);
    EXPECT_EQ(side.EndSide(), DotLine(0));
}

TEST(DotCounting, CountsOf2To31OrMoreArePrintedNegative) {
    SideJob side;
    // 256 rows of 2^23 set pixels, all read from the same row: 2^31 dots.
    std::vector<uint8_t> row(size_t{1} << 20, 0xFF);
    // A zero stride makes every row read the same 2^20 bytes, so 256 rows of 2^23 pixels need only
    // one megabyte.
    EXPECT_EQ(side.job.Band(Gray1Band(row.data(), 1 << 23, 256, 0)), 0);
    std::vector<uint8_t> five = {0xF8};
    EXPECT_EQ(side.job.Band(Gray1Band(five.data(), 8, 1, 1)), 0);
    // 2^31 + 5 dots held in 32 bits read back as -2^31 + 5, so the line shows the count wrapped to
    // a signed value.
    EXPECT_EQ(side.EndSide(), DotLine(-2147483648LL + 5));
}

TEST(DotCounting, PlaneCounterAnswersMoreThan32Bits) {
    std::vector<uint8_t> row(size_t{1} << 20, 0xFF);
    OxaBandDesc band = Gray1Band(row.data(), 1 << 23, 1024, 0);
    // 1024 rows of 2^23 set pixels make 2^33 dots, which the plane counter returns without
    // wrapping.
    EXPECT_EQ(DotCountPlane(&band.planes[0]), uint64_t{1} << 33);
}

TEST(BandFormat, ABandOfAnotherFormatIsRejectedUntouched) {
    SideJob side;
    std::vector<uint8_t> pixels = {0xFF, 0xFF};
    OxaBandDesc band = Gray1Band(pixels.data(), 10, 1, 2);
    band.uFormat = OCM_FORMAT_COLOR_RGB24;
    // -10 is the mismatch result. The pixels keep their pad bits and the side counts no dots.
    EXPECT_EQ(side.job.Band(band), -10);
    EXPECT_TRUE(side.job.host.HasLog("OxaBand", "Bad band format: 0x2"));
    EXPECT_EQ(side.job.host.logs().back().level, 1);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(side.EndSide(), DotLine(0));
}

TEST(BandFormat, BeforeAnyDocumentNoGray1BandIsAccepted) {
    JobHost job;
    std::vector<uint8_t> pixels = {0xFF};
    // Before DocBegin the document's format is not GRAY1, so even a GRAY1 band mismatches, and the
    // log names the band's format.
    EXPECT_EQ(job.Band(Gray1Band(pixels.data(), 8, 1, 1)), -10);
    EXPECT_TRUE(job.host.HasLog("OxaBand", "Bad band format: 0x6000"));
    EXPECT_EQ(job.state()->uDotCount, 0u);
    // A null band gets -4, a different result from a format mismatch.
    EXPECT_EQ(job.host.Call<OxaOpBand>(OXA_OP_BAND, nullptr), -4);
}

// On entry size is the output room; the plug-in rewrites it with the size it needs.
int32_t Query(JobHost& job, int32_t type, uint32_t inSize, const void* in, uint32_t* size,
              void* out) {
    return job.host.Call<OxaOpQueryInfo>(OXA_OP_QUERY_INFO, type, inSize, in, size, out);
}

TEST(QueryInfo, CapabilitiesNeedFourBytes) {
    JobHost job;
    uint32_t caps = 0xAAAAAAAA;
    uint32_t size = 3;
    // With only 3 bytes the call gives -5, reports the needed 4 and leaves caps untouched, so the
    // caller can ask again.
    EXPECT_EQ(Query(job, 1, 0, nullptr, &size, &caps), -5);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(caps, 0xAAAAAAAAu);
    EXPECT_EQ(Query(job, 1, 0, nullptr, &size, &caps), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(caps, 0x100002u);
    // The answer follows the configuration's ulCaps, and a larger size is cut back to 4.
    job.config().ulCaps = 0x12345678;
    size = 64;
    EXPECT_EQ(Query(job, 1, 0, nullptr, &size, &caps), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(caps, 0x12345678u);
}

TEST(QueryInfo, UnknownTypesWriteNothing) {
    JobHost job;
    for (int32_t type : {0, 2, 3, 4, 6, -1}) {
        uint8_t out[400];
        std::memset(out, 0xAA, sizeof out);
        uint32_t size = sizeof out;
        // An unknown type gives -2 and changes neither size nor any byte of the 0xAA-filled
        // buffer.
        EXPECT_EQ(Query(job, type, sizeof out, out, &size, out), -2) << type;
        EXPECT_EQ(size, sizeof out);
        EXPECT_EQ(out[0], 0xAA);
    }
}

struct DeviceQuery {
    uint8_t in[104];
    OxaDeviceInfo out;
};

TEST(QueryInfo, DeviceInformationSizeChecks) {
    JobHost job;
    DeviceQuery q;
    std::memset(&q, 0xAA, sizeof q);
    struct {
        uint32_t size;
        uint32_t inSize;
        int32_t result;
    } cases[] = {{0, 104, -5}, {367, 104, -5}, {367, 0, -5}, {368, 103, -4}, {400, 0, -4}};
    for (const auto& c : cases) {
        uint32_t size = c.size;
        EXPECT_EQ(Query(job, 5, c.inSize, q.in, &size, &q.out), c.result) << c.size;
        EXPECT_EQ(size, 368u);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&q.out)[0], 0xAA);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&q.out)[367], 0xAA);
    }
}

TEST(QueryInfo, DeviceInformationWithoutDeviceProfile) {
    JobHost job;
    job.DocBegin();
    // 0x1FF shows that only the low byte reaches the one-byte field.
    job.config().uFeedEdge = 0x1FF;
    job.config().ucDuplexMode = 3;
    job.config().szDpi = {1200, 600};
    DeviceQuery q;
    std::memset(&q, 0xAA, sizeof q);
    // Input bytes 4 and 5 come back as usFromInput, low byte first: 0xEF and 0xBE give 0xBEEF.
    q.in[4] = 0xEF;
    q.in[5] = 0xBE;
    // A flag already set in the output is kept: 0x10 comes back as 0x14.
    q.out.uFlags = 0x10;
    uint32_t size = 400;
    EXPECT_EQ(Query(job, 5, 104, q.in, &size, &q.out), 0);
    EXPECT_EQ(size, 368u);
    EXPECT_EQ(q.out.ucFeedEdge, 0xFF);
    EXPECT_EQ(q.out.ucDuplexMode, 3);
    EXPECT_EQ(q.out.usFromInput, 0xBEEF);
    EXPECT_EQ(q.out.uFlags, 0x14u);
    EXPECT_EQ(q.out.iDpiX, 1200);
    EXPECT_EQ(q.out.iDpiY, 600);
    EXPECT_EQ(std::memcmp(&q.out.format, &job.state()->format, sizeof q.out.format), 0);
    EXPECT_EQ(q.out.format.uFormat, OCM_FORMAT_GRAY1);
    // The slot for a device profile's format is not written.
    const auto* unused = reinterpret_cast<const uint8_t*>(&q.out.formatWithDeviceProfile);
    for (size_t i = 0; i < sizeof(OxaFormatDesc); ++i)
        ASSERT_EQ(unused[i], 0xAA) << i;
}

TEST(ScreenPrepare, UnscreenedFormatsGetOnePlaneWithTheHostsGeometry) {
    JobHost job;
    const int32_t geometry[5] = {640, 32, 1920, 0x11223344, 0x55667788};
    for (uint32_t format : {OCM_FORMAT_GRAY8_HI, OCM_FORMAT_COLOR_RGB24}) {
        OxaBandLayout layout;
        // The 0xCD fill, compared against a zeroed expectation, shows that every byte not set
        // below is written as zero.
        std::memset(&layout, 0xCD, sizeof layout);
        EXPECT_EQ(
            job.host.Call<OxaOpScreenPrepare>(OXA_OP_SCREEN_PREPARE, format, geometry, &layout), 0);
        OxaBandLayout expected;
        std::memset(&expected, 0, sizeof expected);
        expected.uFormat = format;
        expected.uPlanes = 1;
        expected.planes[0].ucBitsPerPixel = format == OCM_FORMAT_GRAY8_HI ? 8 : 24;
        expected.planes[0].ucFlags = OXA_PLANE_SCREENED_FORMAT;
        expected.planes[0].uPresent = 1;
        // The host's five geometry values land from the plane's byte 16 on; the first three are
        // width, rows and stride.
        std::memcpy(reinterpret_cast<uint8_t*>(&expected.planes[0]) + 16, geometry,
                    sizeof geometry);
        EXPECT_EQ(std::memcmp(&layout, &expected, sizeof layout), 0) << format;
        EXPECT_EQ(layout.planes[0].iWidth, 640);
        EXPECT_EQ(layout.planes[0].iRows, 32);
        EXPECT_EQ(layout.planes[0].iStride, 1920);
    }
}

TEST(ScreenPrepare, OtherUnscreenedFormatsLeaveTheLayout) {
    JobHost job;
    const int32_t geometry[5] = {1, 2, 3, 4, 5};
    // These formats still return 0, yet the layout keeps its fill at both ends.
    for (uint32_t format : {0x1u, 0x0u, 0x3000u, 0x2000u}) {
        OxaBandLayout layout;
        std::memset(&layout, 0xCD, sizeof layout);
        EXPECT_EQ(
            job.host.Call<OxaOpScreenPrepare>(OXA_OP_SCREEN_PREPARE, format, geometry, &layout), 0);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&layout)[0], 0xCD);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&layout)[sizeof layout - 1], 0xCD);
    }
}

TEST(ScreenBand, UnscreenedBandsAreCopiedIntoTheLayout) {
    JobHost job;
    uint8_t pixels[12] = {};
    for (uint32_t format : {OCM_FORMAT_GRAY8_HI, OCM_FORMAT_COLOR_RGB24}) {
        OxaBandDesc band;
        std::memset(&band, 0x5A, sizeof band);
        band.uFormat = format;
        band.iX = 7;
        band.iY = 9;
        band.planes[0].ucFlags = 0x40;
        band.planes[0].uPresent = 0;
        band.planes[0].pData = pixels;
        OxaBandLayout layout;
        std::memset(&layout, 0xCD, sizeof layout);
        EXPECT_EQ(job.host.Call<OxaOpScreenBand>(OXA_OP_SCREEN_BAND, &band, &layout), 0);
        OxaBandLayout expected;
        std::memset(&expected, 0, sizeof expected);
        expected.uFormat = format;
        expected.iX = 7;
        expected.iY = 9;
        expected.uPlanes = 1;
        expected.planes[0] = band.planes[0];
        // The plane is copied as it is, except that 0x02 joins its flags (0x40 gives 0x42) and it
        // is marked present.
        expected.planes[0].ucFlags = 0x42;
        expected.planes[0].uPresent = 1;
        EXPECT_EQ(std::memcmp(&layout, &expected, sizeof layout), 0) << format;
    }
}

TEST(ScreenBand, OtherFormatsAreRejectedWithTheLayoutUntouched) {
    JobHost job;
    for (uint32_t format : {0x1u, 0x0u, 0x3000u}) {
        OxaBandDesc band{};
        band.uFormat = format;
        OxaBandLayout layout;
        std::memset(&layout, 0xCD, sizeof layout);
        // Unlike ScreenPrepare, these formats fail with -4, and the layout is left untouched.
        EXPECT_EQ(job.host.Call<OxaOpScreenBand>(OXA_OP_SCREEN_BAND, &band, &layout), -4);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&layout)[0], 0xCD);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&layout)[sizeof layout - 1], 0xCD);
    }
}

} // namespace
