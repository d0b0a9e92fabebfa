/*
 * Implements the TLSF arena. TlsfCreate must run first: it places the control record at the
 * 8-aligned start of the caller's memory, then one free block, then a zero-size used sentinel
 * whose size word ends at `end`. Allocation rounds the request up to a list index, finds the first
 * non-empty list at or above it through the two bitmaps, unlinks that block, marks it used and
 * trims off any rest large enough to stand alone. Freeing marks the block free, merges it with
 * free physical neighbours through the size-word flags and `prevPhys`, and pushes the result on
 * its list. Realloc grows in place into a free successor when it can, and otherwise moves the
 * block.
 */
#include "support/tlsf.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Block sizes are 8-byte multiples, so the two low bits of the size word are free for these flags.
constexpr size_t kFlags = TLSF_FREE | TLSF_PREV_FREE;

// Keeps the first block, which starts right after the control record, 8-byte aligned.
static_assert(sizeof(TlsfControl) % TLSF_ALIGN == 0);
// Row 0 then splits 0..255 into 32 lists exactly 8 bytes wide, one per aligned size.
static_assert(TLSF_SMALL_BLOCK / TLSF_SL_COUNT == TLSF_ALIGN);

size_t SizeOf(const TlsfBlock* block) {
    return block->size & ~kFlags;
}
bool IsFree(const TlsfBlock* block) {
    return (block->size & TLSF_FREE) != 0;
}
bool IsPrevFree(const TlsfBlock* block) {
    return (block->size & TLSF_PREV_FREE) != 0;
}
void SetFlag(TlsfBlock* block, size_t flag, bool on) {
    block->size = on ? block->size | flag : block->size & ~flag;
}

uint8_t* DataOf(const TlsfBlock* block) {
    return reinterpret_cast<uint8_t*>(const_cast<TlsfBlock*>(block)) + TLSF_DATA_OFFSET;
}
TlsfBlock* BlockAt(uint8_t* address) {
    return reinterpret_cast<TlsfBlock*>(address);
}
TlsfBlock* BlockOf(const void* data) {
    return BlockAt(static_cast<uint8_t*>(const_cast<void*>(data)) - TLSF_DATA_OFFSET);
}
// The next block's header starts in the last 8 bytes of this block (its `prevPhys`).
TlsfBlock* NextOf(const TlsfBlock* block) {
    // Worked: a block at A with size 48 has data A+16..A+64, so the next header starts at A+56,
    // and its size word is at A+64.
    return BlockAt(DataOf(block) + SizeOf(block) - TLSF_BLOCK_OVERHEAD);
}

TlsfBlock* LinkNext(TlsfBlock* block) {
    TlsfBlock* next = NextOf(block);
    next->prevPhys = block;
    return next;
}
// The successor's PREV_FREE flag and back link are what let a later free of that successor merge
// backwards.
void MarkFree(TlsfBlock* block) {
    SetFlag(LinkNext(block), TLSF_PREV_FREE, true);
    SetFlag(block, TLSF_FREE, true);
}
void MarkUsed(TlsfBlock* block) {
    SetFlag(NextOf(block), TLSF_PREV_FREE, false);
    SetFlag(block, TLSF_FREE, false);
}

uint32_t HighestBit(size_t value) {
    return static_cast<uint32_t>(std::bit_width(value)) - 1;
}
uint32_t LowestBit(uint32_t value) {
    return static_cast<uint32_t>(std::countr_zero(value));
}

// Rounds a request up so that the first block of its list is large enough: the list's lower
// bound is then at least the request.
size_t SearchSize(size_t size) {
    // Example: 300 becomes 307, which lands in list (1,6), starting at 304; list (1,5) covers
    // 296..303 and could hand out a 296-byte block.
    if (size >= TLSF_SL_COUNT)
        size += (size_t{1} << (HighestBit(size) - TLSF_SL_LOG2)) - 1;
    return size;
}

void InsertFree(TlsfControl* control, TlsfBlock* block) {
    TlsfListIndex at = TlsfListOf(SizeOf(block));
    TlsfBlock* head = control->heads[at.fl][at.sl];
    block->nextFree = head;
    // The new head's predecessor is `blockNull`, so RemoveFree can unlink any member without
    // testing for null.
    block->prevFree = &control->blockNull;
    head->prevFree = block;
    control->heads[at.fl][at.sl] = block;
    control->flBitmap |= 1u << at.fl;
    control->slBitmap[at.fl] |= 1u << at.sl;
}

