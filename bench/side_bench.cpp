// A whole A4 side through OxaBand in JBIG mode (the reference host's T.85 service) against
// jbig-kit's encoder alone on the same page with the same settings. The side's bytes include
// its PJL lines; the bare encoder's are the BIE alone.
#include "side_runner.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SidePlugin(benchmark::State& state, PageKind kind) {
    BenchPage page = TestPage(kind);
    PluginJob job;
    size_t bytes = 0;
    for (auto _ : state)
        bytes = job.PrintSide(page);
    state.counters["out_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
}

void BM_SideBare(benchmark::State& state, PageKind kind) {
    const BenchPage& page = TestPage(kind);
    BareEncoder encoder;
    size_t bytes = 0;
    for (auto _ : state)
        bytes = encoder.Encode(page);
    state.counters["out_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
}

#define OXA_SIDE_CASES(kind, name)                                                                 \
    BENCHMARK_CAPTURE(BM_SidePlugin, name, kind)->Unit(benchmark::kMillisecond);                   \
    BENCHMARK_CAPTURE(BM_SideBare, name, kind)->Unit(benchmark::kMillisecond)

OXA_SIDE_CASES(PageKind::Text, text);
OXA_SIDE_CASES(PageKind::Halftone, halftone);
OXA_SIDE_CASES(PageKind::Diffused, diffused);
OXA_SIDE_CASES(PageKind::Blank, blank);

} // namespace
