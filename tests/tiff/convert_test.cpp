// The converter table: every slot a writer calls, against per-pixel expectations derived
// bit by bit from the packed plane layouts. Planes are allocated to their exact size, so a
// converter that reads past the pixels it was given fails under the sanitizer build.
#include "tiff/tiff_convert.h"

#include "packed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

using tifftest::PackedGet;
using tifftest::RandomBytes;
using tifftest::Scale8;

// Answers a table by value, filled by TiffConvertersInit.
TiffConverters Table() {
    TiffConverters table;
    TiffConvertersInit(&table);
    return table;
}

// Bytes for `count` packed pixels, rounded up. For example, depth 3 and 5 pixels make 15 bits,
// which is 2 bytes.
size_t PlaneBytes(unsigned depth, uint32_t count) {
    return (size_t{depth} * count + 7) / 8;
}

// `pointers` is built only after every plane is in `bytes`. Each pointer refers to an inner
// buffer, which stays in place when Planes is moved out of MakePlanes.
struct Planes {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<const uint8_t*> pointers;
};

Planes MakePlanes(std::mt19937& rng, const std::vector<unsigned>& depths, uint32_t count) {
    Planes p;
    for (unsigned d : depths)
        p.bytes.push_back(RandomBytes(rng, PlaneBytes(d, count)));
    for (auto& b : p.bytes)
        p.pointers.push_back(b.data());
    return p;
}

// `gray` selects one output byte per pixel instead of four.
struct ExpanderCase {
    unsigned slot;
    std::vector<unsigned> depths; // c, m, y (, k), or gray
    bool gray;
};

const ExpanderCase kExpanders[] = {
    {TIFF_CONV_CMY3, {1, 1, 1}, false},
    {TIFF_CONV_CMY6, {2, 2, 2}, false},
    {TIFF_CONV_CMY9, {3, 3, 3}, false},
    {TIFF_CONV_CMY12, {4, 4, 4}, false},
    {TIFF_CONV_CMYK4, {1, 1, 1, 1}, false},
    {TIFF_CONV_C2M2Y1K1, {2, 2, 1, 1}, false},
    {TIFF_CONV_C2M2Y2K1, {2, 2, 2, 1}, false},
    {TIFF_CONV_CMYK8, {2, 2, 2, 2}, false},
    {TIFF_CONV_CMYK12, {3, 3, 3, 3}, false},
    {TIFF_CONV_C4M4Y2K2, {4, 4, 2, 2}, false},
    {TIFF_CONV_CMYK16, {4, 4, 4, 4}, false},
    {TIFF_CONV_GRAY2, {2}, true},
    {TIFF_CONV_GRAY3, {3}, true},
    {TIFF_CONV_GRAY4, {4}, true},
};

// Each expander is run on 0 to 21 pixels at offsets 0 and 5, into a row two pixels longer, filled
// with 0xEE. Byte j of each pixel is Scale8 of plane j. Three-plane cases put 0 in byte 3. Every
// byte outside the span must still be 0xEE.
TEST(TiffConverters, ExpandersScaleEveryPixelAndTouchOnlyTheirSpan) {
    TiffConverters table = Table();
    std::mt19937 rng(7);
    for (const ExpanderCase& c : kExpanders) {
        const unsigned out = c.gray ? 1 : 4;
        for (uint32_t count = 0; count <= 21; ++count) {
            for (uint32_t offset : {0u, 5u}) {
                SCOPED_TRACE("slot " + std::to_string(c.slot) + " count " + std::to_string(count) +
                             " offset " + std::to_string(offset));
                Planes planes = MakePlanes(rng, c.depths, count);
                std::vector<uint8_t> row((offset + count + 2) * out, 0xEE);
                table.slots[c.slot](row.data(), offset, count, planes.pointers.data());
                std::vector<uint8_t> expected(row.size(), 0xEE);
                for (uint32_t i = 0; i < count; ++i) {
                    uint8_t* px = &expected[(offset + i) * out];
                    for (unsigned j = 0; j < c.depths.size(); ++j)
                        px[j] =
                            Scale8(c.depths[j], PackedGet(planes.bytes[j].data(), c.depths[j], i));
                    if (!c.gray && c.depths.size() == 3)
                        px[3] = 0;
                }
                ASSERT_EQ(row, expected);
            }
        }
    }
}

