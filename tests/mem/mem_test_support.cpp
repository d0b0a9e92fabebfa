/*
 * Implements the checkers, the fixture and the random workload declared in the header. CheckArena
 * first walks the arena's physical block chain and collects every free block into a set. Only then
 * does it check the segregated free lists and their two bitmaps against that set, and each check
 * stops at the first broken rule and reports it as text. CheckHeapTree recursively checks the
 * red-black tree's colours, parent links and address order while summing node counts and sizes.
 * The workload fills each block with a window of one fixed random byte sequence and records which
 * window, so VerifyContents can compare later.
 */
#include "mem_test_support.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

// snprintf cuts longer texts to fit the 160 bytes, terminator included.
std::string Describe(const char* what, const void* where) {
    char text[160];
    std::snprintf(text, sizeof text, "%s at %p", what, where);
    return text;
}

bool BlockFree(const TlsfBlock* block) {
    return (block->size & TLSF_FREE) != 0;
}
bool BlockPrevFree(const TlsfBlock* block) {
    return (block->size & TLSF_PREV_FREE) != 0;
}
size_t BlockBytes(const TlsfBlock* block) {
    return block->size & ~(TLSF_FREE | TLSF_PREV_FREE);
}

auto Address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Walks the blocks from the first to the end sentinel; collects the free ones.
std::string WalkBlocks(TlsfControl* control, ArenaReport& report,
                       std::set<const TlsfBlock*>& freeBlocks) {
    const TlsfBlock* previous = nullptr;
    for (TlsfBlock* block = TlsfFirstBlock(control);; block = TlsfNextBlock(block)) {
        // This is checked before the size is read, so a bad size cannot lead the walk to read a
        // header outside the arena.
        if (Address(block) + TLSF_DATA_OFFSET > Address(control->end))
            return Describe("block header beyond the arena end", block);
        size_t size = BlockBytes(block);
        bool previousFree = previous != nullptr && BlockFree(previous);
        if (BlockPrevFree(block) != previousFree)
            return Describe("previous-free flag disagrees with the previous block", block);
        if (previousFree && block->prevPhys != previous)
            return Describe("back link does not name the free previous block", block);
        // A zero size marks the end sentinel, which must be used and must end exactly at
        // control->end; reaching it is the walk's only successful exit.
        if (size == 0) {
            if (BlockFree(block))
                return Describe("end sentinel marked free", block);
            if (Address(block) + TLSF_DATA_OFFSET != Address(control->end))
                return Describe("end sentinel not at the arena end", block);
            return {};
        }
        if (size % TLSF_ALIGN != 0 || size < TLSF_BLOCK_MIN)
            return Describe("block size not an 8-byte multiple of at least 24", block);
        // Freeing merges neighbours, so two free blocks in a row break the rule.
        if (BlockFree(block) && previousFree)
            return Describe("two neighbouring free blocks", block);
        if (BlockFree(block)) {
            freeBlocks.insert(block);
            report.freeSizes.push_back(size);
        } else {
            // usedBytes sums block sizes without headers, the same measure TlsfBlockSize gives, as
            // the stress test relies on.
            report.usedBytes += size;
            ++report.usedBlocks;
        }
        previous = block;
    }
}

// Walks one non-empty list.
std::string CheckList(const TlsfControl* control, uint32_t fl, uint32_t sl,
                      const std::set<const TlsfBlock*>& freeBlocks, size_t& listed) {
    const TlsfBlock* null = &control->blockNull;
    const TlsfBlock* previous = null;
    for (const TlsfBlock* block = control->heads[fl][sl]; block != null; block = block->nextFree) {
        if (freeBlocks.count(block) == 0)
            return Describe("listed block is not a free block of the arena", block);
        TlsfListIndex at = TlsfListOf(BlockBytes(block));
        if (at.fl != fl || at.sl != sl)
            return Describe("free block on the wrong list", block);
        // The first block's back link must be blockNull, and each later one must name the block
        // before it.
        if (block->prevFree != previous)
            return Describe("free list back link broken", block);
        // listed runs across all lists. Once it exceeds the number of free blocks, some block was
        // reached twice, and this also ends a cyclic list instead of looping forever: with 3 free
        // blocks, the 4th entry reached fails here.
        if (++listed > freeBlocks.size())
            return Describe("free list cycles", block);
        previous = block;
    }
    return {};
}

