#include "host_os.h"

#include <windows.h>

#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

const char kPluginFileName[] = "render.dll";

namespace {

std::string ErrorText(DWORD error) {
    return "error " + std::to_string(error);
}

} // namespace

// Exactly the file named, never one found by a search (the program's folder, the system
// folders, the current folder, PATH): a name without a folder is a file in the current folder,
// as for any file the user names. What the plug-in needs is looked for in its own folder and
// the system folder only.
void* OsLoadLibrary(const std::string& path, std::string& reason) {
    DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    std::string full(size, '\0');
    DWORD length = size != 0 ? GetFullPathNameA(path.c_str(), size, full.data(), nullptr) : 0;
    if (length == 0 || length >= size) {
        reason = ErrorText(GetLastError());
        return nullptr;
    }
    full.resize(length);
    HMODULE library = LoadLibraryExA(
        full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr)
        reason = ErrorText(GetLastError());
    return library;
}

void* OsFindExport(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void OsUnloadLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

std::string OsProgramFolder() {
    // The buffer grows until the whole path fits (a long path fills it and is cut short).
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return "";
        if (length < path.size()) {
            path.resize(length);
            return path.substr(0, path.find_last_of("\\/") + 1);
        }
        if (path.size() >= 32768)
            return "";
        path.resize(path.size() * 2);
    }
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