TEST(TiffConverters, KcmycmSixGivesTwoLevelsOfCyanAndMagenta) {
    TiffConverters table = Table();
    std::mt19937 rng(11);
    for (uint32_t count : {1u, 8u, 13u}) {
        Planes planes = MakePlanes(rng, {1, 1, 1, 1, 1, 1}, count);
        std::vector<uint8_t> row(count * 4 + 8, 0xEE);
        // Output byte 0 is 85 × (2·plane 1 + plane 4), so both bits give 255. Byte 1 is the same
        // with planes 2 and 5. Byte 2 is plane 3 × 255, and byte 3 is plane 0 × 255.
        table.slots[TIFF_CONV_KCMYCM6](row.data(), 1, count, planes.pointers.data());
        for (uint32_t i = 0; i < count; ++i) {
            auto bit = [&](unsigned plane) { return PackedGet(planes.bytes[plane].data(), 1, i); };
            const uint8_t* px = &row[(1 + i) * 4];
            EXPECT_EQ(px[0], (2 * bit(1) + bit(4)) * 85) << i;
            EXPECT_EQ(px[1], (2 * bit(2) + bit(5)) * 85) << i;
            EXPECT_EQ(px[2], bit(3) * 255) << i;
            EXPECT_EQ(px[3], bit(0) * 255) << i;
        }
        // The pixel before offset 1 and the first byte after the span stay untouched.
        EXPECT_EQ(row[0], 0xEE);
        EXPECT_EQ(row[(1 + count) * 4], 0xEE);
    }
    // The last pixel of a 9-pixel row: dark cyan only 170, light only 85, both 255.
    const uint8_t zero[2] = {0, 0}, last[2] = {0, 0x80};
    for (auto [dark, light, cyan] :
         {std::tuple{last, zero, 170}, {zero, last, 85}, {last, last, 255}}) {
        const uint8_t* p[6] = {zero, dark, zero, zero, light, zero};
        uint8_t row[36] = {};
        table.slots[TIFF_CONV_KCMYCM6](row, 0, 9, p);
        EXPECT_EQ(row[32], cyan);
        // The magenta planes are all zero, so byte 1 of that pixel stays 0.
        EXPECT_EQ(row[33], 0);
    }
}

// ---- Index packers and the bit copier ----

struct PackerCase {
    unsigned slot;
    unsigned depth; // of a destination pixel
    unsigned planes;
    unsigned sourceDepth;
    // Builds the expected destination value for source pixel i.
    unsigned (*index)(const Planes&, uint32_t i);
};

unsigned Bit(const Planes& p, unsigned plane, uint32_t i) {
    return PackedGet(p.bytes[plane].data(), 1, i);
}

const PackerCase kPackers[] = {
    {TIFF_CONV_CMY3_INDEX, 4, 3, 1,
     [](const Planes& p, uint32_t i) {
         // The weights are 8, 4 and 2, so bits 1, 0, 1 give index 10 and the lowest bit stays 0.
         return 8 * Bit(p, 0, i) + 4 * Bit(p, 1, i) + 2 * Bit(p, 2, i);
     }},
    {TIFF_CONV_CMYK4_INDEX, 4, 4, 1,
     [](const Planes& p, uint32_t i) {
         return 8 * Bit(p, 0, i) + 4 * Bit(p, 1, i) + 2 * Bit(p, 2, i) + Bit(p, 3, i);
     }},
    {TIFF_CONV_KX2_INDEX, 2, 2, 1,
     [](const Planes& p, uint32_t i) { return 2 * Bit(p, 0, i) + Bit(p, 1, i); }},
    {TIFF_CONV_BITS1, 1, 1, 1, [](const Planes& p, uint32_t i) { return Bit(p, 0, i); }},
    {TIFF_CONV_BITS4, 4, 1, 4,
     [](const Planes& p, uint32_t i) { return PackedGet(p.bytes[0].data(), 4, i); }},
    {TIFF_CONV_BITS2, 2, 1, 2,
     [](const Planes& p, uint32_t i) { return PackedGet(p.bytes[0].data(), 2, i); }},
};

