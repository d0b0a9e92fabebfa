#include "platform/tiff_files.h"

#include <tiffio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// The names are predictable and the default folder is shared: a link planted at the name
// must not redirect the write, so it is refused, and the descriptor goes to libtiff.
TIFF* PlatformTiffCreate(const char* name) {
    int fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    TIFF* tif = TIFFFdOpen(fd, name, "w");
    if (tif == nullptr)
        close(fd);
    return tif;
}
