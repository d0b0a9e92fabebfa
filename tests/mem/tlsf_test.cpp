// The arena engine: list mapping, block shape after allocation, splitting, merging and
// reallocation in place.
#include "mem_test_support.h"

#include <cstring>

namespace {

struct ListCase {
    size_t size;
    uint32_t fl;
    uint32_t sl;
};

TEST(TlsfListOf, MapsSizesToRowsAndColumns) {
    // Below 256 bytes, row 0 has one column per 8 bytes, so 24 maps to column 3. Above that, the
    // row is the highest set bit minus 7 and the column is the next five bits: 1000 (highest bit
    // 9) gives row 2 and column (1000 - 512) / 16 = 30.
    const ListCase cases[] = {
        {0, 0, 0},
        {24, 0, 3},
        {248, 0, 31},
        {255, 0, 31},
        {256, 1, 0},
        {264, 1, 1},
        {511, 1, 31},
        {512, 2, 0},
        {1000, 2, 30},
        {1 << 20, 13, 0},
        {(1u << 31) + (1u << 26), 24, 1},
        {0xFFFFFFF8u, 24, 31},
    };
    for (const ListCase& c : cases) {
        TlsfListIndex at = TlsfListOf(c.size);
        EXPECT_EQ(at.fl, c.fl) << c.size;
        EXPECT_EQ(at.sl, c.sl) << c.size;
    }
}

class TlsfArena : public ::testing::Test {
  protected:
    static constexpr size_t kBytes = 64 * 1024;
    void SetUp() override {
        control_ = TlsfCreate(memory_.data(), kBytes);
        ASSERT_NE(control_, nullptr);
        ArenaReport fresh = Check();
        ASSERT_EQ(fresh.freeSizes.size(), 1u);
        whole_ = fresh.freeSizes[0];
    }
    ArenaReport Check() {
        ArenaReport report = CheckArena(control_);
        EXPECT_EQ(report.error, "");
        return report;
    }

