/*
 * Implements the host's operating-system services for POSIX systems with the dlfcn, passwd, stat
 * and socket calls. Besides loading the plug-in, the program folder, the login name and unique
 * files, it opens an existing output destination (connecting to it when it is a Unix-domain
 * socket) and compares two paths by device and inode, with "-" meaning standard input. Only
 * OsSetTiffDumpFolder changes the process, through its environment.
 */
#include "host_os.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

const char kPluginFileName[] = "render.so";

void* OsLoadLibrary(const std::string& path, std::string& reason) {
    // A name without a slash would be searched in the library path; the user means a file.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        // dlerror can answer null when no error is recorded, so a fixed text keeps `reason`
        // non-empty on failure.
        reason = error != nullptr ? error : "unknown";
    }
    return library;
}

void* OsFindExport(void* library, const char* name) {
    return dlsym(library, name);
}

void OsUnloadLibrary(void* library) {
    dlclose(library);
}

std::string OsProgramFolder() {
    char self[4096];
    // readlink adds no terminator, so the string is built from the returned length `n`.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "";
    std::string path(self, static_cast<size_t>(n));
    // Keeps everything through the last slash; with no slash, npos + 1 wraps to 0 and the result
    // is empty.
    return path.substr(0, path.rfind('/') + 1);
}

std::string OsLoginName() {
    // An empty USER counts as unset and falls through to the password entry of the real user id.
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0')
        return user;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr)
        return pw->pw_name;
    return "";
}

bool OsSetTiffDumpFolder(const std::string& folder) {
    // The third argument 1 overwrites any earlier value; only this process and what it starts see
    // it.
    return ::setenv("OXA_OUTPUT_DIR", folder.c_str(), 1) == 0;
}

std::FILE* OsCreateUniqueFile(std::string& pattern, FileAccess access) {
    // mkstemp rewrites the six X's in place, so the caller's `pattern` ends up holding the created
    // file's name.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return nullptr;
    // mkstemp makes the file private to us; a job file gets the usual permissions.
    if (access == FileAccess::Shared) {
        // umask can only be read by setting it, so it is set to 0 and put back at once; with umask
        // 022 the file becomes 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    std::FILE* file = ::fdopen(fd, "wb");
    // If no stream can be made, the descriptor is closed and the file removed so no empty file is
    // left behind.
    if (file == nullptr) {
        ::close(fd);
        ::unlink(pattern.c_str());
    }
    return file;
}

namespace {

// A Unix-domain socket is not opened but connected to, as a stream client.
int ConnectSocket(const std::string& path) {
    sockaddr_un address{};
    // The path and its terminating NUL must both fit in sun_path, hence >= rather than >.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may change errno, so the connect error is saved and restored for the caller.
        int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool Identify(const std::string& path, struct stat& st) {
    // "-" names standard input, identified through its open descriptor rather than by path.
    return path == "-" ? ::fstat(STDIN_FILENO, &st) == 0 : ::stat(path.c_str(), &st) == 0;
}

} // namespace

std::FILE* OsOpenDestination(const std::string& path) {
    struct stat st {};
    // The destination must already exist: nothing here creates it, and open has no O_CREAT or
    // O_TRUNC, so a regular file is not cut short.
    if (::stat(path.c_str(), &st) != 0)
        return nullptr;
    int fd = S_ISSOCK(st.st_mode) ? ConnectSocket(path)
                                  : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr)
        ::close(fd);
    return file;
}

bool OsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    // If either path cannot be examined the answer is false.
    return Identify(a, sa) && Identify(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void OsBinaryStdin() {}

bool OsIsTerminal(StandardStream stream) {
    // The enumerator's value is passed to isatty as the descriptor number.
    return ::isatty(static_cast<int>(stream)) != 0;
}
