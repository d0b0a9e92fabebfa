// The TIFF dump: a whole side with the dump on, against the side without it and libtiff alone
// writing the same rows with the same fields (the dump's LZW, one row per strip); the band
// writer per row for GRAY1 bands; and every converter of the table per row of the page's width.
#include "side_runner.h"
#include "tiff_writer.h"

#include "tiff/tiff_band.h"
#include "tiff/tiff_convert.h"
#include "tiff/tiff_dump.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A folder of its own for the benchmark's TIFF files, made once.
const std::string& Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/oxa_bench_tiff.XXXXXX";
        return std::string(mkdtemp(name) != nullptr ? name : "/tmp");
    }();
    return folder;
}

void BM_SideTiff(benchmark::State& state, PageKind kind) {
    BenchPage page = TestPage(kind);
    PluginJob job(Folder().c_str());
    for (auto _ : state)
        job.PrintSide(page);
    state.counters["tiff_bytes"] =
        static_cast<double>(std::filesystem::file_size(NewestTiff(Folder())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
}

void BM_LibtiffAlone(benchmark::State& state, PageKind kind) {
    const BenchPage& page = TestPage(kind);
    {
        BenchPage blank = page;
        PluginJob job(Folder().c_str());
        job.PrintSide(blank);
    }
    const LibtiffWriter writer(NewestTiff(Folder()));
    const std::string path = Folder() + "/libtiff.tif";
    uint64_t bytes = 0;
    for (auto _ : state)
        bytes = writer.Write(page, path);
    state.counters["tiff_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
}

#define OXA_TIFF_SIDE_CASES(kind, name)                                                            \
    BENCHMARK_CAPTURE(BM_SideTiff, name, kind)->Unit(benchmark::kMillisecond);                     \
    BENCHMARK_CAPTURE(BM_LibtiffAlone, name, kind)->Unit(benchmark::kMillisecond)

OXA_TIFF_SIDE_CASES(PageKind::Text, text);
OXA_TIFF_SIDE_CASES(PageKind::Halftone, halftone);

// The GRAY1 band writer through a file of the dump, rows of the halftone page in bands of 128.
void BM_TiffBandWriter(benchmark::State& state, int32_t compressionIndex) {
    BenchPage page = TestPage(PageKind::Halftone);
    OxaTiff dump{};
    OxaTiffOptions options{};
    options.iCompression = compressionIndex;
    char pattern[TIFF_PATTERN_SIZE];
    const std::string folder = Folder() + "/";
    std::snprintf(pattern, sizeof pattern, "%s%s", folder.c_str(), "writer%d.tif");
    OxaTiffInitialize(&dump, pattern, &options, nullptr);
    // The band format every document installs.
    const OxaFormatDesc format = {OCM_FORMAT_GRAY1, 0, 8, 1, {{0, 2, 1, {0, 0}}}};
    const int32_t origin[2] = {0, 0};
    const int32_t dpi[2] = {600, 600};
    const uint32_t size[2] = {static_cast<uint32_t>(page.width),
                              static_cast<uint32_t>(page.height)};
    for (auto _ : state) {
        TiffFile* file = TiffCreate(&dump, origin, dpi, size, &format, nullptr, 0, 0, 0);
        if (file == nullptr) {
            state.SkipWithError("no TIFF file");
            break;
        }
        for (int32_t y = 0; y < page.height; y += kBandRows) {
            OxaBandDesc band{};
            band.uFormat = OCM_FORMAT_GRAY1;
            band.iY = y;
            band.iWidth = page.width;
            band.iHeight = std::min(kBandRows, page.height - y);
            band.planes[0].ucBitsPerPixel = 1;
            band.planes[0].uPresent = 1;
            band.planes[0].iWidth = page.width;
            band.planes[0].iRows = band.iHeight;
            band.planes[0].iStride = page.stride;
            band.planes[0].pData = page.Row(y);
            OxaTiffBand(file, &band);
        }
        TiffFinish(file);
    }
    OxaTiffDeinitialize(&dump);
    state.SetItemsProcessed(state.iterations() * page.height);
}

BENCHMARK_CAPTURE(BM_TiffBandWriter, gray1_uncompressed, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffBandWriter, gray1_lzw, 4)->Unit(benchmark::kMillisecond);

// Every converter of the table on one row of the page's width; planes of random bytes.
void BM_TiffConvert(benchmark::State& state, unsigned slot) {
    constexpr uint32_t kPixels = 4961;
    TiffConverters table{};
    TiffConvertersInit(&table);
    std::vector<std::vector<uint8_t>> planes(8, std::vector<uint8_t>(size_t{kPixels} * 8));
    uint32_t seed = 3;
    for (auto& plane : planes)
        for (uint8_t& b : plane) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
    const uint8_t* pointers[8];
    for (size_t i = 0; i < planes.size(); ++i)
        pointers[i] = planes[i].data();
    std::vector<uint8_t> row(size_t{kPixels} * 8 + 16);
    for (auto _ : state) {
        table.slots[slot](row.data(), 0, kPixels, pointers);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations()); // rows
}

const bool kConvertersRegistered = [] {
    TiffConverters table{};
    TiffConvertersInit(&table);
    for (unsigned slot = 0; slot < TIFF_CONVERTER_SLOTS; ++slot)
        if (table.slots[slot] != nullptr)
            benchmark::RegisterBenchmark(("BM_TiffConvert/slot" + std::to_string(slot)).c_str(),
                                         BM_TiffConvert, slot);
    return true;
}();

} // namespace
