// The reference host's halftone services and the library's default halftone resource.
#include "hft_file.h"
#include "host_halftone.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The same one-plane gray format as the halftone set-up fixture, so the host sees the request the
// plug-in would make.
OxaFormatDesc Gray1() {
    OxaFormatDesc format{};
    format.uFormat = OCM_FORMAT_GRAY1;
    format.uWord3 = 8;
    format.uPlanes = 1;
    format.planes[0] = {0, 2, 1, 0, 0};
    return format;
}

// The location points into the caller's vector without copying it, so the vector must outlive the
// load.
QuelDataLoc MemoryLoc(const std::vector<uint8_t>& bytes) {
    QuelDataLoc loc{};
    loc.uKind = QUEL_DATALOC_MEMORY;
    loc.pData = bytes.data();
    loc.cbSize = static_cast<uint32_t>(bytes.size());
    return loc;
}

// The built-in resource as the plug-in asks for it, but without a resource folder.
QuelDataLoc DefaultLoc() {
    QuelDataLoc loc{};
    loc.uKind = QUEL_DATALOC_RESOURCE_NAME;
    loc.pData = PlatformModuleHandle();
    loc.pSection = "Halftones";
    loc.pName = "VardelS.600x600.hft";
    return loc;
}

// Lets std::unique_ptr free sets through the host, so a failing assertion does not leak them.
struct SetDeleter {
    void operator()(void* set) const { HostHalftoneFree(set); }
};
using Set = std::unique_ptr<void, SetDeleter>;

// The set is answered whatever the load status was, so tests of failing loads still get it freed.
// No work area is passed.
Set Loaded(const QuelDataLoc& loc, int32_t* result = nullptr) {
    Set set(HostHalftoneCreate());
    OxaFormatDesc format = Gray1();
    int32_t status = HostHalftoneLoad(set.get(), &loc, &format, 1, nullptr);
    if (result != nullptr)
        *result = status;
    return set;
}

// Screens one row of `width` pixels of ink value v; answers the count of dots.
int Dots(const void* set, uint8_t v, int width, int y) {
    std::vector<uint8_t> ink(width, v);
    std::vector<uint8_t> bits((width + 7) / 8);
    HostHalftoneScreen(set, 0, y, ink.data(), width, width, 1, bits.data(), 0);
    int dots = 0;
    for (uint8_t byte : bits)
        dots += __builtin_popcount(byte);
    return dots;
}

// The resource must be exactly a 10-byte header plus 16 times 16 thresholds. Rebuilding it with
// HftBytes from its own thresholds checks the header. Because 256 cells hold each value 1 to 255
// at least once and never 0, exactly one value appears twice.
TEST(DefaultHalftone, IsA16By16TileWith255Levels) {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(PlatformFindResource(PlatformModuleHandle(), "Halftones", "VardelS.600x600.hft", 0,
                                   &bytes, &size),
              0u);
    ASSERT_EQ(size, 10u + 256u);
    std::vector<uint8_t> file(bytes, bytes + size);
    EXPECT_EQ(file, HftBytes(16, 16, std::vector<uint8_t>(file.begin() + 10, file.end())));
    std::vector<int> seen(256, 0);
    for (size_t i = 10; i < size; ++i)
        ++seen[file[i]];
    EXPECT_EQ(seen[0], 0);
    for (int t = 1; t < 256; ++t)
        EXPECT_GE(seen[t], 1) << "threshold " << t;
}

// Adding 16 rows of 16 pixels covers the whole tile. Coverage must rise with every ink step and
// stay within one dot of v * 256 / 255: for v = 128 that is 32768 / 255, which is 128, and for v =
// 255 it is all 256 pixels.
TEST(DefaultHalftone, CoverageFollowsTheInkValue) {
    int32_t result = -1;
    Set set = Loaded(DefaultLoc(), &result);
    ASSERT_EQ(result, 0);
    int previous = -1;
    for (int v = 0; v < 256; ++v) {
        int dots = 0;
        for (int y = 0; y < 16; ++y)
            dots += Dots(set.get(), static_cast<uint8_t>(v), 16, y);
        EXPECT_GT(dots, previous) << "ink " << v;
        EXPECT_NEAR(dots, v * 256 / 255, 1) << "ink " << v;
        previous = dots;
    }
}

