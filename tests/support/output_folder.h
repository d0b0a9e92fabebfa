// Sets the TIFF dump's configured output folder for the life of the object, and restores what
// was there: the environment variable OXA_OUTPUT_DIR on POSIX, the registry value "OutputDir"
// under HKLM "SOFTWARE\Corvane Halden" on Windows. A null value removes the setting.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

class ScopedOutputFolder {
  public:
    explicit ScopedOutputFolder(const char* value) : saved_(Read()) { Write(value); }
    ~ScopedOutputFolder() { Write(saved_ ? saved_->c_str() : nullptr); }
    ScopedOutputFolder(const ScopedOutputFolder&) = delete;
    ScopedOutputFolder& operator=(const ScopedOutputFolder&) = delete;

#ifdef _WIN32
    static constexpr const char* kKey = "SOFTWARE\\Corvane Halden";
    static constexpr const char* kValue = "OutputDir";

    // Stores raw bytes of any registry type, for values that are not plain text.
    static bool WriteRaw(DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return false;
        LONG status = RegSetValueExA(key, kValue, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }
#endif

  private:
#ifdef _WIN32
    static std::optional<std::string> Read() {
        char text[1024];
        DWORD size = sizeof text;
        if (RegGetValueA(HKEY_LOCAL_MACHINE, kKey, kValue, RRF_RT_REG_SZ, nullptr, text, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        return std::string(text);
    }
    static void Write(const char* value) {
        if (value != nullptr) {
            WriteRaw(REG_SZ, value, static_cast<DWORD>(std::string(value).size() + 1));
            return;
        }
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, kValue);
            RegCloseKey(key);
        }
    }
#else
    static std::optional<std::string> Read() {
        const char* value = std::getenv("OXA_OUTPUT_DIR");
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Write(const char* value) {
        if (value != nullptr)
            setenv("OXA_OUTPUT_DIR", value, 1);
        else
            unsetenv("OXA_OUTPUT_DIR");
    }
#endif

    std::optional<std::string> saved_;
};
