#include "host_os.h"

#include <cstdlib>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

const char kPluginFileName[] = "render.so";

void* OsLoadLibrary(const std::string& path, std::string& reason) {
    // A name without a slash would be searched in the library path; the user means a file.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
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
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "";
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

std::string OsLoginName() {
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0')
        return user;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr)
        return pw->pw_name;
    return "";
}

bool OsSetTiffDumpFolder(const std::string& folder) {
    return ::setenv("OXA_OUTPUT_DIR", folder.c_str(), 1) == 0;
}

std::FILE* OsCreateUniqueFile(std::string& pattern) {
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return nullptr;
    // mkstemp makes the file private to us; a job file gets the usual permissions.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        ::unlink(pattern.c_str());
    }
    return file;
}

bool OsStderrIsTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}
