/*
 * Reads INI files into memory and answers section and key lookups on them with the scanner, then
 * applies a section to the configuration through the key table. Each lookup builds an IniText,
 * which reads the whole file through FileOpen and ReadOpenFile, walks it with an IniCursor and
 * frees it on return. IniSection adapts these lookups to ConfigSource, so ConfigApplyKeys reopens
 * and rescans the file for every row it reads.
 */
#include "config/ini.h"

#include "config/config_keys.h"
#include "config/config_value.h"
#include "config/file_open.h"
#include "config/ini_scan.h"
#include "platform/platform.h"
#include "support/log.h"
#include "support/mem.h"

#include <cstring>

namespace {

constexpr char kReadTag[] = "IniFileRead";
constexpr char kApplyTag[] = "OxaConfigApplyINI";

// Reads `size` bytes in pieces the platform read accepts; a file that ends early gives what
// it held, in `*got`.
bool ReadAll(PlatformFile* file, char* buffer, uint64_t size, uint64_t* got) {
    // The platform read takes a 32-bit count, so larger files are read in pieces of 0x40000000
    // bytes; a short piece means the file has ended and stops the loop.
    constexpr uint64_t kPiece = 0x40000000;
    *got = 0;
    while (*got < size) {
        uint64_t wanted = size - *got < kPiece ? size - *got : kPiece;
        uint32_t done = 0;
        if (!PlatformFileRead(file, buffer + *got, static_cast<uint32_t>(wanted), &done))
            return false;
        *got += done;
        if (done < wanted)
            break;
    }
    return true;
}

bool ReadOpenFile(const char* path, PlatformFile* file, char** text, size_t* length) {
    uint64_t size = 0;
    if (!PlatformFileSize(file, &size)) {
        LogMessage(LOG_WARNING, kReadTag, "Could not get file size; pIniFile: %s; err: %d", path,
                   static_cast<int>(PlatformGetLastError()));
        return false;
    }
    // Two extra bytes hold the added line feed and the NUL; the SIZE_MAX check keeps size + 2 from
    // wrapping.
    char* buffer = size <= SIZE_MAX - 2 ? static_cast<char*>(MemAlloc(size + 2)) : nullptr;
    if (buffer == nullptr) {
        LogMessage(LOG_WARNING, kReadTag, "Could not allocate %ld bytes for file",
                   static_cast<long>(size + 2));
        return false;
    }
    uint64_t got = 0;
    if (!ReadAll(file, buffer, size, &got)) {
        LogMessage(LOG_WARNING, kReadTag,
                   "Could not read %ld bytes from file; pIniFile: %s; iErr: %d",
                   static_cast<long>(size), path, static_cast<int>(PlatformGetLastError()));
        MemFree(buffer);
        return false;
    }
    // The terminators go after the bytes actually read, which may be fewer than the reported size.
    buffer[got] = '\n';
    buffer[got + 1] = '\0';
    *text = buffer;
    *length = got + 1;
    return true;
}

// A file's text for one lookup, freed when the lookup ends.
class IniText {
  public:
    // When reading fails, text_ stays null and length_ stays 0, so Start gives an empty cursor
    // that finds nothing.
    explicit IniText(const char* path) { loaded_ = IniFileRead(path, &text_, &length_); }
    ~IniText() { MemFree(text_); }
    IniText(const IniText&) = delete;
    IniText& operator=(const IniText&) = delete;

    bool loaded() const { return loaded_; }
    IniCursor Start() const { return {text_, length_}; }

  private:
    char* text_ = nullptr;
    size_t length_ = 0;
    bool loaded_ = false;
};

// A null name counts as empty, which the scanner never matches.
size_t NameLength(const char* name) {
    return name != nullptr ? std::strlen(name) : 0;
}

// Reads the file and finds the value of `key` in `section`; the span stays valid while
// `text` lives.
bool FindValue(const IniText& text, const char* section, const char* key, const char** value,
               size_t* valueLength) {
    if (!text.loaded())
        return false;
    IniCursor cursor = text.Start();
    if (!IniFindSection(&cursor, section, NameLength(section)))
        return false;
    // The cursor sits on the header's name; skipping that line keeps a '=' in the header from
    // being taken as a key line.
    IniSkipLine(&cursor);
    if (!IniFindKey(&cursor, key, NameLength(key)) || !IniValueSpan(&cursor, valueLength))
        return false;
    *value = cursor.pos;
    return true;
}

// The INI section as a source of keyed values for the key table.
class IniSection final : public ConfigSource {
  public:
    IniSection(const char* path, const char* section) : path_(path), section_(section) {}

    bool ReadInt(const char* key, uint32_t* value) const override {
        return IniReadInt(path_, section_, key, value);
    }
    bool ReadText(const char* key, char* buffer, size_t size) const override {
        return IniReadText(path_, section_, key, buffer, size);
    }

  private:
    const char* path_;
    const char* section_;
};

} // namespace

bool IniFileRead(const char* path, char** text, size_t* length) {
    *text = nullptr;
    *length = 0;
    PlatformFile* file = nullptr;
    if (uint32_t error = FileOpen(path, OXA_FILE_READ, &file); error != 0) {
        LogMessage(LOG_WARNING, kReadTag, "Could not open file; pIniFile: %s; err: %d", path,
                   static_cast<int>(error));
        return false;
    }
    bool read = ReadOpenFile(path, file, text, length);
    PlatformFileClose(file);
    return read;
}

bool IniHasSection(const char* path, const char* section) {
    IniText text(path);
    IniCursor cursor = text.Start();
    return text.loaded() && IniFindSection(&cursor, section, NameLength(section));
}

bool IniReadInt(const char* path, const char* section, const char* key, uint32_t* value) {
    IniText text(path);
    const char* span = nullptr;
    size_t spanLength = 0;
    if (!FindValue(text, section, key, &span, &spanLength))
        return false;
    *value = ConfigParseSpan(span, spanLength);
    return true;
}

bool IniReadText(const char* path, const char* section, const char* key, char* buffer,
                 size_t size) {
    IniText text(path);
    const char* span = nullptr;
    size_t spanLength = 0;
    // A zero size is refused before size - 1 could wrap. E.g. a value "abcdef" with size 4 copies
    // "abc" and a NUL.
    if (size == 0 || !FindValue(text, section, key, &span, &spanLength))
        return false;
    size_t kept = spanLength < size - 1 ? spanLength : size - 1;
    std::memcpy(buffer, span, kept);
    buffer[kept] = '\0';
    return true;
}

int32_t OxaConfigApplyINI(OxaConfig* config, const char* path, const char* section) {
    if (path == nullptr || *path == '\0') {
        LogMessage(LOG_WARNING, kApplyTag, "NULL or zero-length .INI file name");
        return 0;
    }
    // An unreadable file also fails here, so it is logged twice: once by IniFileRead and once as a
    // missing section.
    if (!IniHasSection(path, section)) {
        LogMessage(LOG_WARNING, kApplyTag,
                   ".INI file does not contain given section; filename: %s, section: %s", path,
                   section != nullptr ? section : "");
        return 0;
    }
    ConfigApplyKeys(config, kApplyTag, IniSection(path, section));
    // 1 means the section exists, however many of its keys matched rows.
    return 1;
}
