// Dot counting against memcpy of the same bytes, on the halftone page. Hot page: the whole page
// again and again, so that it comes from the caches as far as they hold it. Cold page: the page
// flushed from every cache level before each pass. Hot band: 128 rows, what one OxaBand
// counts, as the host has just rendered them (in the core's own caches). Each counting path of the
// plug-in runs on its own; DotCountPlane uses the fastest the processor has.
#include "bench_pages.h"

#include "core/dot_count.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kBandRows = 128;

enum class Heat { HotBand, HotPage, ColdPage };

void Flush(const uint8_t* bytes, size_t size) {
    for (size_t at = 0; at < size; at += 64)
        _mm_clflush(bytes + at);
    _mm_mfence();
}

struct Bytes {
    BenchPage page = TestPage(PageKind::Halftone);
    int32_t rows;
    size_t size() const { return static_cast<size_t>(page.stride) * rows; }
    explicit Bytes(Heat heat) : rows(heat == Heat::HotBand ? kBandRows : page.height) {}
};

OxaBandPlane Plane(BenchPage& page, int32_t rows) {
    OxaBandPlane plane{};
    plane.ucBitsPerPixel = 1;
    plane.uPresent = 1;
    plane.iWidth = page.width;
    plane.iRows = rows;
    plane.iStride = page.stride;
    plane.pData = page.bits.data();
    return plane;
}

// Times `step`; for a cold run the bytes (and `target`, when there is one) leave the caches
// before every pass, outside the timing.
template <typename Step>
void Run(benchmark::State& state, Heat heat, Bytes& bytes, std::vector<uint8_t>* target,
         Step step) {
    for (auto _ : state) {
        if (heat == Heat::ColdPage) {
            state.PauseTiming();
            Flush(bytes.page.bits.data(), bytes.size());
            if (target != nullptr)
                Flush(target->data(), target->size());
            state.ResumeTiming();
        }
        step();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_DotCount(benchmark::State& state, Heat heat, DotCounter counter) {
    if (!DotCounterRuns(counter)) {
        state.SkipWithError("this processor does not run the path");
        return;
    }
    Bytes bytes(heat);
    OxaBandPlane plane = Plane(bytes.page, bytes.rows);
    Run(state, heat, bytes, nullptr,
        [&] { benchmark::DoNotOptimize(DotCountPlaneWith(counter, &plane)); });
}

void BM_Memcpy(benchmark::State& state, Heat heat) {
    Bytes bytes(heat);
    std::vector<uint8_t> target(bytes.size(), 1);
    Run(state, heat, bytes, &target, [&] {
        std::memcpy(target.data(), bytes.page.bits.data(), bytes.size());
        benchmark::ClobberMemory();
    });
}

#define OXA_DOT_COUNT_CASES(heat, name)                                                            \
    BENCHMARK_CAPTURE(BM_DotCount, name##_avx512, heat, DotCounter::Avx512);                       \
    BENCHMARK_CAPTURE(BM_DotCount, name##_avx2, heat, DotCounter::Avx2);                           \
    BENCHMARK_CAPTURE(BM_DotCount, name##_popcnt, heat, DotCounter::Popcnt);                       \
    BENCHMARK_CAPTURE(BM_DotCount, name##_portable, heat, DotCounter::Portable);                   \
    BENCHMARK_CAPTURE(BM_Memcpy, name, heat)

OXA_DOT_COUNT_CASES(Heat::HotPage, hot_page);
OXA_DOT_COUNT_CASES(Heat::ColdPage, cold_page);
OXA_DOT_COUNT_CASES(Heat::HotBand, hot_band);

} // namespace