// 32 by 32 pixels are screened at a stride of 4 bytes and then flood-filled with four-neighbour
// connectivity.
TEST(DefaultHalftone, QuarterToneGrowsOneClusterPerDot) {
    Set set = Loaded(DefaultLoc());
    // At a quarter of the full ink every dot is 8 pixels; clustered dots touch no other dot, so
    // the printed pixels of one 16 x 16 tile fall into exactly 8 connected groups.
    std::vector<uint8_t> ink(32 * 32, 64);
    std::vector<uint8_t> bits(4 * 32);
    ASSERT_EQ(HostHalftoneScreen(set.get(), 0, 0, ink.data(), 32, 32, 32, bits.data(), 4), 0);
    auto on = [&](int x, int y) {
        // Coordinates wrap around, because the 16-pixel screen repeats evenly over 32 pixels. A
        // cluster cut by the area's edge is therefore joined and counted once.
        x = (x + 32) % 32;
        y = (y + 32) % 32;
        // Pixels are packed most significant bit first: x = 9 is bit 6 of byte 1 in its row.
        return (bits[y * 4 + x / 8] >> (7 - x % 8)) & 1;
    };
    std::vector<int> group(32 * 32, -1);
    int groups = 0;
    for (int start = 0; start < 32 * 32; ++start) {
        if (!on(start % 32, start / 32) || group[start] >= 0)
            continue;
        std::vector<int> stack = {start};
        group[start] = groups;
        while (!stack.empty()) {
            int p = stack.back();
            stack.pop_back();
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                int x = (p % 32 + dx + 32) % 32;
                int y = (p / 32 + dy + 32) % 32;
                if (on(x, y) && group[y * 32 + x] < 0) {
                    group[y * 32 + x] = groups;
                    stack.push_back(y * 32 + x);
                }
            }
        }
        ++groups;
    }
    EXPECT_EQ(groups, 4 * 8); // a 32 x 32 area holds four tiles
}

// For a 2 by 1 tile with thresholds 10 and 200, ink 9 prints nothing, ink 10 prints one pixel and
// ink 200 prints both. Memory and file loads must screen alike.
TEST(HostHalftoneLoad, AcceptsFileAndMemory) {
    std::vector<uint8_t> hft = HftBytes(2, 1, {10, 200});
    int32_t result = -1;
    Set fromMemory = Loaded(MemoryLoc(hft), &result);
    EXPECT_EQ(result, 0);
    QuelDataLoc file{};
    file.uKind = QUEL_DATALOC_FILE;
    TempDir dir;
    std::string path = dir.Write("host_ht_ok.hft", hft);
    file.pData = path.c_str();
    Set fromFile = Loaded(file, &result);
    EXPECT_EQ(result, 0);
    for (const Set* set : {&fromMemory, &fromFile}) {
        EXPECT_EQ(Dots(set->get(), 9, 2, 0), 0);
        EXPECT_EQ(Dots(set->get(), 10, 2, 0), 1);
        EXPECT_EQ(Dots(set->get(), 200, 2, 0), 2);
    }
}

struct BadTile {
    const char* what;
    std::vector<uint8_t> bytes;
};

