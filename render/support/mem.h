// The plug-in's only allocator. Blocks come from the calling thread's current pool (a TLSF
// arena or a tracked heap pool) or, without one, from the process heap behind a 40-byte
// header. A process-wide allocation counter with a fail-at number makes the n-th allocation
// fail on purpose. Failures answer null with the last error code 8.
#pragma once

#include <cstddef>
#include <cstdint>

void* MemAlloc(size_t size);
void* MemAllocZero(size_t size);
void* MemRealloc(void* block, size_t size);
void MemFree(void* block);

// Set-up interface for tests and benchmarks: nothing in the plug-in itself creates pools.
struct MemPool;
using MemOutOfMemoryHook = void (*)(MemPool* pool);

struct MemPoolStats {
    uint64_t inUse;
    uint64_t peak;
};

MemPool* MemArenaPool();
MemPool* MemHeapPool();
// Activates the arena pool over [memory, memory + size); answers false when the block is too
// small to hold the control record and one block.
bool MemArenaActivate(void* memory, size_t size);
void MemArenaDeactivate();
void MemHeapActivate();
void MemHeapDeactivate();
// Chooses the thread-local slot (0..15) whose per-thread value is the current pool.
void MemSetSelector(uint32_t selector);
// Sets the calling thread's pool in the selected slot (null: no pool).
void MemSetThreadPool(MemPool* pool);
MemPool* MemCurrentPool();
MemPoolStats MemGetStats(const MemPool* pool);
void MemSetOutOfMemoryHook(MemPool* pool, MemOutOfMemoryHook hook);
// 0 turns the switch off; n makes the n-th counted call of MemAlloc/MemRealloc fail.
void MemSetFailAt(uint32_t n);
uint32_t MemAllocationCount();
void MemResetAllocationCount();
