// MemAlloc, MemAllocZero, MemRealloc and MemFree across the pools: sizes at the limits, the
// fail-at switch, the allocation counter, ownership of blocks, counts and the selector.
#include "mem_test_support.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
#include <sys/resource.h>
// The address-space cap is only used outside Windows and outside AddressSanitizer builds.
#define OXA_CAN_LIMIT_ADDRESS_SPACE 1
#endif

namespace {

// 3 << 30 bytes, the first size the pools reject without trying.
constexpr size_t kThreeGiB = size_t{3} << 30;
// A last-error value no call sets, so a test can tell whether a call touched it.
constexpr uint32_t kUntouched = 1234;

enum class Pool { kNone, kHeap, kArena };
const Pool kAllPools[] = {Pool::kNone, Pool::kHeap, Pool::kArena};

const char* Name(Pool pool) {
    return pool == Pool::kNone ? "no pool" : pool == Pool::kHeap ? "heap pool" : "arena";
}

class MemPools : public MemTest {
  protected:
    // Pool::kNone installs nothing and leaves the thread with no pool.
    void Use(Pool pool) {
        if (pool == Pool::kHeap)
            UseHeapPool();
        if (pool == Pool::kArena)
            UseArena(64 * 1024);
    }
    static uint64_t InUse(MemPool* pool) { return MemGetStats(pool).inUse; }
};

// A block taken without a pool or from the heap pool has its HeapNode header just before it.
HeapNode* HeaderOf(void* block) {
    return static_cast<HeapNode*>(block) - 1;
}

TEST_F(MemPools, ZeroBytesWithoutAPoolIsABareHeader) {
    // Without a pool, zero bytes still give a header, with size 0 and no parent since no tree
    // holds it.
    void* p = MemAlloc(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeaderOf(p)->size, 0u);
    EXPECT_EQ(HeaderOf(p)->parent, nullptr);
    MemFree(p);
}

TEST_F(MemPools, ZeroBytesInTheArenaIsAMinimumBlock) {
    UseArena(64 * 1024);
    void* p = MemAlloc(0);
    ASSERT_NE(p, nullptr);
    // The arena answers 24 bytes even for zero, and inUse counts that block size.
    EXPECT_EQ(TlsfBlockSize(p), 24u);
    EXPECT_EQ(InUse(MemArenaPool()), 24u);
    MemFree(p);
    EXPECT_EQ(InUse(MemArenaPool()), 0u);
}

TEST_F(MemPools, ThreeGiBFailsAtOnceWithoutAnErrorCodeButIsCounted) {
    for (Pool pool : kAllPools) {
        // SetUp and TearDown are called by hand so each pool starts from a clean state.
        SetUp();
        Use(pool);
        PlatformSetLastError(kUntouched);
        uint32_t before = MemAllocationCount();
        EXPECT_EQ(MemAlloc(kThreeGiB), nullptr) << Name(pool);
        EXPECT_EQ(MemAllocZero(kThreeGiB), nullptr) << Name(pool);
        EXPECT_EQ(MemRealloc(nullptr, kThreeGiB), nullptr) << Name(pool);
        EXPECT_EQ(PlatformGetLastError(), kUntouched) << Name(pool);
        // Only MemAlloc and MemAllocZero add to the count.
        EXPECT_EQ(MemAllocationCount(), before + 2) << Name(pool); // MemRealloc frees first
        TearDown();
    }
}

TEST_F(MemPools, ThreeGiBMinusOneIsAttempted) {
    UseArena(64 * 1024);
    PlatformSetLastError(kUntouched);
    // One byte less passes the size check and reaches the arena, which fails with
    // OXA_ERROR_NOT_ENOUGH_MEMORY and uses nothing.
    EXPECT_EQ(MemAlloc(kThreeGiB - 1), nullptr); // more than the arena holds
    EXPECT_EQ(PlatformGetLastError(), OXA_ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(InUse(MemArenaPool()), 0u);
}

TEST_F(MemPools, ReallocToThreeGiBFreesTheBlock) {
    for (Pool pool : {Pool::kHeap, Pool::kArena}) {
        SetUp();
        Use(pool);
        MemPool* owner = pool == Pool::kHeap ? MemHeapPool() : MemArenaPool();
        void* p = MemAlloc(100);
        ASSERT_NE(InUse(owner), 0u);
        PlatformSetLastError(kUntouched);
        uint32_t before = MemAllocationCount();
        // Growing to 3 GiB frees the old block, returns null, leaves last error alone and adds
        // nothing to the count.
        EXPECT_EQ(MemRealloc(p, kThreeGiB), nullptr) << Name(pool);
        EXPECT_EQ(InUse(owner), 0u) << Name(pool);
        EXPECT_EQ(PlatformGetLastError(), kUntouched) << Name(pool);
        EXPECT_EQ(MemAllocationCount(), before) << Name(pool);
        TearDown();
    }
}

// The fifth counted call fails, whichever function makes it, and only that one.
enum class Call { kAlloc, kAllocZero, kReallocNull, kReallocGrow };

// Makes one counted call of the given kind; the grow case resizes old to 4096 bytes.
void* MakeCall(Call call, void* old) {
    switch (call) {
    case Call::kAlloc:
        return MemAlloc(48);
    case Call::kAllocZero:
        return MemAllocZero(48);
    case Call::kReallocNull:
        return MemRealloc(nullptr, 48);
    case Call::kReallocGrow:
        return MemRealloc(old, 4096);
    }
    return nullptr;
}

TEST_F(MemPools, FailAtMakesExactlyTheNthCallFail) {
    for (Pool pool : kAllPools) {
        for (Call call : {Call::kAlloc, Call::kAllocZero, Call::kReallocNull, Call::kReallocGrow}) {
            SetUp();
            Use(pool);
            MemResetAllocationCount();
            MemSetFailAt(5);
            std::vector<void*> blocks;
            // Calls 1 to 4 alternate MemAlloc and MemRealloc(nullptr) to show both kinds advance
            // the same counter.
            for (int i = 1; i <= 4; ++i) { // calls 1..4 (alloc and realloc both count)
                void* p = i % 2 ? MemAlloc(16) : MemRealloc(nullptr, 16);
                ASSERT_NE(p, nullptr) << Name(pool) << " call " << i;
                blocks.push_back(p);
            }
            std::memset(blocks[0], 0x77, 16);
            // Without a current pool the stats come from the heap pool.
            MemPoolStats before = MemGetStats(MemCurrentPool() ? MemCurrentPool() : MemHeapPool());
            PlatformSetLastError(0);
            EXPECT_EQ(MakeCall(call, blocks[0]), nullptr) << Name(pool);
            EXPECT_EQ(PlatformGetLastError(), OXA_ERROR_NOT_ENOUGH_MEMORY) << Name(pool);
            MemPoolStats after = MemGetStats(MemCurrentPool() ? MemCurrentPool() : MemHeapPool());
            EXPECT_EQ(after.inUse, before.inUse) << Name(pool);
            // A failed grow leaves the old block and its bytes as they were.
            EXPECT_EQ(static_cast<uint8_t*>(blocks[0])[15], 0x77) << Name(pool);
            for (int i = 6; i <= 8; ++i) {
                void* p = MakeCall(call, blocks[0]);
                ASSERT_NE(p, nullptr) << Name(pool) << " call " << i;
                if (call == Call::kReallocGrow)
                    blocks[0] = p;
                else
                    blocks.push_back(p);
            }
            // Eight calls in all: the failed fifth counts, and calls 6 to 8 succeed.
            EXPECT_EQ(MemAllocationCount(), 8u);
            for (void* p : blocks)
                MemFree(p);
            TearDown();
        }
    }
}

TEST_F(MemPools, FreeingAndBadSizesOfReallocAreNotCounted) {
    void* p = MemAlloc(10);
    uint32_t before = MemAllocationCount();
    // Resizing to 0 frees the block and returns null; like freeing null and MemRealloc(nullptr,
    // 0), it adds nothing to the count.
    EXPECT_EQ(MemRealloc(p, 0), nullptr);
    MemFree(nullptr);
    EXPECT_EQ(MemRealloc(nullptr, 0), nullptr);
    EXPECT_EQ(MemAllocationCount(), before);
}

TEST_F(MemPools, ReallocOfNullIsAnAllocation) {
    UseArena(64 * 1024);
    uint32_t before = MemAllocationCount();
    void* p = MemRealloc(nullptr, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemAllocationCount(), before + 1);
    // The arena rounds 100 bytes up to 104.
    EXPECT_EQ(TlsfBlockSize(p), 104u);
    EXPECT_EQ(InUse(MemArenaPool()), 104u);
    MemFree(p);

    MemSetThreadPool(nullptr);
    UseHeapPool();
    void* q = MemRealloc(nullptr, 100);
    ASSERT_NE(q, nullptr);
    // The heap pool counts exactly 100 bytes and tracks the block as one tree node; resizing it to
    // 0 frees it and empties the tree.
    EXPECT_EQ(InUse(MemHeapPool()), 100u);
    EXPECT_EQ(CheckHeapTree(HeapPoolTree()).nodes, 1u);
    EXPECT_EQ(MemRealloc(q, 0), nullptr);
    EXPECT_EQ(InUse(MemHeapPool()), 0u);
    EXPECT_EQ(HeapPoolTree()->root, nullptr);
}

TEST_F(MemPools, ArenaRequestLeavesOneFreeBlockAndNeighboursMergeOnFree) {
    UseArena(64 * 1024);
    ArenaReport fresh = CheckArena(ArenaControl());
    ASSERT_EQ(fresh.freeSizes.size(), 1u);
    void* a = MemAlloc(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(TlsfBlockSize(a), 104u);
    // The 104-byte block takes 112 bytes of the free space, 8 more than its size.
    EXPECT_EQ(CheckArena(ArenaControl()).freeSizes, std::vector<size_t>{fresh.freeSizes[0] - 112});
    void* b = MemAlloc(300);
    MemFree(a);
    MemFree(b);
    ArenaReport merged = CheckArena(ArenaControl());
    EXPECT_EQ(merged.error, "");
    // Freeing both blocks merges them back into one free block of the original size.
    EXPECT_EQ(merged.freeSizes, fresh.freeSizes);
}

TEST_F(MemPools, ArenaBlocksGoBackToTheArenaWhateverTheThreadsPool) {
    UseArena(64 * 1024);
    MemHeapActivate();
    void* a = MemAlloc(100);
    void* b = MemAlloc(200);
    MemSetThreadPool(MemHeapPool());
    // Arena blocks go back to the arena whether the freeing thread uses the heap pool or no pool,
    // and the heap pool stays empty.
    MemFree(a);
    EXPECT_EQ(InUse(MemArenaPool()), 200u);
    std::thread([b] { MemFree(b); }).join(); // a thread without a pool
    EXPECT_EQ(InUse(MemArenaPool()), 0u);
    EXPECT_EQ(InUse(MemHeapPool()), 0u);
    EXPECT_EQ(HeapPoolTree()->root, nullptr);
    EXPECT_EQ(CheckArena(ArenaControl()).freeSizes.size(), 1u);
}

TEST_F(MemPools, ReallocKeepsABlockInItsOwnPool) {
    UseArena(64 * 1024);
    MemHeapActivate();
    auto* a = static_cast<uint8_t*>(MemAlloc(100));
    std::memset(a, 0x3C, 100);
    MemSetThreadPool(MemHeapPool());
    auto* grown = static_cast<uint8_t*>(MemRealloc(a, 1000));
    ASSERT_NE(grown, nullptr);
    // A resize keeps the block in the arena even though the thread's pool is now the heap pool,
    // and the bytes are copied.
    EXPECT_TRUE(TlsfContains(ArenaControl(), grown));
    EXPECT_EQ(grown[99], 0x3C);
    EXPECT_EQ(InUse(MemArenaPool()), 1000u);
    EXPECT_EQ(InUse(MemHeapPool()), 0u);
    MemFree(grown);
}

TEST_F(MemPools, CountsFollowEveryOperationAndThePeakStays) {
    UseHeapPool();
    void* a = MemAlloc(1000);
    void* b = MemAllocZero(500);
    EXPECT_EQ(MemGetStats(MemHeapPool()).inUse, 1500u);
    a = MemRealloc(a, 3000);
    EXPECT_EQ(MemGetStats(MemHeapPool()).inUse, 3500u);
    a = MemRealloc(a, 10);
    MemFree(b);
    MemPoolStats stats = MemGetStats(MemHeapPool());
    EXPECT_EQ(stats.inUse, 10u);
    // The peak keeps the largest inUse, 3000 + 500 after the grow, after usage drops to 10.
    EXPECT_EQ(stats.peak, 3500u);
    MemFree(a);
    EXPECT_EQ(MemGetStats(MemHeapPool()).inUse, 0u);
}

TEST_F(MemPools, AllocZeroClearsAReusedBlock) {
    for (Pool pool : kAllPools) {
        SetUp();
        Use(pool);
        auto* dirty = static_cast<uint8_t*>(MemAlloc(256));
        std::memset(dirty, 0xEE, 256);
        MemFree(dirty);
        auto* clean = static_cast<uint8_t*>(MemAllocZero(256));
        ASSERT_NE(clean, nullptr);
        if (pool == Pool::kArena) {
            // In the arena the freed block is reused, so zeroing must clear its old 0xEE bytes.
            EXPECT_EQ(clean, dirty); // the same block came back
        }
        EXPECT_TRUE(std::all_of(clean, clean + 256, [](uint8_t v) { return v == 0; }))
            << Name(pool);
        MemFree(clean);
        TearDown();
    }
}

TEST_F(MemPools, ArenaExhaustionSetsErrorEightAndChangesNothing) {
    UseArena(16 * 1024);
    // A 4000-byte block leaves too little of the 16 KiB arena for a 16 KiB request or a grow to 16
    // KiB.
    void* a = MemAlloc(4000);
    MemPoolStats before = MemGetStats(MemArenaPool());
    PlatformSetLastError(0);
    EXPECT_EQ(MemAlloc(16 * 1024), nullptr);
    EXPECT_EQ(PlatformGetLastError(), OXA_ERROR_NOT_ENOUGH_MEMORY);
    PlatformSetLastError(0);
    EXPECT_EQ(MemRealloc(a, 16 * 1024), nullptr);
    EXPECT_EQ(PlatformGetLastError(), OXA_ERROR_NOT_ENOUGH_MEMORY);
    MemPoolStats after = MemGetStats(MemArenaPool());
    // Failed requests change neither inUse nor peak, and the arena still checks as valid.
    EXPECT_EQ(after.inUse, before.inUse);
    EXPECT_EQ(after.peak, before.peak);
    EXPECT_EQ(CheckArena(ArenaControl()).error, "");
    MemFree(a);
}

TEST_F(MemPools, SelectorOfSixteenOrMoreMeansNoPoolAndErrorEightySeven) {
    UseHeapPool();
    for (uint32_t selector : {16u, 17u, 0xFFFFFFFFu}) {
        MemSetSelector(selector);
        PlatformSetLastError(0);
        // Selectors 16 and above still allocate, but set OXA_ERROR_INVALID_PARAMETER, report no
        // current pool and refuse a pool.
        void* p = MemAlloc(64);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(PlatformGetLastError(), OXA_ERROR_INVALID_PARAMETER) << selector;
        EXPECT_EQ(MemCurrentPool(), nullptr);
        EXPECT_FALSE(MemSetThreadPool(MemHeapPool()));
        EXPECT_EQ(InUse(MemHeapPool()), 0u) << selector;
        // The block was never tracked, so freeing it leaves the heap pool tree empty.
        MemFree(p); // an untracked block, freed past the active heap pool
        EXPECT_EQ(HeapPoolTree()->root, nullptr);
    }
}

TEST_F(MemPools, EachSlotHoldsAPoolPerThread) {
    // Each selector slot holds its own pool; slot 3 starts empty and is set here.
    UseHeapPool(); // slot 0
    MemSetSelector(3);
    EXPECT_EQ(MemCurrentPool(), nullptr);
    ASSERT_TRUE(MemSetThreadPool(MemArenaPool()));
    EXPECT_EQ(MemCurrentPool(), MemArenaPool());
    MemPool* seenByOther = MemArenaPool();
    // Another thread sees no pool in the same slot, so slots are per thread.
    std::thread([&seenByOther] { seenByOther = MemCurrentPool(); }).join();
    EXPECT_EQ(seenByOther, nullptr);
    MemSetSelector(0);
    EXPECT_EQ(MemCurrentPool(), MemHeapPool());
    MemSetSelector(15);
    EXPECT_TRUE(MemSetThreadPool(nullptr));
    MemSetSelector(3);
    EXPECT_TRUE(MemSetThreadPool(nullptr));
}

TEST_F(MemPools, AnInactivePoolServesAsNoPool) {
    // A pool chosen but never activated acts as no pool: a plain header of size 40, nothing
    // counted in the arena.
    ASSERT_TRUE(MemSetThreadPool(MemArenaPool())); // chosen, but never activated
    void* p = MemAlloc(40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeaderOf(p)->size, 40u);
    EXPECT_EQ(InUse(MemArenaPool()), 0u);
    MemFree(p);
}

TEST_F(MemPools, BlocksTakenWithoutAPoolStayUntrackedInTheHeapPool) {
    auto* loose = static_cast<uint8_t*>(MemAlloc(50));
    UseHeapPool();
    void* tracked = MemAlloc(60);
    // A block taken before the pool was in use stays untracked even when resized after it.
    loose = static_cast<uint8_t*>(MemRealloc(loose, 5000));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(InUse(MemHeapPool()), 60u);
    TreeReport tree = CheckHeapTree(HeapPoolTree());
    EXPECT_EQ(tree.error, "");
    EXPECT_EQ(tree.nodes, 1u);
    MemFree(loose);
    tree = CheckHeapTree(HeapPoolTree());
    EXPECT_EQ(tree.nodes, 1u);
    // Freeing the untracked block leaves the tracked one as the tree's only node.
    EXPECT_EQ(HeapPoolTree()->root, HeaderOf(tracked));
    EXPECT_EQ(InUse(MemHeapPool()), 60u);
    MemFree(tracked);
    EXPECT_EQ(HeapPoolTree()->root, nullptr);
}

#ifdef OXA_CAN_LIMIT_ADDRESS_SPACE
// Runs in a child process whose address space is capped, so the process heap refuses to grow.
bool HeapRefusalKeepsTheOldBlock() {
    MemHeapActivate();
    MemSetThreadPool(MemHeapPool());
    auto* p = static_cast<uint8_t*>(MemAlloc(100));
    std::memset(p, 0x42, 100);
    // The address space is capped at 1 GiB, so a 2 GiB resize must be refused.
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t{1} << 30;
    setrlimit(RLIMIT_AS, &limit);
    PlatformSetLastError(0);
    bool refused = MemRealloc(p, size_t{2} << 30) == nullptr;
    // The refusal must report not-enough-memory, keep the old bytes, leave the old block as the
    // tree's root and keep inUse at 100.
    return refused && PlatformGetLastError() == OXA_ERROR_NOT_ENOUGH_MEMORY && p[99] == 0x42 &&
           HeapPoolTree()->root == HeaderOf(p) && CheckHeapTree(HeapPoolTree()).error.empty() &&
           MemGetStats(MemHeapPool()).inUse == 100;
}

TEST_F(MemPools, HeapRefusalKeepsTheOldBlockTracked) {
    // EXPECT_EXIT runs this in a child process so the cap does not reach the test process; _Exit
    // ends the child at once with the result as its code.
    EXPECT_EXIT(std::_Exit(HeapRefusalKeepsTheOldBlock() ? 0 : 1), ::testing::ExitedWithCode(0),
                "");
}
#endif

TEST_F(MemPools, DeactivatingTheHeapPoolReleasesItsBlocksToThePlainHeap) {
    UseHeapPool();
    void* a = MemAlloc(10);
    void* b = MemAlloc(20);
    MemHeapDeactivate();
    // Blocks from the deactivated pool are freed without touching the fresh pool, which stays
    // empty.
    MemHeapActivate(); // a fresh, empty pool
    MemFree(a);
    MemFree(b);
    EXPECT_EQ(HeapPoolTree()->root, nullptr);
    EXPECT_EQ(InUse(MemHeapPool()), 0u);
}

TEST_F(MemPools, ArenaActivationRefusesSmallBlocksAndASecondArena) {
    std::vector<uint64_t> tiny(8);
    // 64 bytes are too few for an arena, and a second arena is refused while one is active.
    EXPECT_FALSE(MemArenaActivate(tiny.data(), tiny.size() * 8));
    UseArena(64 * 1024);
    std::vector<uint64_t> other(8 * 1024);
    EXPECT_FALSE(MemArenaActivate(other.data(), other.size() * 8));
}

// Record the pool the hook was last called with and how many times it ran.
MemPool* g_hookPool = nullptr;
int g_hookCalls = 0;
void RecordHook(MemPool* pool) {
    g_hookPool = pool;
    ++g_hookCalls;
}

TEST_F(MemPools, OutOfMemoryHookIsTheCurrentPoolsOwn) {
    g_hookCalls = 0;
    // The hook belongs to the arena pool only, so it runs only when the arena is the current pool.
    MemSetOutOfMemoryHook(MemArenaPool(), RecordHook);
    MemCallOutOfMemoryHook(); // no pool yet
    EXPECT_EQ(g_hookCalls, 0);
    UseHeapPool();
    MemCallOutOfMemoryHook(); // a pool without a hook
    EXPECT_EQ(g_hookCalls, 0);
    MemSetThreadPool(nullptr);
    UseArena(16 * 1024);
    MemCallOutOfMemoryHook();
    EXPECT_EQ(g_hookCalls, 1);
    EXPECT_EQ(g_hookPool, MemArenaPool());
}

} // namespace