    // The memory is held as 64-bit words so the arena start is 8-byte aligned.
    std::vector<uint64_t> memory_ = std::vector<uint64_t>(kBytes / 8);
    TlsfControl* control_ = nullptr;
    size_t whole_ = 0;
};

TEST_F(TlsfArena, OneFreeBlockSpansTheArenaAfterTheControlRecord) {
    EXPECT_EQ(static_cast<void*>(control_), memory_.data());
    EXPECT_EQ(control_->end, reinterpret_cast<uint8_t*>(memory_.data()) + kBytes);
    // Control record, the first block's header and the end sentinel's size word.
    EXPECT_EQ(whole_, kBytes - sizeof(TlsfControl) - 16 - 8);
}

TEST_F(TlsfArena, RequestTakesAnExactBlockAndLeavesTheRestFree) {
    void* p = TlsfMalloc(control_, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    // 100 rounds up to the 8-byte multiple 104.
    EXPECT_EQ(TlsfBlockSize(p), 104u);
    ArenaReport after = Check();
    ASSERT_EQ(after.freeSizes.size(), 1u);
    // The remaining free block also gives up 8 bytes for the header of the block that now follows
    // p.
    EXPECT_EQ(after.freeSizes[0], whole_ - 104 - 8);
    TlsfFree(control_, p);
    EXPECT_EQ(Check().freeSizes, std::vector<size_t>{whole_});
}

TEST_F(TlsfArena, FreeingNeighboursInEitherOrderMergesThem) {
    for (bool firstFirst : {true, false}) {
        void* a = TlsfMalloc(control_, 100);
        void* b = TlsfMalloc(control_, 200);
        void* guard = TlsfMalloc(control_, 8); // keeps b's successor used
        TlsfFree(control_, firstFirst ? a : b);
        EXPECT_EQ(Check().freeSizes.size(), 2u);
        TlsfFree(control_, firstFirst ? b : a);
        ArenaReport merged = Check();
        ASSERT_EQ(merged.freeSizes.size(), 2u);
        // The merged block holds a's 104 bytes, b's 8-byte header and b's 200 bytes; the second
        // free block is the tail after the guard.
        EXPECT_EQ(merged.freeSizes[0], 104u + 8 + 200);
        TlsfFree(control_, guard);
        EXPECT_EQ(Check().freeSizes, std::vector<size_t>{whole_});
    }
}

TEST_F(TlsfArena, RestBelowThirtyTwoBytesStaysWithTheBlock) {
    void* a = TlsfMalloc(control_, 200);
    void* guard = TlsfMalloc(control_, 8);
    TlsfFree(control_, a);               // a free 200-byte hole before a used block
    void* b = TlsfMalloc(control_, 176); // the rest (24 bytes with the header) is too small
    EXPECT_EQ(b, a);
    // The 24-byte rest would be an 8-byte header plus a 16-byte block, below the 24-byte minimum,
    // so b keeps all 200 bytes.
    EXPECT_EQ(TlsfBlockSize(b), 200u);
    void* c = TlsfMalloc(control_, 40); // the next request cannot use the hole
    EXPECT_NE(c, nullptr);
    // c lands outside the hole, so b, guard and c are the three used blocks.
    EXPECT_EQ(Check().usedBlocks, 3u);
    for (void* p : {b, c, guard})
        TlsfFree(control_, p);
    EXPECT_EQ(Check().freeSizes, std::vector<size_t>{whole_});
}

TEST_F(TlsfArena, SmallRequestsGetTheMinimumBlock) {
    // 0, 1 and 17 round up to the 24-byte minimum, and 24 is already a multiple of 8.
    for (size_t size : {0, 1, 17, 24}) {
        void* p = TlsfMalloc(control_, size);
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(TlsfBlockSize(p), 24u) << size;
        TlsfFree(control_, p);
    }
}

TEST_F(TlsfArena, ReallocGrowsAndShrinksInPlaceWhenTheNextBlockIsFree) {
    auto* p = static_cast<uint8_t*>(TlsfMalloc(control_, 64));
    std::memset(p, 0x5A, 64);
    // The free rest after p supplies the growth, so the block keeps both its address and its data.
    EXPECT_EQ(TlsfRealloc(control_, p, 4000), p);
    EXPECT_EQ(TlsfBlockSize(p), 4000u);
    EXPECT_EQ(p[63], 0x5A);
    EXPECT_EQ(Check().freeSizes, std::vector<size_t>{whole_ - 4000 - 8});
    // Shrinking splits off 3960 bytes, one 8-byte header included, and these join the free tail.
    EXPECT_EQ(TlsfRealloc(control_, p, 40), p);
    EXPECT_EQ(TlsfBlockSize(p), 40u);
    EXPECT_EQ(p[39], 0x5A);
    EXPECT_EQ(Check().freeSizes, std::vector<size_t>{whole_ - 40 - 8}); // rest merged
    TlsfFree(control_, p);
}

TEST_F(TlsfArena, ReallocMovesWhenTheNextBlockIsUsed) {
    auto* p = static_cast<uint8_t*>(TlsfMalloc(control_, 64));
    void* next = TlsfMalloc(control_, 64);
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<uint8_t>(i);
    auto* q = static_cast<uint8_t*>(TlsfRealloc(control_, p, 300));
    ASSERT_NE(q, nullptr);
    // With the next block used there is no room to grow in place, so the data is copied into a new
    // block.
    EXPECT_NE(q, p);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(q[i], i);
    EXPECT_EQ(Check().usedBlocks, 2u);
    TlsfFree(control_, q);
    TlsfFree(control_, next);
    EXPECT_EQ(Check().freeSizes, std::vector<size_t>{whole_});
}

TEST_F(TlsfArena, ExhaustionAnswersNullAndKeepsTheOldBlock) {
    EXPECT_EQ(TlsfMalloc(control_, whole_ + 8), nullptr);
    void* p = TlsfMalloc(control_, 100);
    // A failed reallocation leaves p allocated at its old size.
    EXPECT_EQ(TlsfRealloc(control_, p, whole_ + 8), nullptr);
    EXPECT_EQ(TlsfBlockSize(p), 104u);
    // The largest block size is refused as well, since it is far beyond this 64 KiB arena.
    EXPECT_EQ(TlsfMalloc(control_, TLSF_BLOCK_MAX), nullptr);
    TlsfFree(control_, p);
    EXPECT_EQ(Check().freeSizes, std::vector<size_t>{whole_});
}

TEST(TlsfCreate, RefusesBlocksTooSmallForTheControlRecordAndOneBlock) {
    std::vector<uint64_t> memory(sizeof(TlsfControl) / 8 + 8);
    // The control record plus 48 bytes holds exactly a 16-byte first header, the 24-byte minimum
    // block and the 8-byte sentinel word, matching the layout checked in the first arena test; one
    // byte fewer is refused.
    EXPECT_EQ(TlsfCreate(memory.data(), sizeof(TlsfControl) + 47), nullptr);
    EXPECT_NE(TlsfCreate(memory.data(), sizeof(TlsfControl) + 48), nullptr);
}

} // namespace
