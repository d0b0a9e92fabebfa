/*
 * Maps the plug-in's file mode flags onto a platform open. CreationFromFlags and ShareFromFlags
 * translate the bits into a PlatformFileMode, and FileOpen opens the file through the platform.
 * For append it also moves to the end before handing the file out.
 */
#include "config/file_open.h"

#include "platform/platform.h"

namespace {

bool CreationFromFlags(uint32_t flags, PlatformFileCreation* creation) {
    // Only the creation bits decide; e.g. flags 0x112 mask to 0x10, OpenAlways, while 0x40, 0x60
    // and 0x70 are refused.
    switch (flags & OXA_FILE_CREATION_MASK) {
    case OXA_FILE_OPEN_EXISTING:
        *creation = PlatformFileCreation::OpenExisting;
        return true;
    case OXA_FILE_OPEN_ALWAYS:
        *creation = PlatformFileCreation::OpenAlways;
        return true;
    case OXA_FILE_TRUNCATE_EXISTING:
        *creation = PlatformFileCreation::TruncateExisting;
        return true;
    case OXA_FILE_CREATE_ALWAYS:
        *creation = PlatformFileCreation::CreateAlways;
        return true;
    case OXA_FILE_CREATE_NEW:
        *creation = PlatformFileCreation::CreateNew;
        return true;
    default:
        return false;
    }
}

// Write sharing goes with write access, read sharing with read-only access.
uint32_t ShareFromFlags(uint32_t flags) {
    // A read-write open gets write sharing only.
    if ((flags & OXA_FILE_WRITE) != 0)
        return OXA_FILE_SHARE_WRITE;
    return (flags & OXA_FILE_READ) != 0 ? OXA_FILE_SHARE_READ : 0;
}

} // namespace

uint32_t FileOpen(const char* path, uint32_t flags, PlatformFile** file) {
    *file = nullptr;
    PlatformFileMode mode{};
    if (!CreationFromFlags(flags, &mode.creation)) {
        // The code is both stored as the last error and returned, so the caller sees it whichever
        // way it asks.
        PlatformSetLastError(OXA_ERROR_INVALID_PARAMETER);
        return OXA_ERROR_INVALID_PARAMETER;
    }
    mode.read = (flags & OXA_FILE_READ) != 0;
    mode.write = (flags & OXA_FILE_WRITE) != 0;
    mode.share = ShareFromFlags(flags);
    mode.deleteOnClose = (flags & OXA_FILE_TEMPORARY) != 0;
    PlatformFile* opened = nullptr;
    if (uint32_t error = PlatformFileOpen(path, mode, &opened); error != 0)
        return error;
    if ((flags & OXA_FILE_APPEND) != 0 &&
        !PlatformFileSeek(opened, 0, PlatformSeekOrigin::End, nullptr)) {
        // The error is fetched before closing and set again afterward, so the close cannot replace
        // it.
        uint32_t error = PlatformGetLastError();
        PlatformFileClose(opened);
        PlatformSetLastError(error);
        return error;
    }
    *file = opened;
    return 0;
}