void RemoveFree(TlsfControl* control, TlsfBlock* block) {
    TlsfListIndex at = TlsfListOf(SizeOf(block));
    TlsfBlock* prev = block->prevFree;
    TlsfBlock* next = block->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    // Only removing a list's head can empty that list, so the bitmaps change only then.
    if (control->heads[at.fl][at.sl] != block)
        return;
    control->heads[at.fl][at.sl] = next;
    if (next != &control->blockNull)
        return;
    control->slBitmap[at.fl] &= ~(1u << at.sl);
    if (control->slBitmap[at.fl] == 0)
        control->flBitmap &= ~(1u << at.fl);
}

// The head of the first non-empty list at or above `at`, found through the bitmaps.
TlsfBlock* FindSuitable(const TlsfControl* control, TlsfListIndex at) {
    // Same row from `at.sl` upward first; otherwise the lowest non-empty higher row, where every
    // list is large enough, so its lowest set list is taken.
    uint32_t slMap = control->slBitmap[at.fl] & (~0u << at.sl);
    if (slMap == 0) {
        if (at.fl + 1 >= TLSF_FL_COUNT)
            return nullptr;
        uint32_t flMap = control->flBitmap & (~0u << (at.fl + 1));
        if (flMap == 0)
            return nullptr;
        at.fl = LowestBit(flMap);
        slMap = control->slBitmap[at.fl];
    }
    return control->heads[at.fl][LowestBit(slMap)];
}

TlsfBlock* TakeFree(TlsfControl* control, size_t size) {
    TlsfListIndex at = TlsfListOf(SearchSize(size));
    // SearchSize can push a request just below 2^32 past the last row: 2^32 - 8 plus 2^26 - 1 has
    // highest bit 32, giving row 25.
    if (at.fl >= TLSF_FL_COUNT)
        return nullptr;
    TlsfBlock* block = FindSuitable(control, at);
    if (block != nullptr)
        RemoveFree(control, block);
    return block;
}

// `into` takes over `block` and its size word.
TlsfBlock* Absorb(TlsfBlock* into, const TlsfBlock* block) {
    // The absorbed block's size word becomes data, hence the extra 8 bytes; `into` keeps its own
    // flags. Example: 48 and 24 merge into 80.
    into->size += SizeOf(block) + TLSF_BLOCK_OVERHEAD;
    LinkNext(into);
    return into;
}

TlsfBlock* MergePrev(TlsfControl* control, TlsfBlock* block) {
    if (!IsPrevFree(block))
        return block;
    // `prevPhys` is read only when the flag says the predecessor is free, the only time it is kept
    // current.
    TlsfBlock* prev = block->prevPhys;
    RemoveFree(control, prev);
    return Absorb(prev, block);
}

TlsfBlock* MergeNext(TlsfControl* control, TlsfBlock* block) {
    TlsfBlock* next = NextOf(block);
    // The end sentinel is never free, so merging stops there.
    if (!IsFree(next))
        return block;
    RemoveFree(control, next);
    return Absorb(block, next);
}

// Cuts a used block down to `size` when the rest can form a block of its own; the rest goes
// back to the free lists, merged with a free successor.
void Trim(TlsfControl* control, TlsfBlock* block, size_t size) {
    // The rest needs a size word plus 24 bytes, 32 past `size`. Example: a 96-byte block cut to 40
    // leaves a 48-byte free rest; a 64-byte block stays whole.
    if (SizeOf(block) < size + sizeof(TlsfBlock))
        return;
    TlsfBlock* rest = BlockAt(DataOf(block) + size - TLSF_BLOCK_OVERHEAD);
    rest->size = SizeOf(block) - size - TLSF_BLOCK_OVERHEAD; // previous (used) block, not free
    block->size = size | (block->size & kFlags);
    MarkFree(rest);
    InsertFree(control, MergeNext(control, rest));
}

// The block size serving a request: 8-byte multiple, at least the minimum; 0 when too large.
size_t RequestSize(size_t size) {
    if (size >= TLSF_BLOCK_MAX)
        return 0;
    // Example: 0 gives 24, 25 gives 32.
    size_t aligned = (size + TLSF_ALIGN - 1) & ~(TLSF_ALIGN - 1);
    return std::max(aligned, TLSF_BLOCK_MIN);
}

} // namespace

