/*
 * Implements the platform file interface on POSIX descriptors, translating errno into the
 * Windows-style codes the interface promises and leaving each one as the last error.
 * PlatformFileOpen maps the access and creation choice onto open flags and refuses directories. It
 * wraps the descriptor in a record that also keeps the device and inode, and the other calls take
 * that record. Sharing flags are not consulted. A file opened for deletion on close keeps its path
 * in the same allocation, and PlatformFileClose unlinks that path only if it still names the same
 * device and inode.
 */
#include "platform/file.h"
#include "platform/platform.h"
#include "support/mem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct PlatformFile {
    int fd;
    dev_t device;
    ino_t inode;
    char* tempPath; // set for a temporary file: removed at close
};

namespace {

// Several errno values share one code: for example, EPERM and EISDIR both become access denied.
// Any value not listed becomes general failure (31).
uint32_t ErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return OXA_ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return OXA_ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return OXA_ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return OXA_ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
        return OXA_ERROR_INVALID_HANDLE;
    case EROFS:
        return OXA_ERROR_WRITE_PROTECT;
    case EIO:
        return OXA_ERROR_READ_FAULT;
    case ETXTBSY:
    case EBUSY:
        return OXA_ERROR_SHARING_VIOLATION;
    case EEXIST:
        return OXA_ERROR_FILE_EXISTS;
    case ENOMEM:
        return OXA_ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
        return OXA_ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return OXA_ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
        return OXA_ERROR_INVALID_PARAMETER;
    default:
        return OXA_ERROR_GEN_FAILURE;
    }
}

uint32_t Fail(uint32_t code) {
    PlatformSetLastError(code);
    return code;
}

bool Refuse(uint32_t code) {
    PlatformSetLastError(code);
    return false;
}

bool RefuseErrno() {
    return Refuse(ErrorFromErrno(errno));
}

// When write is false the file opens read-only, even if read is false as well. O_CLOEXEC keeps the
// descriptor out of child processes.
int OpenFlags(const PlatformFileMode& mode) {
    int flags = O_CLOEXEC;
    if (mode.write)
        flags |= mode.read ? O_RDWR : O_WRONLY;
    else
        flags |= O_RDONLY;
    switch (mode.creation) {
    case PlatformFileCreation::OpenExisting:
        break;
    case PlatformFileCreation::OpenAlways:
        flags |= O_CREAT;
        break;
    case PlatformFileCreation::TruncateExisting:
        // Without O_CREAT a missing file fails. PlatformFileOpen has already required write
        // access.
        flags |= O_TRUNC;
        break;
    case PlatformFileCreation::CreateAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    case PlatformFileCreation::CreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    }
    return flags;
}

// A temporary file keeps its name until it is closed, as a file opened for deletion on close
// does; the copy of the name is stored behind the record.
PlatformFile* NewFile(int fd, const struct stat& info, const char* tempPath) {
    // The size includes the NUL. One allocation holds the record and the name, so the single
    // MemFree at close releases both.
    size_t pathSize = tempPath != nullptr ? std::strlen(tempPath) + 1 : 0;
    auto* file = static_cast<PlatformFile*>(MemAlloc(sizeof(PlatformFile) + pathSize));
    if (file == nullptr)
        return nullptr;
    file->fd = fd;
    file->device = info.st_dev;
    file->inode = info.st_ino;
    file->tempPath = nullptr;
    if (tempPath != nullptr) {
        file->tempPath = reinterpret_cast<char*>(file + 1);
        std::memcpy(file->tempPath, tempPath, pathSize);
    }
    return file;
}

// Removes a temporary file by name only while the name still refers to the file opened.
void RemoveTemporary(const PlatformFile* file) {
    // lstat does not follow a link. If the name was removed or now names another file, nothing is
    // unlinked.
    struct stat named;
    if (lstat(file->tempPath, &named) == 0 && named.st_dev == file->device &&
        named.st_ino == file->inode)
        unlink(file->tempPath);
}

} // namespace

uint32_t PlatformFileOpen(const char* path, const PlatformFileMode& mode, PlatformFile** file) {
    *file = nullptr;
    if (path == nullptr)
        return Fail(OXA_ERROR_INVALID_PARAMETER);
    // Refused before open, since O_TRUNC with read-only access has no defined result in POSIX.
    if (mode.creation == PlatformFileCreation::TruncateExisting && !mode.write)
        return Fail(OXA_ERROR_INVALID_PARAMETER);
    // Permissions apply only when the file is created: 0600 for a temporary file, 0666 otherwise,
    // both reduced by the umask.
    int fd = open(path, OpenFlags(mode), mode.deleteOnClose ? 0600 : 0666);
    if (fd < 0)
        return Fail(ErrorFromErrno(errno));
    struct stat info;
    if (fstat(fd, &info) != 0) {
        uint32_t code = ErrorFromErrno(errno);
        close(fd);
        return Fail(code);
    }
    // Opening a directory read-only can succeed on POSIX, so it is refused here with access
    // denied.
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        return Fail(OXA_ERROR_ACCESS_DENIED);
    }
    *file = NewFile(fd, info, mode.deleteOnClose ? path : nullptr);
    if (*file == nullptr) {
        close(fd);
        return Fail(OXA_ERROR_NOT_ENOUGH_MEMORY);
    }
    return 0;
}

bool PlatformFileSize(PlatformFile* file, uint64_t* size) {
    struct stat info;
    if (file == nullptr)
        return Refuse(OXA_ERROR_INVALID_HANDLE);
    if (fstat(file->fd, &info) != 0)
        return RefuseErrno();
    *size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
    return true;
}

bool PlatformFileRead(PlatformFile* file, void* buffer, uint32_t size, uint32_t* done) {
    *done = 0;
    if (file == nullptr)
        return Refuse(OXA_ERROR_INVALID_HANDLE);
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Repeats until `size` bytes are read or the end of the file is reached, retrying on EINTR. On
    // another error, bytes already read stay counted in *done, but false is returned.
    while (*done < size) {
        ssize_t got = read(file->fd, bytes + *done, size - *done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return RefuseErrno();
        if (got == 0)
            break;
        *done += static_cast<uint32_t>(got);
    }
    return true;
}

bool PlatformFileSeek(PlatformFile* file, int64_t offset, PlatformSeekOrigin origin,
                      uint64_t* position) {
    if (file == nullptr)
        return Refuse(OXA_ERROR_INVALID_HANDLE);
    int whence = origin == PlatformSeekOrigin::Begin     ? SEEK_SET
                 : origin == PlatformSeekOrigin::Current ? SEEK_CUR
                                                         : SEEK_END;
    off_t reached = lseek(file->fd, static_cast<off_t>(offset), whence);
    if (reached < 0) {
        // lseek answers EINVAL for a position before the start, such as offset -1 from Begin, and
        // this maps it to code 131.
        if (errno == EINVAL)
            return Refuse(OXA_ERROR_NEGATIVE_SEEK);
        return RefuseErrno();
    }
    if (position != nullptr)
        *position = static_cast<uint64_t>(reached);
    return true;
}

void PlatformFileClose(PlatformFile* file) {
    if (file == nullptr)
        return;
    if (file->tempPath != nullptr)
        RemoveTemporary(file);
    close(file->fd);
    MemFree(file);
}
