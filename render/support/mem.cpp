/*
 * Routes the plug-in's allocations to one of two process-wide pools, or to none, and keeps byte
 * counts and peaks for each pool. The arena pool carves blocks from caller memory with a TLSF
 * engine. The heap pool and the no-pool case both use malloc with a 40-byte HeapNode header in
 * front of each block, and heap-pool blocks also go into an address-ordered tree. Each thread
 * picks its pool through a thread-local slot chosen by the shared selector, so MemSetSelector and
 * MemSetThreadPool must run before allocations land in a pool. Freeing and reallocating find a
 * block's pool from its address, and a call counter lets one chosen allocation call fail.
 */
#include "support/mem.h"

#include "platform/platform.h"
#include "support/heap_tree.h"
#include "support/mem_pool.h"
#include "support/tlsf.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Requests of 3 GiB (3 << 30 = 3221225472 bytes) or more are refused before any pool is touched.
constexpr uint64_t kSizeLimit = uint64_t{3} << 30;
constexpr uint32_t kSlotCount = 16;

// Process-wide state. Constant-initialised: the allocator may serve static constructors that
// run before any dynamic initialisation of this file.
constinit MemPool g_arena{};
constinit MemPool g_heap{};
constinit PlatformLock g_arenaLock{};
constinit PlatformLock g_heapLock{};
constinit HeapTree g_heapTree{};

constexpr uint32_t kNoSlot = OXA_TLS_INVALID;
// One thread-local index per selector value, assigned on first use by MemSetThreadPool; kNoSlot
// until then.
constinit std::atomic<uint32_t> g_slots[kSlotCount] = {
    kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot,
    kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot};
constinit std::atomic<uint32_t> g_selector{0};
constinit std::atomic<uint32_t> g_count{0};
// When nonzero, the MemAlloc or MemRealloc call whose number from CountCall equals this value
// fails as if memory were exhausted; calls are numbered from 1.
constinit std::atomic<uint32_t> g_failAt{0};

// Holds a pool's lock for a scope; a null pool takes no lock, which is how calls outside any pool
// run.
class PoolLock {
  public:
    explicit PoolLock(MemPool* pool) : pool_(pool) {
        if (pool_ != nullptr)
            PlatformLockEnter(pool_->lock);
    }
    ~PoolLock() {
        if (pool_ != nullptr)
            PlatformLockLeave(pool_->lock);
    }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

  private:
    MemPool* pool_;
};

// A pool is active exactly while its lock pointer is set.
bool IsActive(const MemPool* pool) {
    return pool != nullptr && pool->lock != nullptr;
}
TlsfControl* Arena() {
    return static_cast<TlsfControl*>(g_arena.engine);
}

// The slot's thread-local index, or kNoSlot (and error 87) when the selector names none.
uint32_t SelectedSlot() {
    uint32_t selector = g_selector.load(std::memory_order_relaxed);
    if (selector >= kSlotCount) {
        PlatformSetLastError(OXA_ERROR_INVALID_PARAMETER);
        return kNoSlot;
    }
    return g_slots[selector].load(std::memory_order_acquire);
}

MemPool* ThreadPool() {
    uint32_t index = SelectedSlot();
    return index == kNoSlot ? nullptr : static_cast<MemPool*>(PlatformTlsGet(index));
}

// The pool new blocks come from; a pool that is not active counts as none.
MemPool* AllocatingPool() {
    MemPool* pool = ThreadPool();
    return IsActive(pool) ? pool : nullptr;
}

// A block inside the arena's memory belongs to the arena; any other block is charged to the heap
// pool when it is active, and to no pool otherwise.
MemPool* OwningPool(const void* block) {
    if (IsActive(&g_arena) && TlsfContains(Arena(), block))
        return &g_arena;
    return IsActive(&g_heap) ? &g_heap : nullptr;
}

bool FailsNow(uint32_t n) {
    uint32_t failAt = g_failAt.load(std::memory_order_relaxed);
    return failAt != 0 && failAt == n;
}

