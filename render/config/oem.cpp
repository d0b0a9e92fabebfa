/*
 * Maps a host's private job data block onto an OxaConfig after telling its two forms apart by
 * content. A block with a modelName entry is the text form. For that form, FindEntry scans its
 * NUL-terminated key=value entries, OemFindInt and OemFindText read single keys, and OemEntries
 * hands both to ConfigApplyKeys as a ConfigSource. Any other block is read as a fixed record
 * through FixedRecord. Its little-endian fields are applied group by group from kRecordGroups,
 * each group only when the block's size reaches that group's end. The fixed-record mappings log
 * each value they apply, under the tag of their form.
 */
#include "config/oem.h"

#include "config/config_keys.h"
#include "config/config_value.h"
#include "support/log.h"

#include <cstring>
#include <string_view>

namespace {

// Log tags of the two forms; each is also the name of the public entry that uses it.
constexpr char kStringTag[] = "OxaConfigApplyStringOEM";
constexpr char kStructTag[] = "OxaConfigApplyStructOEM";

// The value of the first entry that starts with `key` and '='. Only a block whose last byte
// is NUL is searched, so every entry found is terminated inside it.
bool FindEntry(const char* key, const void* data, uint32_t size, std::string_view* value) {
    // An empty or null block, or a null key, finds nothing and leaves *value unchanged.
    if (data == nullptr || size == 0 || key == nullptr)
        return false;
    const auto* block = static_cast<const char*>(data);
    // A block without a final NUL is rejected outright, which also keeps every strlen below inside
    // the block.
    if (block[size - 1] != '\0')
        return false;
    size_t keyLength = std::strlen(key);
    for (size_t at = 0; at < size;) {
        size_t entryLength = std::strlen(block + at);
        // The length test rejects an entry that is the bare key, and the '=' test stops key
        // "model" from matching "modelName=X". E.g. for "modelName=X\0ignoreOem=1\0" and key
        // "ignoreOem", the first entry (11 bytes) fails the compare and at becomes 12; the second
        // entry matches, and the value is the 1 byte at offset 22.
        if (entryLength > keyLength && std::memcmp(block + at, key, keyLength) == 0 &&
            block[at + keyLength] == '=') {
            *value = std::string_view(block + at + keyLength + 1, entryLength - keyLength - 1);
            return true;
        }
        // Steps over the entry and its NUL; an empty entry between two NULs advances one byte.
        at += entryLength + 1;
    }
    return false;
}

// The text form as a source of keyed values for the key table.
class OemEntries final : public ConfigSource {
  public:
    // Keeps only the pointer and size, so the block must outlive every read; the temporary in
    // OxaConfigApplyStringOEM lasts through the ConfigApplyKeys call.
    OemEntries(const void* data, uint32_t size) : data_(data), size_(size) {}

    bool ReadInt(const char* key, uint32_t* value) const override {
        return OemFindInt(key, data_, size_, value);
    }
    bool ReadText(const char* key, char* buffer, size_t size) const override {
        return OemFindText(key, data_, size_, buffer, size);
    }

  private:
    const void* data_;
    uint32_t size_;
};

// The fixed record: little-endian fields at byte offsets, whatever the host's alignment.
constexpr uint32_t kColorFormatAt = 232;
constexpr uint32_t kScreeningAt = 236;
// Each option block spans 64 bytes, of which only the first eight, the option word and the
// preserve-black word, are read; the full size sets the group's end.
constexpr uint32_t kOptionBlockSize = 64;
constexpr uint32_t kProfileAt = 494;
constexpr uint32_t kScreenAt = 696;
// Profile and screen names are 200 bytes each and follow their 16-bit selector, so their groups
// end at selector offset + 2 + 200.
constexpr uint32_t kNameSize = 200;
constexpr uint32_t kXResolutionAt = 898;
constexpr uint32_t kYResolutionAt = 900;
constexpr uint32_t kContrastAt = 902;
constexpr uint32_t kBrightnessAt = 904;

// One object kind's option block: its log format, byte offset and the index it fills in uIntents
// and bK; the general block fills the gray-image entry.
struct OptionBlock {
    const char* format;
    uint32_t offset;
    unsigned object;
};
constexpr OptionBlock kOptionBlocks[] = {
    {"dwTextOption=%d,%d -> uIntent=%d, bK=%d", 238, OCM_OBJECT_TEXT},
    {"dwImageOption=%d,%d -> uIntent=%d, bK=%d", 302, OCM_OBJECT_IMAGE},
    {"dwGraphicsOption=%d,%d -> uIntent=%d, bK=%d", 366, OCM_OBJECT_GRAPHICS},
    {"dwGeneralOption=%d,%d -> uIntent=%d, bK=%d", 430, OCM_OBJECT_IMAGE_GRAY},
};

// Reads fields by byte offset without bounds checks; callers first ask Holds for the field's end.
// A null block counts as zero bytes, so Holds fails for every group.
class FixedRecord {
  public:
    FixedRecord(const void* data, uint32_t size)
        : bytes_(static_cast<const uint8_t*>(data)), size_(data != nullptr ? size : 0) {}

