#include "platform/tiff_files.h"

#include "platform/platform.h"

#include <tiffio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char kDefaultFolder[] = "/tmp/";
} // namespace

void PlatformTiffOutputDir(char* folder, size_t size) {
    const char* configured = std::getenv("OXA_OUTPUT_DIR");
    size_t length = configured != nullptr ? std::strlen(configured) : 0;
    if (configured == nullptr || length >= size) {
        configured = kDefaultFolder;
        length = sizeof kDefaultFolder - 1;
    }
    std::memcpy(folder, configured, length + 1);
    if ((length == 0 || folder[length - 1] != '/') && length + 1 < size) {
        folder[length] = '/';
        folder[length + 1] = '\0';
    }
}

// No identity but the process's own: the user context value has no effect here.
uint32_t PlatformTiffImpersonate(void*, void** saved) {
    *saved = nullptr;
    return 0;
}
void PlatformTiffRevertIdentity(void*) {}

// The names are predictable and the default folder is shared. The name is opened without
// following a link and without truncating, and the opened file is checked before anything is
// written: a file that another user planted there (or a hard link to someone else's file) is
// refused, not overwritten; the dump's own file of an earlier job is truncated and reused.
TIFF* PlatformTiffCreate(const char* name, TIFFOpenOptions* options) {
    int fd = open(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        PlatformSetLastError(errno == ENOENT ? OXA_ERROR_FILE_NOT_FOUND : OXA_ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat info {};
    bool ours = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                info.st_nlink == 1;
    if (!ours || ftruncate(fd, 0) != 0 || fchmod(fd, 0600) != 0) {
        PlatformSetLastError(OXA_ERROR_ACCESS_DENIED);
        close(fd);
        return nullptr;
    }
    TIFF* tif = TIFFFdOpenExt(fd, name, "w", options);
    if (tif == nullptr)
        close(fd);
    return tif;
}