uint32_t CountCall() {
    return g_count.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The header sits directly before the block: a 100-byte request mallocs 140 bytes and hands out
// the address 40 bytes in.
HeapNode* HeaderOf(void* block) {
    return static_cast<HeapNode*>(block) - 1;
}
void* BlockOf(HeapNode* header) {
    return header + 1;
}

// Whether a heap block is one of the heap pool's. Blocks taken while a thread had no pool stay
// untracked even when the heap pool is active, and are neither counted nor in the tree.
bool Tracked(MemPool* pool, const HeapNode* header) {
    return pool == &g_heap && HeapTreeHolds(&g_heapTree, header);
}

// The bytes a block counts for in its pool.
uint64_t CountedBytes(MemPool* pool, void* block) {
    if (pool == &g_arena)
        return TlsfBlockSize(block);
    HeapNode* header = HeaderOf(block);
    return Tracked(pool, header) ? header->size : 0;
}

void AddInUse(MemPool* pool, uint64_t bytes) {
    pool->inUse += bytes;
    if (pool->inUse > pool->peak)
        pool->peak = pool->inUse;
}

void* HeapAllocate(MemPool* pool, size_t size) {
    void* raw = std::malloc(size + sizeof(HeapNode));
    if (raw == nullptr)
        return nullptr;
    // The zeroed header has cleared links, so HeapTreeHolds reports a block that was never
    // inserted as untracked.
    auto* header = ::new (raw) HeapNode{};
    header->size = size;
    if (pool == &g_heap)
        HeapTreeInsert(&g_heapTree, header);
    return BlockOf(header);
}

void HeapRelease(MemPool* pool, void* block) {
    HeapNode* header = HeaderOf(block);
    if (Tracked(pool, header))
        HeapTreeRemove(&g_heapTree, header);
    std::free(header);
}

// On failure the old block stays valid, and tracked if it was.
void* HeapReallocate(MemPool* pool, void* block, size_t size) {
    if (block == nullptr)
        return HeapAllocate(pool, size);
    HeapNode* header = HeaderOf(block);
    bool tracked = Tracked(pool, header);
    // The tree is ordered by address and realloc may move the header, so the node leaves the tree
    // first and goes back under whichever address survives.
    if (tracked)
        HeapTreeRemove(&g_heapTree, header);
    auto* moved = static_cast<HeapNode*>(std::realloc(header, size + sizeof(HeapNode)));
    if (moved != nullptr)
        moved->size = size;
    if (tracked)
        HeapTreeInsert(&g_heapTree, moved != nullptr ? moved : header);
    return moved != nullptr ? BlockOf(moved) : nullptr;
}

void* Allocate(MemPool* pool, size_t size) {
    return pool == &g_arena ? TlsfMalloc(Arena(), size) : HeapAllocate(pool, size);
}

void* Reallocate(MemPool* pool, void* block, size_t size) {
    return pool == &g_arena ? TlsfRealloc(Arena(), block, size) : HeapReallocate(pool, block, size);
}

void ActivatePool(MemPool* pool, PlatformLock* lock, void* engine) {
    PlatformLockInit(lock);
    pool->engine = engine;
    pool->inUse = 0;
    pool->peak = 0;
    pool->lock = lock;
}

void DeactivatePool(MemPool* pool) {
    PlatformLock* lock = pool->lock;
    // Clearing the lock pointer before destroying the lock makes IsActive false first, so later
    // calls skip the pool.
    pool->lock = nullptr;
    pool->engine = nullptr;
    PlatformLockDestroy(lock);
}

} // namespace

