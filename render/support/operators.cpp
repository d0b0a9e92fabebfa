// The plug-in's own allocation operators, linked into render.so only (hidden there, so the
// host process keeps its own operators).
#include "support/mem.h"

#include <new>

void* operator new(size_t size) {
    void* p = MemAlloc(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { MemFree(p); }
void operator delete[](void* p) noexcept { MemFree(p); }
void operator delete(void* p, size_t) noexcept { MemFree(p); }
void operator delete[](void* p, size_t) noexcept { MemFree(p); }
