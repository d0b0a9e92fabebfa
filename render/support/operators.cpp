// The plug-in's own allocation operators, linked into render.so only (local there, so the host
// process keeps its own operators). They never answer null: when the pools are exhausted the
// current pool's out-of-memory hook runs and std::bad_alloc is thrown, without a retry.
#include "support/mem.h"

#include <new>

void* operator new(size_t size) {
    void* block = MemAlloc(size);
    if (block == nullptr) {
        MemCallOutOfMemoryHook();
        throw std::bad_alloc();
    }
    return block;
}
void* operator new[](size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    MemFree(block);
}
void operator delete[](void* block) noexcept {
    MemFree(block);
}
void operator delete(void* block, size_t) noexcept {
    MemFree(block);
}
void operator delete[](void* block, size_t) noexcept {
    MemFree(block);
}
