// The pool record behind MemPool, for the allocator and its tests: the arena pool's engine is
// a TlsfControl (support/tlsf.h), the heap pool's a HeapTree (support/heap_tree.h).
#pragma once

#include "platform/platform.h"
#include "support/mem.h"

struct MemPool {
    PlatformLock* lock; // null: the pool is not active
    void* engine;
    uint64_t inUse; // bytes of the pool's live blocks
    uint64_t peak;  // highest inUse seen
    MemOutOfMemoryHook outOfMemory;
};