std::string CheckLists(const TlsfControl* control, const std::set<const TlsfBlock*>& freeBlocks) {
    if ((control->flBitmap >> TLSF_FL_COUNT) != 0)
        return "first-level bitmap has bits beyond the last row";
    size_t listed = 0;
    for (uint32_t fl = 0; fl < TLSF_FL_COUNT; ++fl) {
        bool rowBit = (control->flBitmap >> fl & 1u) != 0;
        if (rowBit != (control->slBitmap[fl] != 0))
            return Describe("first-level bit disagrees with its row", &control->slBitmap[fl]);
        for (uint32_t sl = 0; sl < TLSF_SL_COUNT; ++sl) {
            bool bit = (control->slBitmap[fl] >> sl & 1u) != 0;
            // A column's bit is set exactly when its list head is not the blockNull terminator.
            if (bit != (control->heads[fl][sl] != &control->blockNull))
                return Describe("second-level bit disagrees with its list",
                                &control->heads[fl][sl]);
            if (!bit)
                continue;
            if (std::string error = CheckList(control, fl, sl, freeBlocks, listed); !error.empty())
                return error;
        }
    }
    // Each listed block was a known free block, so a count below the set's size leaves some free
    // block on no list.
    if (listed != freeBlocks.size())
        return "a free block is on no list";
    return {};
}

// Answers the black height of the subtree, or -1 after recording an error.
int CheckSubtree(const HeapNode* node, const HeapNode* parent, uintptr_t low, uintptr_t high,
                 TreeReport& report) {
    // Empty children count as black leaves with height 1.
    if (node == nullptr)
        return 1;
    if (node->parent != parent) {
        report.error = Describe("parent link broken", node);
        return -1;
    }
    // low and high are exclusive bounds inherited from the ancestors: a left subtree must lie
    // below its parent's address, a right one above it.
    if (Address(node) <= low || Address(node) >= high) {
        report.error = Describe("node out of address order", node);
        return -1;
    }
    if (node->color != HEAP_RED && node->color != HEAP_BLACK) {
        report.error = Describe("node colour neither red nor black", node);
        return -1;
    }
    if (node->color == HEAP_RED && parent != nullptr && parent->color == HEAP_RED) {
        report.error = Describe("red node with a red parent", node);
        return -1;
    }
    // Counts are added before the children are checked, so after an error they cover only the
    // nodes visited.
    ++report.nodes;
    report.bytes += node->size;
    int left = CheckSubtree(node->left, node, low, Address(node), report);
    if (left < 0)
        return -1;
    int right = CheckSubtree(node->right, node, Address(node), high, report);
    if (right < 0)
        return -1;
    if (left != right) {
        report.error = Describe("black heights of the subtrees differ", node);
        return -1;
    }
    // A black node with two empty children gives 1 + 1 = 2; a red one gives 1.
    return left + (node->color == HEAP_BLACK ? 1 : 0);
}

// RandomSize never exceeds 64097 bytes, well below this length, and the 256 extra bytes let a
// window start at any of 256 offsets without running past the end.
constexpr size_t kPatternLength = 256 * 1024;
// The bytes a block holds: a window into this sequence, chosen by its pattern number.
const std::vector<uint8_t>& PatternBytes() {
    // The sequence is built once on first use from a fixed seed, so every block shares it; a
    // function-local static is initialized thread-safely, which matters when two workload threads
    // fill blocks at once.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kPatternLength + 256);
        std::mt19937 random(7);
        for (auto& v : b)
            v = static_cast<uint8_t>(random());
        return b;
    }();
    return bytes;
}
const uint8_t* PatternAt(uint32_t pattern) {
    // Only pattern % 256 picks the window, so patterns that differ by a multiple of 256 hold the
    // same bytes.
    return PatternBytes().data() + pattern % 256;
}

} // namespace

