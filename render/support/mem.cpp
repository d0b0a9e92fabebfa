// Interim allocator: process heap only. Replaced by the pooled allocator.
#include "support/mem.h"

#include "platform/platform.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<uint32_t> g_count{0};
uint32_t g_failAt = 0;
constexpr size_t kHeader = 40;
constexpr size_t kLimit = size_t{3} << 30;
} // namespace

void* MemAlloc(size_t size) {
    uint32_t n = ++g_count;
    if (size >= kLimit)
        return nullptr;
    auto* header = g_failAt != 0 && g_failAt == n
                       ? nullptr
                       : static_cast<uint8_t*>(std::malloc(size + kHeader));
    if (header == nullptr) {
        PlatformSetLastError(OXA_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(header + 32, &size, sizeof size);
    return header + kHeader;
}

void* MemAllocZero(size_t size) {
    void* p = MemAlloc(size);
    if (p != nullptr)
        std::memset(p, 0, size);
    return p;
}

void* MemRealloc(void* block, size_t size) {
    if (size == 0 || size >= kLimit) {
        MemFree(block);
        return nullptr;
    }
    uint32_t n = ++g_count;
    if (g_failAt != 0 && g_failAt == n)
        return nullptr;
    uint8_t* old = block ? static_cast<uint8_t*>(block) - kHeader : nullptr;
    auto* header = static_cast<uint8_t*>(std::realloc(old, size + kHeader));
    if (header == nullptr)
        return nullptr;
    std::memcpy(header + 32, &size, sizeof size);
    return header + kHeader;
}

void MemFree(void* block) {
    if (block != nullptr)
        std::free(static_cast<uint8_t*>(block) - kHeader);
}

void MemSetFailAt(uint32_t n) { g_failAt = n; }
uint32_t MemAllocationCount() { return g_count; }
void MemResetAllocationCount() { g_count = 0; }
