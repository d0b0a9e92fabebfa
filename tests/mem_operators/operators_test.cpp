// The plug-in's allocation operators. They replace this whole program's operators (as they do
// inside render.so), so the pool is switched only around the code under test, never across a
// test assertion.
#include "platform/platform.h"
#include "support/mem.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace {

// Blocks pass through here so that the compiler cannot drop a new/delete pair.
void* volatile g_escape = nullptr;

MemPool* g_hookPool = nullptr;
int g_hookCalls = 0;
void RecordHook(MemPool* pool) {
    g_hookPool = pool;
    ++g_hookCalls;
}

struct Observed {
    uint32_t counted = 0;
    uint64_t inUseWhileLive = 0;
    uint64_t inUseAfter = 0;
    bool threw = false;
    std::string text;
};

class Operators : public ::testing::Test {
  protected:
    void SetUp() override {
        g_hookCalls = 0;
        g_hookPool = nullptr;
        ASSERT_TRUE(MemArenaActivate(arena_.data(), arena_.size() * sizeof(uint64_t)));
        MemSetOutOfMemoryHook(MemArenaPool(), RecordHook);
    }
    void TearDown() override {
        MemSetOutOfMemoryHook(MemArenaPool(), nullptr);
        MemArenaDeactivate();
    }
    std::vector<uint64_t> arena_ = std::vector<uint64_t>(8 * 1024);
};

// `new` of 100 bytes and `delete`, single and array forms, in the arena.
template <bool Array> Observed NewAndDeleteInTheArena() {
    Observed seen;
    uint32_t before = MemAllocationCount();
    MemSetThreadPool(MemArenaPool());
    if constexpr (Array) {
        auto* bytes = new uint8_t[100];
        g_escape = bytes;
        seen.inUseWhileLive = MemGetStats(MemArenaPool()).inUse;
        delete[] bytes;
    } else {
        auto* bytes = new std::array<uint8_t, 100>;
        g_escape = bytes;
        seen.inUseWhileLive = MemGetStats(MemArenaPool()).inUse;
        delete bytes;
    }
    seen.inUseAfter = MemGetStats(MemArenaPool()).inUse;
    MemSetThreadPool(nullptr);
    seen.counted = MemAllocationCount() - before;
    return seen;
}

// A `new` whose allocation is made to fail through the fail-at switch.
Observed FailingNew(MemPool* pool) {
    Observed seen;
    MemSetThreadPool(pool);
    MemSetFailAt(MemAllocationCount() + 1);
    try {
        auto* bytes = new std::array<uint8_t, 100>;
        g_escape = bytes;
        delete bytes;
    } catch (const std::bad_alloc& error) {
        seen.threw = true;
        seen.text = error.what();
    }
    MemSetFailAt(0);
    MemSetThreadPool(nullptr);
    seen.inUseAfter = MemGetStats(MemArenaPool()).inUse;
    return seen;
}

TEST_F(Operators, NewAndDeleteGoThroughTheCurrentPool) {
    for (const Observed& seen : {NewAndDeleteInTheArena<false>(), NewAndDeleteInTheArena<true>()}) {
        EXPECT_EQ(seen.counted, 1u);
        EXPECT_EQ(seen.inUseWhileLive, 104u);
        EXPECT_EQ(seen.inUseAfter, 0u);
    }
    EXPECT_EQ(g_hookCalls, 0);
}

TEST_F(Operators, FailedNewCallsThePoolsHookAndThrowsBadAlloc) {
    Observed seen = FailingNew(MemArenaPool());
    EXPECT_TRUE(seen.threw);
    EXPECT_EQ(seen.text, "bad allocation");
    EXPECT_EQ(seen.inUseAfter, 0u);
    EXPECT_EQ(g_hookCalls, 1); // once: the allocation is not retried
    EXPECT_EQ(g_hookPool, MemArenaPool());
}

TEST_F(Operators, FailedNewWithoutAPoolThrowsWithoutAHook) {
    Observed seen = FailingNew(nullptr);
    EXPECT_TRUE(seen.threw);
    EXPECT_EQ(g_hookCalls, 0);
}

} // namespace