// Each tile must be rejected with -4: a truncated header, a wrong magic or version, a zero or
// 1025-pixel width, too few or too many thresholds for width times height, or a zero threshold.
TEST(HostHalftoneLoad, RejectsMalformedTiles) {
    std::vector<uint8_t> wrongVersion = HftBytes(1, 1, {1});
    wrongVersion[4] = 2;
    std::vector<uint8_t> wrongMagic = HftBytes(1, 1, {1});
    wrongMagic[0] = 'X';
    const BadTile cases[] = {
        {"too short", {'O', 'X', 'H', 'T', 1, 0, 1}},
        {"magic", wrongMagic},
        {"version", wrongVersion},
        {"zero width", HftBytes(0, 1, {})},
        {"too wide", HftBytes(1025, 1, std::vector<uint8_t>(1025, 1))},
        {"short tile", HftBytes(2, 2, {1, 2, 3})},
        {"long tile", HftBytes(1, 1, {1, 2})},
        {"zero threshold", HftBytes(2, 1, {1, 0})},
    };
    for (const BadTile& c : cases) {
        int32_t result = 0;
        Loaded(MemoryLoc(c.bytes), &result);
        EXPECT_EQ(result, -4) << c.what;
    }
}

// Data that cannot be found answers -1. An object location, a plane of eight bits, a request for
// two planes or a null format answers -10.
TEST(HostHalftoneLoad, ReportsMissingDataAndUnsupportedRequests) {
    QuelDataLoc missingFile{};
    missingFile.uKind = QUEL_DATALOC_FILE;
    missingFile.pData = "/nonexistent/oxa/none.hft";
    QuelDataLoc missingResource = DefaultLoc();
    missingResource.pName = "none.hft";
    QuelDataLoc object{};
    object.uKind = QUEL_DATALOC_OBJECT;
    int32_t result = 0;
    Loaded(missingFile, &result);
    EXPECT_EQ(result, -1);
    Loaded(missingResource, &result);
    EXPECT_EQ(result, -1);
    Loaded(object, &result);
    EXPECT_EQ(result, -10);

    Set set(HostHalftoneCreate());
    QuelDataLoc loc = DefaultLoc();
    OxaFormatDesc eightBit = Gray1();
    eightBit.planes[0].uBitsPerPixel = 8;
    EXPECT_EQ(HostHalftoneLoad(set.get(), &loc, &eightBit, 1, nullptr), -10);
    OxaFormatDesc gray1 = Gray1();
    EXPECT_EQ(HostHalftoneLoad(set.get(), &loc, &gray1, 2, nullptr), -10);
    EXPECT_EQ(HostHalftoneLoad(set.get(), &loc, nullptr, 1, nullptr), -10);
}

// Four ink columns over a 2-wide tile repeat the tile's columns. Bits are pre-set to 0xFF, so the
// expected values also prove that the four unused low bits of each byte are cleared.
TEST(HostHalftoneScreen, PrintsWhereTheInkReachesTheThreshold) {
    Set set = Loaded(MemoryLoc(HftBytes(2, 2, {1, 100, 150, 255})));
    const uint8_t ink[2][4] = {{0, 1, 99, 100}, {150, 254, 149, 255}};
    uint8_t bits[2] = {0xFF, 0xFF};
    ASSERT_EQ(HostHalftoneScreen(set.get(), 0, 0, &ink[0][0], 4, 4, 2, bits, 1), 0);
    // Thresholds by column: row 0 is 1 100 1 100, row 1 is 150 255 150 255.
    EXPECT_EQ(bits[0], 0x30);
    EXPECT_EQ(bits[1], 0x90);
}

