#include "win32_system.h"

#include <windows.h>

namespace {

// The records as a 32-bit program hands them to the system: the extended version record, the
// plain one it falls back to, and the start-up record.
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
static_assert(sizeof(OSVERSIONINFOW) == 276);
static_assert(sizeof(STARTUPINFOW) == 68);

constexpr DWORD kIniValueSize = 1024;

// An entry of kernel32 that older systems lack, looked up by name; null where it is missing.
template <typename Function> Function Kernel32Entry(const char* name) {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    FARPROC entry = kernel32 ? GetProcAddress(kernel32, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(entry));
}

template <typename Record> bool QueryVersion(Record* record) {
    *record = {};
    record->dwOSVersionInfoSize = sizeof(Record);
    return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(record)) != FALSE;
}

} // namespace

uint16_t Win32System::ProcessorArchitecture() {
    using GetNativeSystemInfoFunction = void(WINAPI*)(SYSTEM_INFO*);
    auto getNativeSystemInfo = Kernel32Entry<GetNativeSystemInfoFunction>("GetNativeSystemInfo");
    SYSTEM_INFO info = {};
    if (getNativeSystemInfo) {
        getNativeSystemInfo(&info);
    } else {
        GetSystemInfo(&info);
    }
    return info.wProcessorArchitecture;
}

std::optional<uint32_t> Win32System::PlatformId() {
    OSVERSIONINFOEXW extended;
    if (QueryVersion(&extended)) {
        return extended.dwPlatformId;
    }
    OSVERSIONINFOW plain;
    if (QueryVersion(&plain)) {
        return plain.dwPlatformId;
    }
    return std::nullopt;
}

uint16_t Win32System::UserLanguage() {
    return GetUserDefaultLangID();
}

std::wstring Win32System::ModulePath() {
    // Room for the longest path Windows has: a truncated path would name another folder.
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length < path.size() ? length : 0);
    return path;
}

std::vector<SetupFolderEntry> Win32System::FindEntries(const std::wstring& pattern) {
    std::vector<SetupFolderEntry> entries;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return entries;
    }
    do {
        bool isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back({found.cFileName, isDirectory});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

std::wstring Win32System::ReadIniString(const std::wstring& file, const std::wstring& section,
                                        const std::wstring& key) {
    wchar_t value[kIniValueSize] = {};
    DWORD length = GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", value, kIniValueSize,
                                            file.c_str());
    return std::wstring(value, length);
}

bool Win32System::StartProgram(const std::wstring& path) {
    // The full path as the program to run, and quoted as the command line: a path with blanks
    // must never be split into a shorter program name ("C:\Program.exe").
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void SetupRestrictDllSearch() {
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    auto setDefaultDllDirectories =
        Kernel32Entry<SetDefaultDllDirectoriesFunction>("SetDefaultDllDirectories");
    if (setDefaultDllDirectories) {
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    } else {
        // Systems without the call (Vista, 7 without its update) can at least drop the
        // current folder from the search.
        SetDllDirectoryW(L"");
    }
}
