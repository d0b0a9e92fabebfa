// The version resource of a Windows program or DLL as Windows itself reads it
// (GetFileVersionInfoW): one line each for the fixed file and product versions, then
// "Name: value" for the strings of its first translation, in a fixed order. Empty when the
// file has no version resource. Programs using it link the version library.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

inline std::string VersionInfoText(const std::wstring& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return "";
    auto narrow = [](const wchar_t* text) {
        std::string out;
        for (; *text != L'\0'; ++text)
            out += *text < 0x80 ? static_cast<char>(*text) : '?';
        return out;
    };
    auto dotted = [](DWORD high, DWORD low) {
        return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
               std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
    };
    std::string text;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
        fixed != nullptr) {
        text += "file version: " + dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS) + "\n";
        text += "product version: " + dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS) +
                "\n";
    }
    WORD* translation = nullptr;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < 2 * sizeof(WORD))
        return text;
    wchar_t prefix[64];
    swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        wchar_t* value = nullptr;
        if (VerQueryValueW(block.data(), (std::wstring(prefix) + name).c_str(),
                           reinterpret_cast<void**>(&value), &length) &&
            value != nullptr)
            text += narrow(name) + ": " + narrow(value) + "\n";
    }
    return text;
}
#endif
