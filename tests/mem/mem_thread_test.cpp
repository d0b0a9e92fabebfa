// Two threads allocating at once, each through its own current pool or both through one.
#include "mem_test_support.h"

#include <thread>

namespace {

constexpr int kSteps = 4000;

struct ThreadRun {
    MemPool* pool;
    uint32_t seed;
    uint32_t countedCalls = 0;
};

void RunOnThread(ThreadRun& run) {
    // Each worker sets its own current pool; the main thread's pool was cleared in RunPair.
    ASSERT_TRUE(MemSetThreadPool(run.pool));
    {
        // The workload lives in this block so its destructor frees every remaining block while
        // this thread's pool is still set.
        Workload work(
            {.seed = run.seed, .targetLive = 64, .mayExhaust = false, .armFailures = false});
        for (int step = 0; step < kSteps; ++step) {
            work.Step();
            // Contents are checked on every 16th step and once more after the last.
            if (step % 16 == 0) {
                ASSERT_NO_FATAL_FAILURE(work.VerifyContents());
            }
        }
        work.VerifyContents();
        run.countedCalls = work.CountedCalls();
    }
    MemSetThreadPool(nullptr);
}

class MemThreads : public MemTest {
  protected:
    void RunPair(MemPool* first, MemPool* second) {
        UseArena(4 * 1024 * 1024);
        MemHeapActivate();
        MemSetThreadPool(nullptr);
        ThreadRun a{first, 11};
        ThreadRun b{second, 12};
        uint32_t before = MemAllocationCount();
        std::thread ta(RunOnThread, std::ref(a));
        std::thread tb(RunOnThread, std::ref(b));
        ta.join();
        tb.join();
        // The allocation counter is shared by both threads. With no armed failures, its rise must
        // equal the calls both workloads counted.
        EXPECT_EQ(MemAllocationCount() - before, a.countedCalls + b.countedCalls);
        ArenaReport arena = CheckArena(ArenaControl());
        EXPECT_EQ(arena.error, "");
        // Both workloads freed everything, so the arena must have no used block and the heap tree
        // must be empty.
        EXPECT_EQ(arena.usedBlocks, 0u);
        EXPECT_EQ(CheckHeapTree(HeapPoolTree()).error, "");
        EXPECT_EQ(HeapPoolTree()->root, nullptr);
        for (MemPool* pool : {first, second}) {
            EXPECT_EQ(MemGetStats(pool).inUse, 0u);
            EXPECT_GT(MemGetStats(pool).peak, 0u);
        }
    }
};

TEST_F(MemThreads, EachWithItsOwnPool) {
    RunPair(MemArenaPool(), MemHeapPool());
}

TEST_F(MemThreads, SharingTheArena) {
    RunPair(MemArenaPool(), MemArenaPool());
}

TEST_F(MemThreads, SharingTheHeapPool) {
    RunPair(MemHeapPool(), MemHeapPool());
}

} // namespace