    // Whether the block reaches up to byte `end`.
    bool Holds(uint32_t end) const { return size_ >= end; }
    // Assembles four bytes low byte first; the top byte is widened before its shift so the shift
    // by 24 is done in uint32_t.
    uint32_t U32(uint32_t at) const {
        return bytes_[at] | bytes_[at + 1] << 8 | bytes_[at + 2] << 16 |
               static_cast<uint32_t>(bytes_[at + 3]) << 24;
    }
    // Two bytes, low first, reinterpreted as signed: FF FF reads as -1, 02 00 as 2.
    int16_t S16(uint32_t at) const {
        return static_cast<int16_t>(static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8));
    }
    const uint8_t* Bytes(uint32_t at) const { return bytes_ + at; }

  private:
    const uint8_t* bytes_;
    uint32_t size_;
};

// A name field of the record, terminated for logging even when the host did not.
struct RecordName {
    // Copies exactly 200 bytes and terminates at index 200, so %s stops there at the latest even
    // when the field holds no NUL.
    explicit RecordName(const uint8_t* bytes) {
        std::memcpy(text, bytes, kNameSize);
        text[kNameSize] = '\0';
    }
    char text[kNameSize + 1];
};

void ApplyColorFormat(const FixedRecord& record, OxaConfig* config) {
    uint32_t format = record.U32(kColorFormatAt);
    config->uFormat = format;
    LogMessage(LOG_INFO, kStructTag, "dwColorFormat=%08X -> uFormat=%08X", format, config->uFormat);
}

void ApplyScreening(const FixedRecord& record, OxaConfig* config) {
    int16_t screening = record.S16(kScreeningAt);
    // Only 2 turns error diffusion on; any other value leaves bErrDiff as it was but is still
    // logged.
    if (screening == 2)
        config->bErrDiff = 1;
    LogMessage(LOG_INFO, kStructTag, "sScreening=%hd -> bUseErrDiff=%d", screening,
               static_cast<int>(config->bErrDiff));
}

void ApplyOption(const FixedRecord& record, const OptionBlock& block, OxaConfig* config) {
    uint32_t option = record.U32(block.offset);
    uint32_t preserveBlack = record.U32(block.offset + 4);
    // Only the low two bits become the intent (option 6 gives 2); the second word is stored whole
    // as the black flag.
    config->uIntents[block.object] = option & 3;
    config->bK[block.object] = preserveBlack;
    LogMessage(LOG_INFO, kStructTag, block.format, static_cast<int>(option),
               static_cast<int>(preserveBlack), static_cast<int>(config->uIntents[block.object]),
               static_cast<int>(config->bK[block.object]));
}

// Binds the block index at compile time, so each option block gets a plain function pointer in
// kRecordGroups.
template <size_t N> void ApplyOptionBlock(const FixedRecord& record, OxaConfig* config) {
    ApplyOption(record, kOptionBlocks[N], config);
}

void ApplyProfile(const FixedRecord& record, OxaConfig* config) {
    int16_t profile = record.S16(kProfileAt);
    // Selector 1 clears bCmm, and any value other than 1 and 2 sets it; only 2 also takes the name
    // that follows the selector.
    if (profile != 2) {
        config->bCmm = profile == 1 ? 0 : 1;
        LogMessage(LOG_INFO, kStructTag, "sProfile=%hd,  -> bCmm=%d", profile,
                   static_cast<int>(config->bCmm));
        return;
    }
    RecordName name(record.Bytes(kProfileAt + 2));
    // The name, terminated by RecordName, replaces the first 200 bytes of cProfile.
    std::memcpy(config->cProfile, name.text, kNameSize);
    config->bCmm = 1;
    LogMessage(LOG_INFO, kStructTag, "sProfile=%hd, profile_name=%s -> bCmm=%d, cProfile=%s",
               profile, name.text, static_cast<int>(config->bCmm), config->cProfile);
}

void ApplyScreen(const FixedRecord& record, OxaConfig* config) {
    int16_t screen = record.S16(kScreenAt);
    // Any selector but 1 leaves cHalftone unchanged and logs nothing.
    if (screen != 1)
        return;
    RecordName name(record.Bytes(kScreenAt + 2));
    std::memcpy(config->cHalftone, name.text, kNameSize);
    LogMessage(LOG_INFO, kStructTag, "sScreen=%hd, screen_name=%s -> cHalftone=%s", screen,
               name.text, config->cHalftone);
}

void LogResolution(const char* format, int16_t value, const OxaConfig* config) {
    LogMessage(LOG_INFO, kStructTag, format, value, static_cast<long>(config->szDpi.cx),
               static_cast<long>(config->szDpi.cy));
}

