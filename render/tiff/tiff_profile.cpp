/*
 * Loads a colour profile from a memory block, a module resource or a file into a fresh MemAlloc
 * buffer, answering the buffer and its byte count. TiffProfileLoad zeroes the count and dispatches
 * on the location's kind to one loader. Each loader logs a warning and answers null on failure.
 * Object locations and unknown kinds are warned about and yield null.
 */
#include "tiff/tiff_profile.h"

#include "color/resource_load.h"
#include "config/file_open.h"
#include "support/log.h"
#include "support/mem.h"

#include <cstring>

namespace {

constexpr char kTag[] = "TiffProfileLoad";

uint8_t* LoadMemory(const QuelDataLoc* location, uint64_t* count) {
    *count = location->pData != nullptr ? location->cbSize : 0;
    auto* copy = static_cast<uint8_t*>(MemAlloc(*count));
    if (copy == nullptr) {
        LogMessage(LOG_WARNING, kTag,
                   "Could not allocate space for profile memory; size: %p, err: %d; ignoring",
                   LogPointer(*count), LogLastError());
        return nullptr;
    }
    // Skipped for zero so a null source pointer never reaches memcpy.
    if (*count != 0)
        std::memcpy(copy, location->pData, *count);
    return copy;
}

// Identifiers below OXA_RESOURCE_MAX_ID are integers, not names.
const char* ResourceName(const QuelDataLoc* location) {
    // Used only in the warning for a named resource.
    return location->uId >= OXA_RESOURCE_MAX_ID ? LogText(location->pName) : "";
}

// A module resource, by integer id or by name. Its bytes belong to the module and stay mapped
// with it: there is nothing to release after copying them.
uint8_t* LoadResource(const QuelDataLoc* location, uint64_t* count) {
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
    // On success bytes and size describe the resource where the module holds it; the copy below is
    // what the caller gets.
    uint32_t error = ResourceLoad(location->pFolder, location->pData, location->pSection,
                                  location->uId, &bytes, &size);
    if (error != 0) {
        if (location->uKind == QUEL_DATALOC_RESOURCE_ID)
            LogMessage(LOG_WARNING, kTag,
                       "Could not find or load specified profile resource; pSect: %s; lID: %d; "
                       "err: %d; ignoring",
                       LogText(location->pSection), static_cast<int>(location->uId),
                       static_cast<int>(error));
        else
            LogMessage(LOG_WARNING, kTag,
                       "Could not find or load specified profile resource; pSect: %s; pID: %s; "
                       "err: %d; ignoring",
                       LogText(location->pSection), ResourceName(location),
                       static_cast<int>(error));
        return nullptr;
    }
    auto* copy = static_cast<uint8_t*>(MemAlloc(size));
    if (copy == nullptr) {
        LogMessage(LOG_WARNING, kTag,
                   "Could not allocate space for profile resource; size: %p, err: %d; ignoring",
                   LogPointer(size), LogLastError());
        return nullptr;
    }
    if (size != 0)
        std::memcpy(copy, bytes, size);
    *count = size;
    return copy;
}

// The size is a 32-bit count, as the profile tag's is. A failed size query stops the load
// rather than reading into a buffer of a made-up size.
uint8_t* ReadOpenFile(PlatformFile* file, const char* path, uint64_t* count) {
    uint64_t size = 0;
    if (!PlatformFileSize(file, &size)) {
        LogMessage(LOG_WARNING, kTag, "Could not get size of file; pPath: %s, err: %d", path,
                   LogLastError());
        return nullptr;
    }
    auto wanted = static_cast<uint32_t>(size);
    auto* copy = static_cast<uint8_t*>(MemAlloc(wanted));
    if (copy == nullptr) {
        LogMessage(LOG_WARNING, kTag,
                   "Could not allocate space for profile file; size: %p, err: %d; ignoring",
                   LogPointer(wanted), LogLastError());
        return nullptr;
    }
    uint32_t done = 0;
    if (!PlatformFileRead(file, copy, wanted, &done)) {
        LogMessage(LOG_WARNING, kTag,
                   "Failed to read %p bytes from profile file; err: %d; ignoring",
                   LogPointer(wanted), LogLastError());
        // The buffer is released here because nothing else holds it after a failed read.
        MemFree(copy);
        return nullptr;
    }
    // A file that shrank since its size was taken gives only the bytes actually read.
    *count = done;
    return copy;
}

uint8_t* LoadFile(const QuelDataLoc* location, uint64_t* count) {
    // A null pData is tried as the empty path.
    const auto* path = location->pData != nullptr ? static_cast<const char*>(location->pData) : "";
    PlatformFile* file = nullptr;
    if (uint32_t error = FileOpen(path, OXA_FILE_READ, &file); error != 0) {
        LogMessage(LOG_WARNING, kTag, "Could not open file; pPath: %s, err: %d", path,
                   static_cast<int>(error));
        return nullptr;
    }
    uint8_t* copy = ReadOpenFile(file, path, count);
    // Closed whether or not the read succeeded; the copy outlives the handle.
    PlatformFileClose(file);
    return copy;
}

} // namespace

uint8_t* TiffProfileLoad(const QuelDataLoc* location, uint64_t* count) {
    *count = 0;
    switch (location->uKind) {
    case QUEL_DATALOC_MEMORY:
        return LoadMemory(location, count);
    case QUEL_DATALOC_RESOURCE_ID:
    case QUEL_DATALOC_RESOURCE_NAME:
        return LoadResource(location, count);
    case QUEL_DATALOC_FILE:
        return LoadFile(location, count);
    case QUEL_DATALOC_OBJECT:
        LogMessage(LOG_WARNING, kTag,
                   "The QUEL_DATALOC_OBJECT location is not supported; ignoring");
        return nullptr;
    default:
        LogMessage(LOG_WARNING, kTag, "Invalid location type: %u; ignoring", location->uKind);
        return nullptr;
    }
}