// The destination holds whole 32-bit words up to the span's end and not a byte more.
size_t RowBytes(unsigned depth, uint32_t pixels) {
    // For example, depth 4 and 9 pixels make 36 bits, which is two words, or 8 bytes.
    return (size_t{depth} * pixels + 31) / 32 * 4;
}

// Offsets and counts sit on and beside byte and 32-bit word edges. The row is random and only as
// long as RowBytes allows. Each of its pixels is checked: pixels in the span must equal the source
// index, and all others must keep their earlier value.
TEST(TiffConverters, PackersChangeExactlyTheSpanAtAnyOffset) {
    TiffConverters table = Table();
    std::mt19937 rng(3);
    const uint32_t offsets[] = {0, 1, 3, 5, 7, 8, 15, 16, 31, 32, 33, 63, 64, 65};
    const uint32_t counts[] = {0, 1, 2, 5, 7, 8, 10, 15, 16, 17, 31, 32, 33, 64, 100};
    for (const PackerCase& c : kPackers) {
        for (uint32_t offset : offsets) {
            for (uint32_t count : counts) {
                SCOPED_TRACE("slot " + std::to_string(c.slot) + " offset " +
                             std::to_string(offset) + " count " + std::to_string(count));
                Planes planes =
                    MakePlanes(rng, std::vector<unsigned>(c.planes, c.sourceDepth), count);
                std::vector<uint8_t> row = RandomBytes(rng, RowBytes(c.depth, offset + count));
                const std::vector<uint8_t> before = row;
                table.slots[c.slot](row.data(), offset, count, planes.pointers.data());
                // This includes the tail that word rounding adds past offset + count, which must
                // also stay unchanged.
                uint32_t pixels = static_cast<uint32_t>(row.size() * 8 / c.depth);
                for (uint32_t p = 0; p < pixels; ++p) {
                    unsigned expected = p >= offset && p < offset + count
                                            ? c.index(planes, p - offset)
                                            : PackedGet(before.data(), c.depth, p);
                    ASSERT_EQ(PackedGet(row.data(), c.depth, p), expected) << "pixel " << p;
                }
            }
        }
    }
}

TEST(TiffConverters, PackBitsAcrossAWordBoundaryChangesOnlyTheTwoBits) {
    uint8_t row[8];
    std::memset(row, 0x00, sizeof row);
    const uint8_t src[1] = {0xC0};
    // The two set bits go to bit 31, the low bit of byte 3, and bit 32, the high bit of byte 4.
    // They land in different 32-bit words.
    TiffPackBits(row, 31, 2, src);
    const uint8_t expected[8] = {0, 0, 0, 0x01, 0x80, 0, 0, 0};
    EXPECT_EQ(std::memcmp(row, expected, 8), 0);
}

TEST(TiffConverters, PackBitsOnWholeWordsCopiesThem) {
    uint8_t row[16];
    std::memset(row, 0x5A, sizeof row);
    const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Offset 64 and 64 bits: bytes 8 to 15 become the source, while bytes 0 to 7 keep 0x5A.
    TiffPackBits(row, 64, 64, src);
    const uint8_t expected[16] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A,
                                  1,    2,    3,    4,    5,    6,    7,    8};
    EXPECT_EQ(std::memcmp(row, expected, 16), 0);
}

} // namespace
