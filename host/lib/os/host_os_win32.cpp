#include "host_os.h"

#include <windows.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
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

std::FILE* OsCreateUniqueFile(std::string& pattern, FileAccess) {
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

std::FILE* OsOpenDestination(const std::string& path) {
    return std::fopen(path.c_str(), "wb");
}

bool OsSameFile(const std::string& a, const std::string& b) {
    // Standard input has no name to compare here.
    std::error_code error;
    return a != "-" && b != "-" && std::filesystem::equivalent(a, b, error) && !error;
}

void OsBinaryStdin() {
    _setmode(_fileno(stdin), _O_BINARY);
}

bool OsStdoutIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

bool OsStderrIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}
