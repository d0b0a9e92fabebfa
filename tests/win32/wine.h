// Whether the test program runs under Wine rather than Windows: Wine's ntdll exports
// wine_get_version. Tests use it only where Wine is known to differ from Windows, and say how.
#pragma once

#include <windows.h>

inline bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
