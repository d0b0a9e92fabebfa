// A two-level segregated-fit (TLSF) allocator over one caller-provided memory block, the engine
// of the arena pool. Allocation and release take constant time: free blocks sit on 25 x 32
// segregated lists found through two levels of bitmaps. Blocks are 8-byte aligned, at least 24
// bytes, and carry an 8-byte size word in front of the caller's bytes. Not thread-safe: the
// arena pool locks around every call. The record layouts are public for the allocator's tests.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t TLSF_ALIGN = 8;
inline constexpr uint32_t TLSF_SL_LOG2 = 5;
inline constexpr uint32_t TLSF_SL_COUNT = 1u << TLSF_SL_LOG2;              // 32 lists per row
inline constexpr uint32_t TLSF_FL_SHIFT = TLSF_SL_LOG2 + 3;                // row 1 starts at 256
inline constexpr uint32_t TLSF_FL_MAX = 32;                                // requests below 2^32
inline constexpr uint32_t TLSF_FL_COUNT = TLSF_FL_MAX - TLSF_FL_SHIFT + 1; // 25 rows
inline constexpr size_t TLSF_SMALL_BLOCK = size_t{1} << TLSF_FL_SHIFT;
inline constexpr size_t TLSF_BLOCK_MAX = size_t{1} << TLSF_FL_MAX;

// Size-word flags.
inline constexpr size_t TLSF_FREE = 1;      // this block is free
inline constexpr size_t TLSF_PREV_FREE = 2; // the physically previous block is free

// A block header. `prevPhys` lies in the last 8 bytes of the previous block and is valid only
// while that block is free; a used block owns everything from `nextFree` on.
struct TlsfBlock {
    TlsfBlock* prevPhys;
    size_t size; // bytes the block offers, plus the two flags
    TlsfBlock* nextFree;
    TlsfBlock* prevFree;
};
static_assert(sizeof(TlsfBlock) == 32);

inline constexpr size_t TLSF_BLOCK_OVERHEAD = sizeof(size_t);                    // the size word
inline constexpr size_t TLSF_DATA_OFFSET = offsetof(TlsfBlock, nextFree);        // caller's bytes
inline constexpr size_t TLSF_BLOCK_MIN = sizeof(TlsfBlock) - sizeof(TlsfBlock*); // 24

// The control record at the start of the arena; the blocks follow it up to `end`. Empty lists
// and list ends point at `blockNull`.
struct TlsfControl {
    TlsfBlock blockNull;
    uint32_t flBitmap;
    uint32_t slBitmap[TLSF_FL_COUNT];
    TlsfBlock* heads[TLSF_FL_COUNT][TLSF_SL_COUNT];
    uint8_t* end;
};

struct TlsfListIndex {
    uint32_t fl;
    uint32_t sl;
};

// Builds an arena over [memory, memory + bytes). Answers null when the block cannot hold the
// control record and one minimum block, or would give one free block of 2^32 bytes or more.
TlsfControl* TlsfCreate(void* memory, size_t bytes);

// Null when no free block is large enough (or size is 2^32 or more).
void* TlsfMalloc(TlsfControl* control, size_t size);
void TlsfFree(TlsfControl* control, void* block);
// Null block allocates. On failure null, and the old block is left as it was.
void* TlsfRealloc(TlsfControl* control, void* block, size_t size);

// The bytes a used block offers (its size word without the flags).
size_t TlsfBlockSize(const void* block);
bool TlsfContains(const TlsfControl* control, const void* address);

// The first block of the arena (the physical walk ends at a used block of size 0).
TlsfBlock* TlsfFirstBlock(TlsfControl* control);
TlsfBlock* TlsfNextBlock(const TlsfBlock* block);
// The list a free block of `size` bytes belongs on.
TlsfListIndex TlsfListOf(size_t size);
