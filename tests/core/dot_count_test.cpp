// Every dot counting path this processor runs against a bit-by-bit count: rows long enough
// that the vector paths fold their byte lanes several times, starts at every alignment, widths
// with and without pad bits, and rows with and without a gap between them.
#include "core/dot_count.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Counted {
    uint64_t dots = 0;
    std::vector<uint8_t> pixels; // with the pad bits cleared
};

// The reference: pixel by pixel, clearing the bits beyond the width in each row's last byte.
Counted CountBitByBit(std::vector<uint8_t> pixels, size_t offset, int32_t width, int32_t rows,
                      int32_t stride) {
    Counted counted;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t x = 0; x < (width + 7) / 8 * 8; ++x) {
            uint8_t& byte = pixels[offset + static_cast<size_t>(r * stride + x / 8)];
            const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
            if (x >= width)
                byte &= static_cast<uint8_t>(~bit);
            else if ((byte & bit) != 0)
                ++counted.dots;
        }
    counted.pixels = std::move(pixels);
    return counted;
}

OxaBandPlane Plane(uint8_t* first, int32_t width, int32_t rows, int32_t stride) {
    OxaBandPlane plane{};
    plane.ucBitsPerPixel = 1;
    plane.uPresent = 1;
    plane.iWidth = width;
    plane.iRows = rows;
    plane.iStride = stride;
    plane.pData = first;
    return plane;
}

const char* Name(DotCounter counter) {
    switch (counter) {
    case DotCounter::Avx512:
        return "Avx512";
    case DotCounter::Avx2:
        return "Avx2";
    case DotCounter::Popcnt:
        return "Popcnt";
    case DotCounter::Portable:
        break;
    }
    return "Portable";
}

class DotCounterPath : public ::testing::TestWithParam<DotCounter> {
  protected:
    void SetUp() override {
        if (!DotCounterRuns(GetParam()))
            GTEST_SKIP() << "this processor does not run the path";
    }
};

TEST_P(DotCounterPath, AgreesWithABitByBitCount) {
    std::mt19937 random(7);
    // Up to 2 rows of 4961 pixels per fold of 31 AVX2 blocks, and rows of several folds.
    for (int32_t width : {1, 8, 9, 127, 128, 129, 255, 256, 257, 4961, 7937, 7944, 40000}) {
        for (size_t offset : {0, 1, 3, 7, 13}) {
            const int32_t rows = 3;
            const int32_t stride = (width + 7) / 8 + (offset % 2 == 0 ? 5 : 0);
            std::vector<uint8_t> pixels(offset + static_cast<size_t>(stride) * rows);
            for (uint8_t& b : pixels)
                b = static_cast<uint8_t>(random());
            // Some rows all black: every byte lane at its largest.
            if (offset == 0)
                std::fill(pixels.begin(), pixels.begin() + stride, 0xFF);
            const Counted expected = CountBitByBit(pixels, offset, width, rows, stride);
            OxaBandPlane plane = Plane(pixels.data() + offset, width, rows, stride);
            EXPECT_EQ(DotCountPlaneWith(GetParam(), &plane), expected.dots)
                << "width " << width << ", offset " << offset;
            EXPECT_EQ(pixels, expected.pixels) << "width " << width << ", offset " << offset;
        }
    }
}

TEST_P(DotCounterPath, CountsRowsStoredBottomUp) {
    std::vector<uint8_t> pixels(2 * 40, 0xFF);
    pixels[0] = 0x01;
    OxaBandPlane plane = Plane(pixels.data() + 40, 315, 2, -40); // 39 whole bytes and 3 bits
    EXPECT_EQ(DotCountPlaneWith(GetParam(), &plane), uint64_t{1 + 38 * 8 + 3 + 39 * 8 + 3});
    EXPECT_EQ(pixels[39], 0xE0);
    EXPECT_EQ(pixels[79], 0xE0);
}

TEST_P(DotCounterPath, LeavesAPlaneWithoutPixelsAlone) {
    std::vector<uint8_t> pixels = {0xFF, 0xFF};
    OxaBandPlane plane = Plane(pixels.data(), 10, 1, 2);
    plane.uPresent = 0;
    EXPECT_EQ(DotCountPlaneWith(GetParam(), &plane), 0u);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0xFF, 0xFF}));
}

INSTANTIATE_TEST_SUITE_P(Paths, DotCounterPath,
                         ::testing::Values(DotCounter::Portable, DotCounter::Popcnt,
                                           DotCounter::Avx2, DotCounter::Avx512),
                         [](const auto& info) { return std::string(Name(info.param)); });

TEST(DotCountPlane, CountsAsThePathsDo) {
    std::vector<uint8_t> pixels(700 * 4);
    std::mt19937 random(9);
    for (uint8_t& b : pixels)
        b = static_cast<uint8_t>(random());
    std::vector<uint8_t> copy = pixels;
    OxaBandPlane plane = Plane(pixels.data(), 4961, 4, 700);
    OxaBandPlane portable = Plane(copy.data(), 4961, 4, 700);
    EXPECT_EQ(DotCountPlane(&plane), DotCountPlaneWith(DotCounter::Portable, &portable));
    EXPECT_EQ(pixels, copy);
}

} // namespace
