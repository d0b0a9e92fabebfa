// MemAlloc/MemFree in the arena pool, in the heap pool and with no pool (the process heap
// behind a header), against malloc/free, all with the same sequence: 64 live blocks, each
// step frees one of them and allocates a block in its place. Sizes mix the plug-in's: mostly
// small records and strings, some buffers of a few KiB, and one in ten a 32 KiB chunk node.
#include "stream/output_buffer.h"
#include "support/mem.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kLive = 64;
constexpr size_t kSteps = 4096; // one pass of the sequence
constexpr size_t kArenaSize = size_t{64} << 20;

struct Step {
    uint32_t slot;
    uint32_t size;
};

std::vector<Step> Sequence() {
    std::vector<Step> steps(kSteps);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (Step& step : steps) {
        step.slot = next() % kLive;
        uint32_t kind = next() % 10;
        if (kind < 6)
            step.size = 16 + next() % 241;
        else if (kind < 9)
            step.size = 256 + next() % 3841;
        else
            step.size = sizeof(ChunkNode);
    }
    return steps;
}

template <typename Alloc, typename Free>
void Run(benchmark::State& state, Alloc alloc, Free release) {
    const std::vector<Step> steps = Sequence();
    std::array<void*, kLive> live{};
    for (auto _ : state) {
        for (const Step& step : steps) {
            release(live[step.slot]);
            live[step.slot] = alloc(step.size);
            benchmark::DoNotOptimize(live[step.slot]);
        }
    }
    for (void*& block : live)
        release(block);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * steps.size()));
}

void BM_MemArena(benchmark::State& state) {
    std::vector<uint8_t> memory(kArenaSize);
    MemArenaActivate(memory.data(), memory.size());
    MemSetThreadPool(MemArenaPool());
    Run(state, MemAlloc, MemFree);
    MemSetThreadPool(nullptr);
    MemArenaDeactivate();
}

void BM_MemHeapPool(benchmark::State& state) {
    MemHeapActivate();
    MemSetThreadPool(MemHeapPool());
    Run(state, MemAlloc, MemFree);
    MemSetThreadPool(nullptr);
    MemHeapDeactivate();
}

void BM_MemNoPool(benchmark::State& state) {
    MemSetThreadPool(nullptr);
    Run(state, MemAlloc, MemFree);
}

void BM_Malloc(benchmark::State& state) {
    Run(state, std::malloc, std::free);
}

BENCHMARK(BM_MemArena);
BENCHMARK(BM_MemHeapPool);
BENCHMARK(BM_MemNoPool);
BENCHMARK(BM_Malloc);

} // namespace