ArenaReport CheckArena(TlsfControl* control) {
    ArenaReport report;
    std::set<const TlsfBlock*> freeBlocks;
    // The lists are checked only after a clean walk, because they need the walk's set of free
    // blocks.
    report.error = WalkBlocks(control, report, freeBlocks);
    if (report.error.empty())
        report.error = CheckLists(control, freeBlocks);
    return report;
}

TreeReport CheckHeapTree(const HeapTree* tree) {
    TreeReport report;
    // A red root is reported without walking, which leaves nodes and bytes at zero.
    if (tree->root != nullptr && tree->root->color != HEAP_BLACK)
        report.error = "root is red";
    else
        CheckSubtree(tree->root, nullptr, 0, UINTPTR_MAX, report);
    return report;
}

TlsfControl* ArenaControl() {
    return static_cast<TlsfControl*>(MemArenaPool()->engine);
}
HeapTree* HeapPoolTree() {
    return static_cast<HeapTree*>(MemHeapPool()->engine);
}

namespace {
void ResetPools() {
    MemSetFailAt(0);
    MemSetSelector(0);
    MemSetThreadPool(nullptr);
    MemSetOutOfMemoryHook(MemArenaPool(), nullptr);
    MemSetOutOfMemoryHook(MemHeapPool(), nullptr);
    MemArenaDeactivate();
    MemHeapDeactivate();
}
} // namespace

void MemTest::SetUp() {
    ResetPools();
}
void MemTest::TearDown() {
    ResetPools();
}

void MemTest::UseArena(size_t bytes) {
    // Zeroed 64-bit words give an 8-byte aligned arena that the fixture owns for the whole test.
    arenaMemory_.assign(bytes / sizeof(uint64_t), 0);
    ASSERT_TRUE(MemArenaActivate(arenaMemory_.data(), bytes));
    ASSERT_TRUE(MemSetThreadPool(MemArenaPool()));
}

void MemTest::UseHeapPool() {
    MemHeapActivate();
    ASSERT_TRUE(MemSetThreadPool(MemHeapPool()));
}

// The size is rounded up to a multiple of 8 with a floor of 24: 0 and 17 give 24, 25 gives 32, and
// 100 gives 104.
size_t ArenaRequest(size_t size) {
    return std::max<size_t>((size + 7) & ~size_t{7}, 24);
}

Workload::Workload(Options options) : options_(options), random_(options.seed) {}

Workload::~Workload() {
    // The destructor also runs when an assertion ends a test early, so live blocks are freed
    // before TearDown deactivates the pools.
    FreeAll();
}

void Workload::Step() {
    uint32_t roll = random_() % 100;
    // Allocate more while below the target, release more above it.
    uint32_t allocateBelow = blocks_.size() < options_.targetLive ? 50 : 30;
    if (blocks_.empty() || roll < allocateBelow)
        Allocate();
    else if (roll < 75)
        Release();
    else
        Reallocate();
}

void Workload::VerifyContents() const {
    for (const Block& b : blocks_)
        ASSERT_EQ(std::memcmp(b.data, PatternAt(b.pattern), b.size), 0)
            << "block " << static_cast<const void*>(b.data) << " of " << b.size << " bytes";
}

void Workload::FreeAll() {
    for (const Block& b : blocks_)
        MemFree(b.data);
    blocks_.clear();
}

uint64_t Workload::RequestedBytes() const {
    uint64_t total = 0;
    for (const Block& b : blocks_)
        total += b.size;
    return total;
}

size_t Workload::RandomSize() {
    uint32_t roll = random_() % 100;
    // 65% of sizes fall in 0 to 256, 32% in 257 to 4096 and 3% in 4097 to 64096.
    if (roll < 65)
        return random_() % 257;
    if (roll < 97)
        return 257 + random_() % 3840;
    return 4097 + random_() % 60000;
}

size_t Workload::RandomIndex() {
    return random_() % blocks_.size();
}

