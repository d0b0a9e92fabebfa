// OxaGrayApplyImage per megapixel: a band of the page's width and 128 rows of blue-green-red
// pixels (3 bytes, or 4 with a skipped byte) into 8-bit or 16-bit ink values, with the tables of
// a document's default contrast and brightness.
#include "core/entries.h"
#include "core/state.h"
#include "screen/gray.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Same width as the test pages, so one band is a full A4 row span.
constexpr int32_t kWidth = 4961;
constexpr int32_t kRows = 128;

// The band and its single plane share the same width and rows.
OxaBandDesc Band(uint32_t format, uint8_t bitsPerPixel, uint8_t* pixels, int32_t stride) {
    OxaBandDesc band{};
    band.uFormat = format;
    band.iWidth = kWidth;
    band.iHeight = kRows;
    OxaBandPlane& plane = band.planes[0];
    plane.ucBitsPerPixel = bitsPerPixel;
    plane.uPresent = 1;
    plane.iWidth = kWidth;
    plane.iRows = kRows;
    plane.iStride = stride;
    plane.pData = pixels;
    return band;
}

void BM_GrayApplyImage(benchmark::State& state, uint32_t sourceFormat, uint8_t inkBits) {
    auto oxa = std::make_unique<OxaState>();
    GrayTablesInit(oxa->grayTables, 0, 0);
    // Only BGR24 is taken as 24 bits per pixel; every other format, including the RGB24 value the
    // bgrx32 case passes, is taken as 32.
    const uint8_t sourceBits = sourceFormat == OCM_FORMAT_COLOR_BGR24 ? 24 : 32;
    // Rows are padded to a multiple of 4 bytes: 4961 * 3 = 14883 becomes 14884, and 8-bit ink of
    // 4961 becomes 4964.
    const int32_t sourceStride = (kWidth * sourceBits / 8 + 3) / 4 * 4;
    const int32_t inkStride = (kWidth * inkBits / 8 + 3) / 4 * 4;
    std::vector<uint8_t> source(static_cast<size_t>(sourceStride) * kRows);
    std::vector<uint8_t> ink(static_cast<size_t>(inkStride) * kRows);
    uint32_t seed = 7;
    // A fixed seed gives the same source bytes on every run, each the top byte of the sequence.
    for (uint8_t& b : source) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    const OxaBandDesc from = Band(sourceFormat, sourceBits, source.data(), sourceStride);
    OxaBandDesc to = Band(OCM_FORMAT_GRAY8_HI, inkBits, ink.data(), inkStride);
    for (auto _ : state) {
        OxaGrayApplyImage(oxa.get(), 4, &from, &to);
        benchmark::ClobberMemory();
    }
    const int64_t pixels = int64_t{kWidth} * kRows;
    state.SetItemsProcessed(state.iterations() * pixels);
    // Megapixels counted as a rate and then inverted give the time each megapixel takes.
    state.counters["ms_per_megapixel"] =
        benchmark::Counter(static_cast<double>(state.iterations() * pixels) / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_GrayApplyImage, bgr24_to_8bit, OCM_FORMAT_COLOR_BGR24, 8);
BENCHMARK_CAPTURE(BM_GrayApplyImage, bgrx32_to_8bit, OCM_FORMAT_COLOR_RGB24, 8);
BENCHMARK_CAPTURE(BM_GrayApplyImage, bgr24_to_16bit, OCM_FORMAT_COLOR_BGR24, 16);

} // namespace
