// The TIFF dump on Windows: the folder from the registry, the user's identity through thread
// impersonation, and the file through libtiff.
#include "platform/tiff_files.h"

#include <windows.h>

#include <tiffio.h>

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

uint32_t PlatformTiffImpersonate(void* identity) {
    return SetThreadToken(nullptr, static_cast<HANDLE>(identity)) ? 0 : GetLastError();
}

void PlatformTiffRevertIdentity() {
    RevertToSelf();
}

TIFF* PlatformTiffCreate(const char* name, TIFFOpenOptions* options) {
    return TIFFOpenExt(name, "w", options);
}
