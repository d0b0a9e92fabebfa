/*
 * Win32 file operations. A PlatformFile pointer is the CreateFileA handle itself, so opening
 * allocates nothing and closing just closes the handle. PlatformFileOpen maps the portable mode to
 * access, sharing, disposition and attributes. On failure it answers the Windows error code; the
 * other calls answer false and leave Windows' last error.
 */
#include "platform/file.h"

#include <windows.h>

namespace {

HANDLE Handle(PlatformFile* file) {
    return reinterpret_cast<HANDLE>(file);
}

DWORD Disposition(PlatformFileCreation creation) {
    switch (creation) {
    case PlatformFileCreation::OpenAlways:
        return OPEN_ALWAYS;
    case PlatformFileCreation::TruncateExisting:
        return TRUNCATE_EXISTING;
    case PlatformFileCreation::CreateAlways:
        return CREATE_ALWAYS;
    case PlatformFileCreation::CreateNew:
        return CREATE_NEW;
    default:
        // Any creation value not listed opens only an existing file.
        return OPEN_EXISTING;
    }
}

DWORD ShareMode(uint32_t share) {
    // Sharing flags other than read and write are dropped; zero means exclusive use.
    DWORD mode = 0;
    if ((share & OXA_FILE_SHARE_READ) != 0)
        mode |= FILE_SHARE_READ;
    if ((share & OXA_FILE_SHARE_WRITE) != 0)
        mode |= FILE_SHARE_WRITE;
    return mode;
}

} // namespace

uint32_t PlatformFileOpen(const char* path, const PlatformFileMode& mode, PlatformFile** file) {
    *file = nullptr;
    // Truncating needs write access; not every implementation of CreateFileA checks that, and a
    // file opened for reading must never lose its contents.
    if (mode.creation == PlatformFileCreation::TruncateExisting && !mode.write) {
        // The code is also left as the thread's last error, so both ways of reading the failure
        // agree.
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    // With neither read nor write, the access mask is 0.
    DWORD access = (mode.read ? GENERIC_READ : 0) | (mode.write ? GENERIC_WRITE : 0);
    // A delete-on-close file is also marked temporary; Windows removes it once its last handle
    // closes.
    DWORD attributes = mode.deleteOnClose ? FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE
                                          : FILE_ATTRIBUTE_NORMAL;
    HANDLE handle = CreateFileA(path, access, ShareMode(mode.share), nullptr,
                                Disposition(mode.creation), attributes, nullptr);
    // The output handle stays null on failure.
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError();
    *file = reinterpret_cast<PlatformFile*>(handle);
    return 0;
}

bool PlatformFileSize(PlatformFile* file, uint64_t* size) {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(Handle(file), &value))
        return false;
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool PlatformFileRead(PlatformFile* file, void* buffer, uint32_t size, uint32_t* done) {
    DWORD got = 0;
    // On a synchronous handle, end of file gives success with zero bytes read; done is written
    // even on failure.
    BOOL ok = ReadFile(Handle(file), buffer, size, &got, nullptr);
    *done = got;
    return ok != FALSE;
}

bool PlatformFileSeek(PlatformFile* file, int64_t offset, PlatformSeekOrigin origin,
                      uint64_t* position) {
    // Any origin other than Begin or Current seeks from the end.
    DWORD method = origin == PlatformSeekOrigin::Begin     ? FILE_BEGIN
                   : origin == PlatformSeekOrigin::Current ? FILE_CURRENT
                                                           : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER reached;
    if (!SetFilePointerEx(Handle(file), distance, &reached, method))
        return false;
    // The resulting position is optional.
    if (position != nullptr)
        *position = static_cast<uint64_t>(reached.QuadPart);
    return true;
}

void PlatformFileClose(PlatformFile* file) {
    // Closing null does nothing.
    if (file != nullptr)
        CloseHandle(Handle(file));
}