void ApplyXResolution(const FixedRecord& record, OxaConfig* config) {
    int16_t x = record.S16(kXResolutionAt);
    // The X resolution sets both axes. A block long enough for the Y field then overrides cy,
    // which depends on X coming before Y in kRecordGroups.
    config->szDpi.cx = x;
    config->szDpi.cy = x;
    LogResolution("sXResolution=%hd  -> szDpi.cx=%ld, szDpi.cy=%ld", x, config);
}

void ApplyYResolution(const FixedRecord& record, OxaConfig* config) {
    int16_t y = record.S16(kYResolutionAt);
    config->szDpi.cy = y;
    LogResolution("sYResolution=%hd  -> szDpi.cx=%ld, szDpi.cy=%ld", y, config);
}

void ApplyContrast(const FixedRecord& record, OxaConfig* config) {
    config->sContrast = record.S16(kContrastAt);
    LogMessage(LOG_INFO, kStructTag, "sContrast=%hd", config->sContrast);
}

void ApplyBrightness(const FixedRecord& record, OxaConfig* config) {
    config->sBrightness = record.S16(kBrightnessAt);
    LogMessage(LOG_INFO, kStructTag, "sBrightness=%hd", config->sBrightness);
}

// The groups in the order of application, each with the block size that holds it whole.
struct RecordGroup {
    uint32_t end;
    void (*apply)(const FixedRecord& record, OxaConfig* config);
};
// Ends rise from 236 to 906, so a block's size applies a prefix of the table. A 240-byte block
// applies only color format and screening; 906 bytes or more apply all twelve groups.
constexpr RecordGroup kRecordGroups[] = {
    {kColorFormatAt + 4, ApplyColorFormat},
    {kScreeningAt + 2, ApplyScreening},
    {kOptionBlocks[0].offset + kOptionBlockSize, ApplyOptionBlock<0>},
    {kOptionBlocks[1].offset + kOptionBlockSize, ApplyOptionBlock<1>},
    {kOptionBlocks[2].offset + kOptionBlockSize, ApplyOptionBlock<2>},
    {kOptionBlocks[3].offset + kOptionBlockSize, ApplyOptionBlock<3>},
    {kProfileAt + 2 + kNameSize, ApplyProfile},
    {kScreenAt + 2 + kNameSize, ApplyScreen},
    {kXResolutionAt + 2, ApplyXResolution},
    {kYResolutionAt + 2, ApplyYResolution},
    {kContrastAt + 2, ApplyContrast},
    {kBrightnessAt + 2, ApplyBrightness},
};

} // namespace

bool OemIsStringForm(const void* data, uint32_t size) {
    std::string_view model;
    // The text form is recognised only by a modelName entry; the entry's value is not used here.
    return FindEntry("modelName", data, size, &model);
}

bool OemFindInt(const char* key, const void* data, uint32_t size, uint32_t* value) {
    std::string_view text;
    if (!FindEntry(key, data, size, &text))
        return false;
    *value = ConfigParseSpan(text.data(), text.size());
    return true;
}

bool OemFindText(const char* key, const void* data, uint32_t size, char* buffer,
                 size_t bufferSize) {
    std::string_view text;
    // A zero-sized buffer returns false before the search and writes nothing.
    if (bufferSize == 0 || !FindEntry(key, data, size, &text))
        return false;
    // E.g. value "abcdef" with bufferSize 4 keeps 3 bytes and writes "abc" plus a NUL.
    size_t kept = text.size() < bufferSize - 1 ? text.size() : bufferSize - 1;
    std::memcpy(buffer, text.data(), kept);
    buffer[kept] = '\0';
    return true;
}

void OxaConfigApplyStringOEM(const void* data, uint32_t size, OxaConfig* config) {
    // The block's own ignoreOem entry decides here; when the entry is missing, bIgnoreOEM keeps
    // its prior value.
    OemFindInt("ignoreOem", data, size, &config->bIgnoreOEM);
    if (config->bIgnoreOEM != 0) {
        LogMessage(LOG_WARNING, kStringTag, "bIgnoreOEM is TRUE, ignoring this OEM data");
        return;
    }
    ConfigApplyKeys(config, kStringTag, OemEntries(data, size));
}

void OxaConfigApplyStructOEM(const void* data, uint32_t size, OxaConfig* config) {
    // Unlike the text form, the fixed record is applied even when bIgnoreOEM is set; only a
    // warning is logged.
    if (config->bIgnoreOEM != 0)
        LogMessage(LOG_WARNING, kStructTag,
                   "Applying OEM datato config even though bIgnoreOEM is TRUE!");
    FixedRecord record(data, size);
    // Each group is tested on its own, in table order.
    for (const RecordGroup& group : kRecordGroups)
        if (record.Holds(group.end))
            group.apply(record, config);
}

void OxaConfigApplyOEM(const void* data, uint32_t size, OxaConfig* config) {
    // A text block without a modelName entry falls through to the fixed-record reading.
    if (OemIsStringForm(data, size))
        OxaConfigApplyStringOEM(data, size, config);
    else
        OxaConfigApplyStructOEM(data, size, config);
}