TlsfListIndex TlsfListOf(size_t size) {
    if (size < TLSF_SMALL_BLOCK)
        return {0, static_cast<uint32_t>(size / (TLSF_SMALL_BLOCK / TLSF_SL_COUNT))};
    uint32_t high = HighestBit(size);
    // The five bits below the highest pick the list, with the leading bit xored away. Example: 300
    // has highest bit 8; 300 >> 3 = 37, 37 ^ 32 = 5, giving (1,5).
    auto sl = static_cast<uint32_t>(size >> (high - TLSF_SL_LOG2)) ^ TLSF_SL_COUNT;
    return {high - (TLSF_FL_SHIFT - 1), sl};
}

TlsfControl* TlsfCreate(void* memory, size_t bytes) {
    auto start = reinterpret_cast<uintptr_t>(memory);
    uintptr_t base = (start + TLSF_ALIGN - 1) & ~uintptr_t{TLSF_ALIGN - 1};
    uintptr_t end = (start + bytes) & ~uintptr_t{TLSF_ALIGN - 1};
    // Control record, the first block's header, its minimum bytes and the end sentinel.
    size_t overhead = sizeof(TlsfControl) + TLSF_DATA_OFFSET + TLSF_BLOCK_OVERHEAD;
    // `end < base` catches a region too small to reach the next 8-byte boundary.
    if (end < base || end - base < overhead + TLSF_BLOCK_MIN)
        return nullptr;
    size_t firstSize = end - base - overhead;
    if (firstSize >= TLSF_BLOCK_MAX)
        return nullptr;

    auto* control = ::new (reinterpret_cast<void*>(base)) TlsfControl{};
    control->blockNull.nextFree = &control->blockNull;
    control->blockNull.prevFree = &control->blockNull;
    for (auto& row : control->heads)
        std::fill(std::begin(row), std::end(row), &control->blockNull);
    control->end = reinterpret_cast<uint8_t*>(end);

    TlsfBlock* first = TlsfFirstBlock(control);
    first->size = firstSize | TLSF_FREE;
    InsertFree(control, first);
    // The sentinel's size word fills the last 8 bytes before `end`; at size 0 and not FREE, it
    // ends the physical walk and is never merged.
    TlsfBlock* sentinel = LinkNext(first);
    sentinel->size = TLSF_PREV_FREE;
    return control;
}

void* TlsfMalloc(TlsfControl* control, size_t size) {
    size_t request = RequestSize(size);
    if (request == 0)
        return nullptr;
    TlsfBlock* block = TakeFree(control, request);
    if (block == nullptr)
        return nullptr;
    // Clears the successor's PREV_FREE before Trim, which sets it again if a free rest is cut off.
    MarkUsed(block);
    Trim(control, block, request);
    return DataOf(block);
}

void TlsfFree(TlsfControl* control, void* data) {
    TlsfBlock* block = BlockOf(data);
    MarkFree(block);
    block = MergePrev(control, block);
    InsertFree(control, MergeNext(control, block));
}

void* TlsfRealloc(TlsfControl* control, void* data, size_t size) {
    if (data == nullptr)
        return TlsfMalloc(control, size);
    size_t request = RequestSize(size);
    if (request == 0)
        return nullptr;
    TlsfBlock* block = BlockOf(data);
    TlsfBlock* next = NextOf(block);
    size_t current = SizeOf(block);
    size_t combined = current + SizeOf(next) + TLSF_BLOCK_OVERHEAD;
    // Moves when the block must grow and the successor is used, or too small even with its size
    // word absorbed; on a failed move the old block is untouched.
    if (request > current && (!IsFree(next) || request > combined)) {
        void* moved = TlsfMalloc(control, size);
        if (moved != nullptr) {
            std::memcpy(moved, data, std::min(current, size));
            TlsfFree(control, data);
        }
        return moved;
    }
    // After the merge, the new successor still has PREV_FREE from the absorbed free block;
    // MarkUsed clears it.
    if (request > current) {
        MergeNext(control, block);
        MarkUsed(block);
    }
    Trim(control, block, request);
    return data;
}

size_t TlsfBlockSize(const void* data) {
    return SizeOf(BlockOf(data));
}

bool TlsfContains(const TlsfControl* control, const void* address) {
    auto at = reinterpret_cast<uintptr_t>(address);
    // The range starts at the control record, so addresses inside the record also count as
    // contained.
    return at >= reinterpret_cast<uintptr_t>(control) &&
           at < reinterpret_cast<uintptr_t>(control->end);
}

TlsfBlock* TlsfFirstBlock(TlsfControl* control) {
    return reinterpret_cast<TlsfBlock*>(control + 1);
}

TlsfBlock* TlsfNextBlock(const TlsfBlock* block) {
    return NextOf(block);
}
