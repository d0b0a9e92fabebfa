#include "host_os.h"

#include <windows.h>

#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

const char kPluginFileName[] = "render.dll";

void* OsLoadLibrary(const std::string& path, std::string& reason) {
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr)
        reason = "error " + std::to_string(GetLastError());
    return library;
}

void* OsFindExport(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void OsUnloadLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

std::string OsProgramFolder() {
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return "";
    std::string path(self, length);
    return path.substr(0, path.find_last_of("\\/") + 1);
}

std::string OsLoginName() {
    char name[256];
    DWORD size = sizeof name;
    if (GetUserNameA(name, &size) && size > 1)
        return std::string(name, size - 1);
    const char* user = std::getenv("USERNAME");
    return user != nullptr ? user : "";
}

bool OsSetTiffDumpFolder(const std::string&) {
    return false;
}

std::FILE* OsCreateUniqueFile(std::string& pattern) {
    if (_mktemp_s(pattern.data(), pattern.size() + 1) != 0)
        return nullptr;
    int fd =
        _open(pattern.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        _close(fd);
        _unlink(pattern.c_str());
    }
    return file;
}

bool OsStderrIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}
