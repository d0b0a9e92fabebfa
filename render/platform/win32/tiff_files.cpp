// The TIFF dump on Windows: the folder from the registry, the user's identity through thread
// impersonation, and the file, created here and handed to libtiff.
#include "platform/tiff_files.h"

#include <windows.h>

#include <tiffio.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr char kKey[] = "SOFTWARE\\Corvane Halden";
constexpr char kValue[] = "OutputDir";
constexpr char kDefaultFolder[] = "c:\\temp\\";

// The configured folder, when the value is text that fits `size` bytes with its terminating
// NUL and a separator to add.
bool ReadConfiguredFolder(char* folder, size_t size) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>(size);
    LONG status =
        RegQueryValueExA(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(folder), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // The stored text need not end in a NUL; it must leave room for one and a separator.
    size_t length = strnlen(folder, bytes);
    if (length + 2 > size)
        return false;
    folder[length] = '\0';
    return true;
}

} // namespace

void PlatformTiffOutputDir(char* folder, size_t size) {
    if (!ReadConfiguredFolder(folder, size))
        std::memcpy(folder, kDefaultFolder, sizeof kDefaultFolder);
    size_t length = std::strlen(folder);
    if (length == 0 || (folder[length - 1] != '\\' && folder[length - 1] != '/')) {
        folder[length] = '\\';
        folder[length + 1] = '\0';
    }
}

// The host's thread may already act for a user when it calls: that token is kept and put back
// afterwards, not dropped. A thread whose token cannot be read is left as it is.
uint32_t PlatformTiffImpersonate(void* identity, void** saved) {
    HANDLE previous = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &previous)) {
        DWORD error = GetLastError();
        if (error != ERROR_NO_TOKEN)
            return error;
        previous = nullptr; // the thread acts as the process
    }
    if (!SetThreadToken(nullptr, static_cast<HANDLE>(identity))) {
        DWORD error = GetLastError();
        if (previous != nullptr)
            CloseHandle(previous);
        return error;
    }
    *saved = previous;
    return 0;
}

// A null token ends the impersonation. Should the earlier token not go back, the thread at
// least stops acting for the dump's user.
void PlatformTiffRevertIdentity(void* saved) {
    if (!SetThreadToken(nullptr, static_cast<HANDLE>(saved)))
        RevertToSelf();
    if (saved != nullptr)
        CloseHandle(static_cast<HANDLE>(saved));
}

// The names are predictable and the folder may be shared, and the file is created with the
// driver's rights when the host names no user: whatever another user planted at the name must
// not receive the page. A reparse point (symbolic link, junction) is opened as itself, not
// followed, and refused, as is a file with a second name (a hard link); an existing file is
// truncated only once accepted. This libtiff is built with Win32 I/O (tools/build-mingw-deps.sh):
// its TIFFFdOpen takes the file's handle, which fits in an int, and TIFFClose closes it.
TIFF* PlatformTiffCreate(const char* name, TIFFOpenOptions* options) {
    HANDLE file =
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    bool ours = GetFileInformationByHandle(file, &info) &&
                (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                info.nNumberOfLinks == 1;
    if (!ours || !SetEndOfFile(file)) {
        CloseHandle(file);
        return nullptr;
    }
    TIFF* tif =
        TIFFFdOpenExt(static_cast<int>(reinterpret_cast<intptr_t>(file)), name, "w", options);
    if (tif == nullptr)
        CloseHandle(file);
    return tif;
}