void* MemAlloc(size_t size) {
    // The call is counted even when the size check then refuses it.
    uint32_t n = CountCall();
    if (size >= kSizeLimit)
        return nullptr;
    MemPool* pool = AllocatingPool();
    PoolLock lock(pool);
    void* block = FailsNow(n) ? nullptr : Allocate(pool, size);
    if (block == nullptr) {
        PlatformSetLastError(OXA_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (pool != nullptr)
        AddInUse(pool, CountedBytes(pool, block));
    return block;
}

void* MemAllocZero(size_t size) {
    void* block = MemAlloc(size);
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

void* MemRealloc(void* block, size_t size) {
    // A zero or oversized size frees the block and returns null, and such calls are not counted.
    if (size == 0 || size >= kSizeLimit) {
        MemFree(block);
        return nullptr;
    }
    if (FailsNow(CountCall())) {
        PlatformSetLastError(OXA_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // An existing block stays with the pool that owns it, whatever the thread's current pool; only
    // a null block uses the thread's pool.
    MemPool* pool = block != nullptr ? OwningPool(block) : AllocatingPool();
    PoolLock lock(pool);
    // The old count is read while the block is still valid; on failure nothing is subtracted and
    // the counts stay as they were.
    uint64_t oldBytes = block != nullptr && pool != nullptr ? CountedBytes(pool, block) : 0;
    void* moved = Reallocate(pool, block, size);
    if (moved == nullptr) {
        PlatformSetLastError(OXA_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (pool != nullptr) {
        pool->inUse -= oldBytes;
        AddInUse(pool, CountedBytes(pool, moved));
    }
    return moved;
}

void MemFree(void* block) {
    if (block == nullptr)
        return;
    MemPool* pool = OwningPool(block);
    PoolLock lock(pool);
    // The counted bytes are read from the block's header or from the engine, so they are
    // subtracted before the block is freed.
    if (pool != nullptr)
        pool->inUse -= CountedBytes(pool, block);
    if (pool == &g_arena)
        TlsfFree(Arena(), block);
    else
        HeapRelease(pool, block);
}

// Runs the hook of the calling thread's active pool, if that pool has one; a thread with no active
// pool triggers nothing.
void MemCallOutOfMemoryHook() {
    MemPool* pool = AllocatingPool();
    if (pool != nullptr && pool->outOfMemory != nullptr)
        pool->outOfMemory(pool);
}

MemPool* MemArenaPool() {
    return &g_arena;
}
MemPool* MemHeapPool() {
    return &g_heap;
}

bool MemArenaActivate(void* memory, size_t size) {
    if (IsActive(&g_arena))
        return false;
    TlsfControl* control = TlsfCreate(memory, size);
    if (control == nullptr)
        return false;
    ActivatePool(&g_arena, &g_arenaLock, control);
    return true;
}

void MemArenaDeactivate() {
    if (IsActive(&g_arena))
        DeactivatePool(&g_arena);
}

void MemHeapActivate() {
    if (IsActive(&g_heap))
        return;
    g_heapTree.root = nullptr;
    ActivatePool(&g_heap, &g_heapLock, &g_heapTree);
}

void MemHeapDeactivate() {
    if (!IsActive(&g_heap))
        return;
    {
        PoolLock lock(&g_heap);
        // Clearing every header's links leaves blocks that are still allocated untracked, so a
        // later MemFree finds no active heap pool and just frees them, with nothing counted.
        HeapTreeClear(&g_heapTree);
    }
    DeactivatePool(&g_heap);
}

void MemSetSelector(uint32_t selector) {
    g_selector.store(selector, std::memory_order_relaxed);
}

bool MemSetThreadPool(MemPool* pool) {
    uint32_t selector = g_selector.load(std::memory_order_relaxed);
    if (selector >= kSlotCount)
        return false;
    std::atomic<uint32_t>& slot = g_slots[selector];
    uint32_t index = slot.load(std::memory_order_acquire);
    if (index == kNoSlot) {
        // First use of the slot; another thread may be assigning it at the same moment.
        uint32_t fresh = PlatformTlsAlloc();
        if (fresh == OXA_TLS_INVALID)
            return false;
        // On a lost race compare_exchange_strong loads the winner's index into index, and this
        // thread's fresh index goes back to the platform.
        if (slot.compare_exchange_strong(index, fresh, std::memory_order_acq_rel))
            index = fresh;
        else
            PlatformTlsFree(fresh);
    }
    PlatformTlsSet(index, pool);
    return true;
}

MemPool* MemCurrentPool() {
    return ThreadPool();
}

MemPoolStats MemGetStats(MemPool* pool) {
    // An inactive pool's counters are read without a lock; pool is dereferenced, so it must not be
    // null.
    PoolLock lock(IsActive(pool) ? pool : nullptr);
    return {pool->inUse, pool->peak};
}

void MemSetOutOfMemoryHook(MemPool* pool, MemOutOfMemoryHook hook) {
    pool->outOfMemory = hook;
}

void MemSetFailAt(uint32_t n) {
    g_failAt.store(n, std::memory_order_relaxed);
}
uint32_t MemAllocationCount() {
    return g_count.load(std::memory_order_relaxed);
}
void MemResetAllocationCount() {
    g_count.store(0, std::memory_order_relaxed);
}
