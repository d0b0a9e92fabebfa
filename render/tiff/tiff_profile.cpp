#include "tiff/tiff_profile.h"

#include "platform/platform.h"
#include "support/log.h"
#include "support/mem.h"

#include <cstring>

namespace {

constexpr char kTag[] = "TiffProfileLoad";

int LastError() {
    return static_cast<int>(PlatformGetLastError());
}

// The messages print byte counts with %p.
void* AsPointer(uint64_t count) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(count));
}

uint8_t* LoadMemory(const QuelDataLoc* location, uint64_t* count) {
    *count = location->pData != nullptr ? location->cbSize : 0;
    auto* copy = static_cast<uint8_t*>(MemAlloc(*count));
    if (copy == nullptr) {
        LogMessage(LOG_WARNING, kTag,
                   "Could not allocate space for profile memory; size: %p, err: %d; ignoring",
                   AsPointer(*count), LastError());
        return nullptr;
    }
    if (*count != 0)
        std::memcpy(copy, location->pData, *count);
    return copy;
}

} // namespace

uint8_t* TiffProfileLoad(const QuelDataLoc* location, uint64_t* count) {
    *count = 0;
    switch (location->uKind) {
    case QUEL_DATALOC_MEMORY:
        return LoadMemory(location, count);
    case QUEL_DATALOC_OBJECT:
        LogMessage(LOG_WARNING, kTag,
                   "The QUEL_DATALOC_OBJECT location is not supported; ignoring");
        return nullptr;
    default:
        LogMessage(LOG_WARNING, kTag, "Invalid location type: %u; ignoring", location->uKind);
        return nullptr;
    }
}
