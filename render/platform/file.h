// Files through the platform: open with an explicit access, sharing and creation choice,
// then size, read, seek and close. Failures leave a Windows error code as the last error
// (2 not found, 3 path not found, 5 access denied, also for a directory, 80 file exists ...).
// The caller owns an open file until PlatformFileClose.
#pragma once

#include <cstdint>

inline constexpr uint32_t OXA_ERROR_PATH_NOT_FOUND = 3;
inline constexpr uint32_t OXA_ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr uint32_t OXA_ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t OXA_ERROR_WRITE_PROTECT = 19;
inline constexpr uint32_t OXA_ERROR_READ_FAULT = 30;
inline constexpr uint32_t OXA_ERROR_GEN_FAILURE = 31;
inline constexpr uint32_t OXA_ERROR_SHARING_VIOLATION = 32;
inline constexpr uint32_t OXA_ERROR_FILE_EXISTS = 80;
inline constexpr uint32_t OXA_ERROR_DISK_FULL = 112;
inline constexpr uint32_t OXA_ERROR_NEGATIVE_SEEK = 131;
inline constexpr uint32_t OXA_ERROR_FILENAME_EXCED_RANGE = 206;

struct PlatformFile;

enum class PlatformFileCreation {
    OpenExisting,     // fail when missing
    OpenAlways,       // create when missing
    TruncateExisting, // fail when missing; needs write access
    CreateAlways,     // create, replacing an existing file
    CreateNew,        // create, fail when it exists
};

inline constexpr uint32_t OXA_FILE_SHARE_READ = 0x1;
inline constexpr uint32_t OXA_FILE_SHARE_WRITE = 0x2;

struct PlatformFileMode {
    bool read;
    bool write;
    uint32_t share; // OXA_FILE_SHARE_*; advisory where the platform has no sharing modes
    PlatformFileCreation creation;
    bool deleteOnClose; // a temporary file, removed when closed
};

enum class PlatformSeekOrigin { Begin, Current, End };

// Opens `path`: answers 0 and the open file, or the error code (also left as last error)
// and null. Directories are refused with access denied.
uint32_t PlatformFileOpen(const char* path, const PlatformFileMode& mode, PlatformFile** file);
// The file's size in bytes.
bool PlatformFileSize(PlatformFile* file, uint64_t* size);
// Reads up to `size` bytes; `*done` is less only at the end of the file.
bool PlatformFileRead(PlatformFile* file, void* buffer, uint32_t size, uint32_t* done);
// Moves the file position; `position` (may be null) receives the new one.
bool PlatformFileSeek(PlatformFile* file, int64_t offset, PlatformSeekOrigin origin,
                      uint64_t* position);
// Closes the file (null is ignored); a temporary file is removed.
void PlatformFileClose(PlatformFile* file);