bool Workload::ArmFailure() {
    // When enabled, one call in 50 is armed: fail-at is set one past the current allocation count,
    // so the next counted call is the one that fails.
    if (!options_.armFailures || random_() % 50 != 0)
        return false;
    MemSetFailAt(MemAllocationCount() + 1);
    return true;
}

void Workload::ExpectFailure(const void* result, bool armed) {
    // A failure must answer null and leave the not-enough-memory error; armed failures and
    // exhaustions are counted separately.
    ++(armed ? armedFailures_ : exhaustions_);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(PlatformGetLastError(), OXA_ERROR_NOT_ENOUGH_MEMORY);
}

Workload::Block Workload::Fill(uint8_t* data, size_t size) {
    auto pattern = static_cast<uint32_t>(random_());
    std::memcpy(data, PatternAt(pattern), size);
    return {data, size, pattern};
}

void Workload::Allocate() {
    size_t size = RandomSize();
    // how picks MemAlloc, MemAllocZero or MemRealloc on null. The last is given at least 1 byte,
    // because a zero size passed to MemRealloc is the freeing form that Release uses.
    uint32_t how = random_() % 3;
    bool armed = ArmFailure();
    PlatformSetLastError(0);
    void* result = how == 0   ? MemAlloc(size)
                   : how == 1 ? MemAllocZero(size)
                              : MemRealloc(nullptr, size == 0 ? 1 : size);
    // This is counted even when the call fails; the thread test compares the total with the rise
    // in MemAllocationCount.
    ++countedCalls_;
    // Disarming right away means an armed number this call did not use cannot make a later call
    // fail.
    MemSetFailAt(0);
    // An armed call must fail even when memory is free; an unarmed null is accepted only when
    // exhaustion is allowed.
    if (armed || (result == nullptr && options_.mayExhaust))
        return ExpectFailure(result, armed);
    ASSERT_NE(result, nullptr) << "allocation of " << size << " bytes failed";
    auto* data = static_cast<uint8_t*>(result);
    if (how == 1) {
        EXPECT_TRUE(std::all_of(data, data + size, [](uint8_t v) { return v == 0; }));
    }
    // A zero-size MemRealloc request was raised to 1 byte, so its block records 1. Other zero-size
    // blocks record 0, and Fill and VerifyContents then touch no bytes.
    blocks_.push_back(Fill(data, how == 2 && size == 0 ? 1 : size));
}

void Workload::Reallocate() {
    size_t index = RandomIndex();
    Block old = blocks_[index];
    // The + 1 keeps the size at least 1, so this never takes the freeing path; sizes run from 1 to
    // 64097.
    size_t size = RandomSize() + 1;
    bool armed = ArmFailure();
    PlatformSetLastError(0);
    void* result = MemRealloc(old.data, size);
    ++countedCalls_;
    MemSetFailAt(0);
    if (armed || (result == nullptr && options_.mayExhaust))
        return ExpectFailure(result, armed); // the old block stays, checked with the others
    ASSERT_NE(result, nullptr) << "reallocation to " << size << " bytes failed";
    auto* data = static_cast<uint8_t*>(result);
    // Only the bytes both sizes share must survive: going from 100 bytes to 40, the first 40 are
    // compared.
    size_t kept = std::min(old.size, size);
    ASSERT_EQ(std::memcmp(data, PatternAt(old.pattern), kept), 0) << "bytes lost by MemRealloc";
    blocks_[index] = Fill(data, size);
}

void Workload::Release() {
    size_t index = RandomIndex();
    Block old = blocks_[index];
    // The entry is swapped with the last one and popped, so the model's order changes but removal
    // takes constant time.
    blocks_[index] = blocks_.back();
    blocks_.pop_back();
    // One release in four goes through MemRealloc with size 0, and this call is left out of
    // countedCalls.
    if (random_() % 4 == 0)
        EXPECT_EQ(MemRealloc(old.data, 0), nullptr); // frees, not counted
    else
        MemFree(old.data);
}
