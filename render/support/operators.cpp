// The plug-in's own allocation operators, linked into render.so only (local there, so the host
// process keeps its own operators). They never answer null: when the pools are exhausted the
// current pool's out-of-memory hook runs and std::bad_alloc is thrown, without a retry.
#include "support/mem.h"

#include <new>

namespace {
// The out-of-memory exception reads the same whatever C++ runtime the library is built with.
class OxaBadAlloc : public std::bad_alloc {
  public:
    const char* what() const noexcept override { return "bad allocation"; }
};
} // namespace

void* operator new(size_t size) {
    void* block = MemAlloc(size);
    if (block == nullptr) {
        MemCallOutOfMemoryHook();
        throw OxaBadAlloc();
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
