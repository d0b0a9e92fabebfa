// Randomized runs of thousands of operations in each pool, with every invariant checked after
// every step.
#include "mem_test_support.h"

#include <algorithm>

namespace {

// Each pool run performs this many random operations, with every check repeated after each one.
constexpr int kSteps = 20000;

class MemStress : public MemTest {};

TEST_F(MemStress, ArenaKeepsItsInvariantsCountsAndContents) {
    // A 192 KiB arena against about 96 live blocks of up to 64 KB must run out of room, which the
    // exhaustion count at the end confirms; mayExhaust lets those null results count as
    // exhaustions instead of failures.
    UseArena(192 * 1024);
    Workload work({.seed = 20240611, .targetLive = 96, .mayExhaust = true, .armFailures = true});
    uint64_t peak = 0;
    for (int step = 0; step < kSteps; ++step) {
        work.Step();
        ArenaReport arena = CheckArena(ArenaControl());
        ASSERT_EQ(arena.error, "") << "step " << step;
        ASSERT_NO_FATAL_FAILURE(work.VerifyContents()) << "step " << step;
        uint64_t blockBytes = 0;
        for (const Workload::Block& b : work.blocks()) {
            // The block must cover the rounded request but stay under 32 bytes more: a 100-byte
            // request gives 104, so the size must lie between 104 and 135.
            size_t size = TlsfBlockSize(b.data);
            ASSERT_GE(size, ArenaRequest(b.size)) << "step " << step;
            ASSERT_LT(size, ArenaRequest(b.size) + 32) << "step " << step; // else split
            blockBytes += size;
        }
        MemPoolStats stats = MemGetStats(MemArenaPool());
        ASSERT_EQ(arena.usedBlocks, work.blocks().size()) << "step " << step;
        // In the arena, inUse counts whole block sizes, not the requested sizes the heap pool test
        // compares against.
        ASSERT_EQ(stats.inUse, blockBytes) << "step " << step;
        ASSERT_EQ(stats.inUse, arena.usedBytes) << "step " << step;
        peak = std::max(peak, stats.inUse);
        // The pool's own peak must equal the highest inUse sampled after each step.
        ASSERT_EQ(stats.peak, peak) << "step " << step;
    }
    EXPECT_GT(work.Exhaustions(), 0u); // the run did fill the arena
    EXPECT_GT(work.ArmedFailures(), 0u);
    work.FreeAll();
    ArenaReport arena = CheckArena(ArenaControl());
    EXPECT_EQ(arena.error, "");
    EXPECT_EQ(arena.freeSizes.size(), 1u); // everything merged back into one block
    EXPECT_EQ(MemGetStats(MemArenaPool()).inUse, 0u);
}

TEST_F(MemStress, HeapPoolKeepsItsTreeCountsAndContents) {
    UseHeapPool();
    // With mayExhaust false, any null result not caused by an armed failure fails the test.
    Workload work({.seed = 4711, .targetLive = 96, .mayExhaust = false, .armFailures = true});
    uint64_t peak = 0;
    for (int step = 0; step < kSteps; ++step) {
        work.Step();
        TreeReport tree = CheckHeapTree(HeapPoolTree());
        ASSERT_EQ(tree.error, "") << "step " << step;
        ASSERT_NO_FATAL_FAILURE(work.VerifyContents()) << "step " << step;
        MemPoolStats stats = MemGetStats(MemHeapPool());
        ASSERT_EQ(tree.nodes, work.blocks().size()) << "step " << step;
        // In the heap pool, node sizes and inUse both track the requested byte counts exactly.
        ASSERT_EQ(tree.bytes, work.RequestedBytes()) << "step " << step;
        ASSERT_EQ(stats.inUse, work.RequestedBytes()) << "step " << step;
        peak = std::max(peak, stats.inUse);
        ASSERT_EQ(stats.peak, peak) << "step " << step;
    }
    EXPECT_GT(work.ArmedFailures(), 0u);
    work.FreeAll();
    EXPECT_EQ(HeapPoolTree()->root, nullptr);
    EXPECT_EQ(MemGetStats(MemHeapPool()).inUse, 0u);
}

} // namespace