// Thresholds run from 1 to 239 in steps of 17, and the ink byte wraps at 256. Screening rows 11 to
// 17 at once must equal screening rows 11 to 13 and then 14 to 17, with the ink and bit pointers
// advanced to match. This only holds if the tile row comes from the page y, not the row within the
// call.
TEST(HostHalftoneScreen, ConsecutiveBandsContinueTheScreen) {
    std::vector<uint8_t> thresholds(5 * 3);
    for (size_t i = 0; i < thresholds.size(); ++i)
        thresholds[i] = static_cast<uint8_t>(1 + i * 17);
    Set set = Loaded(MemoryLoc(HftBytes(5, 3, thresholds)));
    const int width = 13;
    const int rows = 7;
    std::vector<uint8_t> ink(width * rows);
    for (size_t i = 0; i < ink.size(); ++i)
        ink[i] = static_cast<uint8_t>(i * 37);
    const int stride = 2;
    std::vector<uint8_t> whole(stride * rows), banded(stride * rows);
    HostHalftoneScreen(set.get(), -3, 11, ink.data(), width, width, rows, whole.data(), stride);
    HostHalftoneScreen(set.get(), -3, 11, ink.data(), width, width, 3, banded.data(), stride);
    HostHalftoneScreen(set.get(), -3, 14, ink.data() + 3 * width, width, width, rows - 3,
                       banded.data() + 3 * stride, stride);
    EXPECT_EQ(whole, banded);
    // Pixel (x, y) on the page uses threshold ((x mod 5), (y mod 3)): (-3, 11) is (2, 2).
    uint8_t first = (whole[0] >> 7) & 1;
    EXPECT_EQ(first, ink[0] >= thresholds[2 * 5 + 2] ? 1 : 0);
}

// Both strides match rounding a row's byte count up to a multiple of eight: 33 pixels need 5
// bytes, giving 8, and 4961 need 621, giving 624. The 0xCC fill shows that the unused second plane
// is cleared. The first two geometry values become the plane's width and rows.
TEST(HostHalftoneLayout, DescribesOneBitPlanesOfTheLoadedFormat) {
    Set set = Loaded(DefaultLoc());
    OxaBandDesc band{};
    band.uFormat = OCM_FORMAT_GRAY1;
    band.iX = 40;
    band.iY = 128;
    band.iWidth = 33;
    band.iHeight = 64;
    OxaBandLayout layout;
    std::memset(&layout, 0xCC, sizeof layout);
    ASSERT_EQ(HostHalftoneLayoutFromBand(set.get(), nullptr, &band, &layout), 0);
    EXPECT_EQ(layout.uFormat, OCM_FORMAT_GRAY1);
    EXPECT_EQ(layout.iX, 40);
    EXPECT_EQ(layout.iY, 128);
    EXPECT_EQ(layout.uPlanes, 1u);
    EXPECT_EQ(layout.planes[0].ucBitsPerPixel, 1);
    EXPECT_EQ(layout.planes[0].ucFlags, OXA_PLANE_SCREENED_BAND);
    EXPECT_EQ(layout.planes[0].uPresent, 1u);
    EXPECT_EQ(layout.planes[0].iWidth, 33);
    EXPECT_EQ(layout.planes[0].iRows, 64);
    EXPECT_EQ(layout.planes[0].iStride, 8);
    EXPECT_EQ(layout.planes[1].uPresent, 0u);

    const int32_t geometry[5] = {4961, 128, 0, 0, 0};
    ASSERT_EQ(HostHalftoneLayoutForFormat(set.get(), nullptr, geometry, &layout), 0);
    EXPECT_EQ(layout.uFormat, OCM_FORMAT_GRAY1);
    EXPECT_EQ(layout.planes[0].ucFlags, OXA_PLANE_SCREENED_FORMAT);
    EXPECT_EQ(layout.planes[0].iWidth, 4961);
    EXPECT_EQ(layout.planes[0].iRows, 128);
    EXPECT_EQ(layout.planes[0].iStride, 624);
}

// A null set and a set with nothing loaded both answer -1 before any layout is built.
TEST(HostHalftoneLayout, NeedsALoadedSet) {
    Set empty(HostHalftoneCreate());
    OxaBandDesc band{};
    OxaBandLayout layout{};
    const int32_t geometry[5] = {};
    EXPECT_EQ(HostHalftoneLayoutFromBand(nullptr, nullptr, &band, &layout), -1);
    EXPECT_EQ(HostHalftoneLayoutFromBand(empty.get(), nullptr, &band, &layout), -1);
    EXPECT_EQ(HostHalftoneLayoutForFormat(empty.get(), nullptr, geometry, &layout), -1);
}

} // namespace
