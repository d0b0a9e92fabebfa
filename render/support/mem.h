// The plug-in's only allocator. Blocks come from the calling thread's current pool (the TLSF
// arena pool or the tracked heap pool) or, without one, from the process heap behind a 40-byte
// header. Pools count their bytes in use and the peak. A process-wide allocation counter with
// a fail-at number makes the n-th allocation fail on purpose. Failures answer null with the
// last error code 8; requests of 3 GiB or more answer null and leave the error code alone.
#pragma once

#include <cstddef>
#include <cstdint>

// Null on failure. MemAlloc(0) answers a valid block.
void* MemAlloc(size_t size);
// As MemAlloc, with the `size` bytes zeroed.
void* MemAllocZero(size_t size);
// A null block allocates; size 0 (or 3 GiB and more) frees the block and answers null. On
// failure the old block stays valid. Blocks stay in the pool that owns them.
void* MemRealloc(void* block, size_t size);
// Null is ignored. A block inside the active arena always goes back to the arena.
void MemFree(void* block);

// Calls the current pool's out-of-memory hook, if the thread has a pool with a hook.
void MemCallOutOfMemoryHook();

// Set-up interface for tests and benchmarks: nothing in the plug-in itself creates pools,
// assigns thread-local slots, sets the selector or the fail-at number. Set-up is not
// synchronised with allocations that use the pool being set up.
struct MemPool;
using MemOutOfMemoryHook = void (*)(MemPool* pool);

struct MemPoolStats {
    uint64_t inUse;
    uint64_t peak;
};

MemPool* MemArenaPool();
MemPool* MemHeapPool();
// Activates the arena pool over [memory, memory + size), which the caller keeps until the
// arena is deactivated; counts start at 0. Answers false when the pool is already active or
// the block is smaller than the control record and one block, or 4 GiB or more.
bool MemArenaActivate(void* memory, size_t size);
// The arena's remaining blocks must not be used or freed afterwards.
void MemArenaDeactivate();
// Activates the heap pool with an empty tree; counts start at 0.
void MemHeapActivate();
// Blocks still tracked become untracked heap blocks that MemFree returns to the heap.
void MemHeapDeactivate();
// Chooses the thread-local slot whose per-thread value is the current pool; 16 and above name
// no slot (every lookup then sets error code 87 and finds no pool).
void MemSetSelector(uint32_t selector);
// Sets the calling thread's pool (null: none) in the selected slot. Answers false when the
// selector names no slot or no thread-local index is left.
bool MemSetThreadPool(MemPool* pool);
// The calling thread's value in the selected slot (a pool, active or not, or null).
MemPool* MemCurrentPool();
MemPoolStats MemGetStats(MemPool* pool);
void MemSetOutOfMemoryHook(MemPool* pool, MemOutOfMemoryHook hook);
// 0 turns the switch off; n makes the n-th counted call of MemAlloc/MemRealloc fail.
void MemSetFailAt(uint32_t n);
uint32_t MemAllocationCount();
void MemResetAllocationCount();
