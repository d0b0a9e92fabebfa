// Whether the test program runs under Wine rather than on Windows itself: Wine's ntdll exports
// wine_get_version. Tests use it only where Wine is known to differ from Windows, and say how.
// Always false on POSIX.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

inline bool RunningUnderWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}
