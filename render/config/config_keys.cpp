/*
 * Maps each settings key to a field of OxaConfig through the ConfigKeys table, whose rows carry
 * the field's offset, byte width, display name and, for two keys, a handler. ConfigApplyKeys walks
 * the table in order and reads each key from a ConfigSource. It writes text fields in place,
 * narrows integers to the field's width, or hands the text to a handler. Every row is then dumped
 * with a mark that tells whether it took effect. The trim and tag plane handlers edit flag bits in
 * ulCaps and ulOptions instead of storing the value.
 */
#include "config/config_keys.h"

#include "config/config_value.h"
#include "support/log.h"

#include <cstring>
#include <iterator>

// The display name is the field expression as written, so the szDpi.cx row dumps as szDpi.cx. The
// width comes from sizeof, so sManDuplexBin gets 2 and ucDuplexMode gets 1.
#define OXA_INT_ROW(field, key)                                                                    \
    {                                                                                              \
        ConfigKeyKind::Integral, #field, offsetof(OxaConfig, field),                               \
            static_cast<uint32_t>(sizeof(OxaConfig{}.field)), key, nullptr                         \
    }
#define OXA_TEXT_ROW(field, key)                                                                   \
    {                                                                                              \
        ConfigKeyKind::Text, #field, offsetof(OxaConfig, field),                                   \
            static_cast<uint32_t>(sizeof(OxaConfig{}.field)), key, nullptr                         \
    }
// Handler rows reuse the offset and width of an integral field but carry their own display name,
// so the dump shows which step edited the flags.
#define OXA_HANDLER_ROW(field, name, key, handler)                                                 \
    {                                                                                              \
        ConfigKeyKind::Integral, name, offsetof(OxaConfig, field),                                 \
            static_cast<uint32_t>(sizeof(OxaConfig{}.field)), key, handler                         \
    }
// The job fields are keyed by their own names.
#define OXA_JOB_ROW(field) OXA_INT_ROW(field, #field)
#define OXA_JOB_TEXT_ROW(field) OXA_TEXT_ROW(field, #field)

// Row order is the order of application and of the dump; each handler row follows the plain
// row of its field, so a trim or tag plane value edits what the plain key stored.
constexpr ConfigKeyDesc ConfigKeys[] = {
    OXA_TEXT_ROW(cRscDir, "resourceDir"),
    OXA_INT_ROW(szDpi.cx, "dpi.x"),
    OXA_INT_ROW(szDpi.cy, "dpi.y"),
    OXA_INT_ROW(bCmm, "cmm"),
    OXA_INT_ROW(uFormat, "format"),
    OXA_INT_ROW(ulCaps, "caps"),
    OXA_HANDLER_ROW(ulCaps, "ulCaps (Trimming)", "trim", ConfigHandleTrim),
    OXA_INT_ROW(uFeedEdge, "feededge"),
    OXA_INT_ROW(ucDuplexMode, "duplexMode"),
    OXA_INT_ROW(ulMediaFlags, "mediaFlags"),
    OXA_INT_ROW(ulOptions, "options"),
    OXA_HANDLER_ROW(ulOptions, "ulOptions (Tag Plane)", "tagPlane", ConfigHandleTagPlane),
    OXA_INT_ROW(ulManDuplexFlags, "manDuplexFlags"),
    OXA_INT_ROW(sManDuplexBin, "manDuplexBin"),
    OXA_INT_ROW(sContrast, "contrast"),
    OXA_INT_ROW(sBrightness, "brightness"),
    OXA_INT_ROW(bErrDiff, "errDiff"),
    OXA_INT_ROW(uTransMode, "transMode"),
    OXA_INT_ROW(uTransROP, "transModeROP"),
    OXA_INT_ROW(uBrushScaleDpi, "brushScaleDpi"),
    OXA_INT_ROW(uPenScaleDpi, "penScaleDpi"),
    OXA_INT_ROW(uCompression, "compression"),
    OXA_INT_ROW(uEncoding, "encoding"),
    OXA_INT_ROW(uIntents[OCM_OBJECT_IMAGE], "intentImage"),
    OXA_INT_ROW(uIntents[OCM_OBJECT_TEXT], "intentText"),
    OXA_INT_ROW(uIntents[OCM_OBJECT_GRAPHICS], "intentGraphics"),
    OXA_INT_ROW(uIntents[OCM_OBJECT_IMAGE_GRAY], "intentImageGray"),
    OXA_INT_ROW(bK[OCM_OBJECT_IMAGE], "preserveKImage"),
    OXA_INT_ROW(bK[OCM_OBJECT_TEXT], "preserveKText"),
    OXA_INT_ROW(bK[OCM_OBJECT_GRAPHICS], "preserveKGraphics"),
    OXA_INT_ROW(bK[OCM_OBJECT_IMAGE_GRAY], "preserveKImageGray"),
    OXA_TEXT_ROW(cHalftone, "halftone"),
    OXA_TEXT_ROW(cProfile, "profile"),
    OXA_INT_ROW(bIgnWcs, "ignoreWCS"),
    OXA_INT_ROW(bIgnoreOEM, "ignoreOem"),
    OXA_INT_ROW(bSaveTiffs, "saveTiffs"),
    OXA_INT_ROW(bEmbedProfile, "embedProfile"),
    OXA_INT_ROW(iQuality, "quality"),
    OXA_TEXT_ROW(cMedia, "media"),
    OXA_TEXT_ROW(cCmmModule, "cmmModule"),
    OXA_INT_ROW(bUseCw, "useColorworlds"),
    OXA_INT_ROW(iData1, "data1"),
    OXA_INT_ROW(iData2, "data2"),
    OXA_INT_ROW(iData3, "data3"),
    OXA_INT_ROW(iData4, "data4"),
    OXA_INT_ROW(bRasterTrapping, "rasterTrapping"),
    OXA_JOB_ROW(dmCollate),
    OXA_JOB_ROW(dmCopies),
    OXA_JOB_ROW(sMediaTypeIndex),
    OXA_JOB_ROW(sFrontCover),
    OXA_JOB_ROW(sBackCover),
    OXA_JOB_ROW(sFrontBin),
    OXA_JOB_ROW(sBackBin),
    OXA_JOB_ROW(sFrontMediaIndex),
    OXA_JOB_ROW(sBackMediaIndex),
    OXA_JOB_ROW(sOrientation),
    OXA_JOB_TEXT_ROW(sUserName),
    OXA_JOB_ROW(sHold),
    OXA_JOB_TEXT_ROW(szHoldKey),
    OXA_JOB_ROW(sSection),
    OXA_JOB_TEXT_ROW(szSectionKey),
    OXA_JOB_ROW(sDuplex),
    OXA_JOB_ROW(dmColor),
    OXA_JOB_ROW(dmPaper),
    OXA_JOB_ROW(sScale),
    OXA_JOB_ROW(sBookletPrint),
};
// Adding or removing a row without changing CONFIG_KEY_COUNT stops the build.
static_assert(std::size(ConfigKeys) == CONFIG_KEY_COUNT);

namespace {

constexpr uint32_t kTrimBand = 0x1;
constexpr uint32_t kTrimArea = 0x80;
constexpr uint32_t kTrimPage = 0x100;
constexpr uint32_t kTrimBits = kTrimBand | kTrimArea | kTrimPage;

// Both handler rows in the table name 4-byte fields, ulCaps and ulOptions, and this cast reads
// them.
uint32_t* FieldU32(OxaConfig* config, const ConfigKeyDesc* row) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(config) + row->offset);
}

char* FieldText(OxaConfig* config, const ConfigKeyDesc* row) {
    return reinterpret_cast<char*>(config) + row->offset;
}

// Answers 0 so that a rejected value counts as not applied in the dump; a null value prints as
// <null>.
int RejectValue(const char* tag, const ConfigKeyDesc* row, const char* value) {
    LogMessage(LOG_ERROR, tag, "%s is not a valid value for %s",
               value != nullptr ? value : "<null>", row->fieldName);
    return 0;
}

// Stores `next` into the flags and answers whether they changed.
int Update(uint32_t* flags, uint32_t next) {
    // An unchanged value answers 0, so a key that selects what is already set is dumped without
    // the applied mark.
    if (*flags == next)
        return 0;
    *flags = next;
    return 1;
}

// The trim modes: the bits each one wants set and the bits it clears.
int ApplyTrim(uint32_t* caps, uint32_t mode) {
    // Worked with the default caps 0x100002: mode 1 gives 0x100102 and answers 1, mode 0 leaves
    // 0x100002 and answers 0, and mode 2 gives 0x100082. Mode 2 keeps kTrimPage as found, and any
    // mode above 2 only adds kTrimBand.
    switch (mode) {
    case 0:
        return Update(caps, *caps & ~kTrimBits);
    case 1:
        return Update(caps, (*caps & ~(kTrimBand | kTrimArea)) | kTrimPage);
    case 2:
        return Update(caps, (*caps & ~kTrimBand) | kTrimArea);
    default:
        return Update(caps, *caps | kTrimBand);
    }
}

struct TagPlane {
    uint32_t value;
    uint32_t bit;
};
// Lists each tag plane value with the ulOptions bit it selects; after a listed value, exactly one
// of the three bits is set.
constexpr TagPlane kTagPlanes[] = {{2, 0x100}, {4, 0x200}, {24, 0x800}};
constexpr uint32_t kTagPlaneBits = 0x100 | 0x200 | 0x800;

} // namespace

int ConfigHandleTrim(OxaConfig* config, const ConfigKeyDesc* row, const char* value) {
    uint32_t mode = ConfigParseValue(value);
    // Modes 0 to 3 are accepted; 4 and up are logged and leave the caps untouched.
    if (mode > 3)
        return RejectValue("ConfigHandleTrim", row, value);
    return ApplyTrim(FieldU32(config, row), mode);
}

int ConfigHandleTagPlane(OxaConfig* config, const ConfigKeyDesc* row, const char* value) {
    uint32_t plane = ConfigParseValue(value);
    // A parsed 0 leaves the options as they are and is reported as not applied, without a log
    // entry.
    if (plane == 0)
        return 0;
    uint32_t* options = FieldU32(config, row);
    for (const TagPlane& tag : kTagPlanes) {
        if (tag.value != plane)
            continue;
        // The other tag planes go even when this one is already selected.
        *options &= ~(kTagPlaneBits & ~tag.bit);
        // Change is judged after the other bits were cleared: options 0x300 with value 4 end as
        // 0x200 and answer 0, because the 0x200 bit was already set.
        return Update(options, *options | tag.bit);
    }
    // Values other than 0, 2, 4 and 24, such as 3, are logged and change nothing.
    return RejectValue("ConfigHandleTagPlane", row, value);
}

void ConfigDumpKey(const char* tag, const OxaConfig* config, const ConfigKeyDesc* row,
                   int applied) {
    // '*' marks a row whose key was read and stored, or whose handler changed the flags.
    char mark = applied != 0 ? '*' : ' ';
    const uint8_t* field = reinterpret_cast<const uint8_t*>(config) + row->offset;
    if (row->kind == ConfigKeyKind::Text) {
        LogMessage(LOG_INFO, tag, "%c%s=\"%s\"", mark, row->fieldName,
                   reinterpret_cast<const char*>(field));
        return;
    }
    // The bytes are copied out instead of read through a cast, and shown as hex beside their
    // signed reading: a 2-byte field holding 0xFFFF prints FFFF (-1).
    switch (row->width) {
    case 1: {
        uint8_t value;
        std::memcpy(&value, field, sizeof value);
        LogMessage(LOG_INFO, tag, "%c%s=%02X (%d)", mark, row->fieldName, value,
                   static_cast<int8_t>(value));
        return;
    }
    case 2: {
        uint16_t value;
        std::memcpy(&value, field, sizeof value);
        LogMessage(LOG_INFO, tag, "%c%s=%04X (%d)", mark, row->fieldName, value,
                   static_cast<int16_t>(value));
        return;
    }
    case 4: {
        uint32_t value;
        std::memcpy(&value, field, sizeof value);
        LogMessage(LOG_INFO, tag, "%c%s=%08X (%d)", mark, row->fieldName, value,
                   static_cast<int32_t>(value));
        return;
    }
    default:
        LogMessage(LOG_ERROR, tag, " %s: Cannot handle %d-byte integral type", row->fieldName,
                   static_cast<int>(row->width));
    }
}

namespace {

// Stores the low bytes of `value` that the row's width holds.
bool StoreIntegral(const char* tag, OxaConfig* config, const ConfigKeyDesc* row, uint32_t value) {
    // Truncates to the field's width: storing 0x1234 into ucDuplexMode, a 1-byte field, leaves
    // 0x34.
    uint8_t* field = reinterpret_cast<uint8_t*>(config) + row->offset;
    switch (row->width) {
    case 1: {
        auto narrow = static_cast<uint8_t>(value);
        std::memcpy(field, &narrow, sizeof narrow);
        return true;
    }
    case 2: {
        auto narrow = static_cast<uint16_t>(value);
        std::memcpy(field, &narrow, sizeof narrow);
        return true;
    }
    case 4:
        std::memcpy(field, &value, sizeof value);
        return true;
    default:
        LogMessage(LOG_ERROR, tag, "Cannot handle integer of size %d",
                   static_cast<int>(row->width));
        return false;
    }
}

bool ApplyRow(OxaConfig* config, const char* tag, const ConfigSource& source,
              const ConfigKeyDesc* row) {
    if (row->handler != nullptr) {
        // Handler values go through a local buffer of CONFIG_VALUE_SIZE bytes, so the field keeps
        // its bits until the handler edits them.
        char value[CONFIG_VALUE_SIZE];
        return source.ReadText(row->key, value, sizeof value) &&
               row->handler(config, row, value) != 0;
    }
    if (row->kind == ConfigKeyKind::Text)
        return source.ReadText(row->key, FieldText(config, row), row->width);
    uint32_t value = 0;
    // A key the source fails to read leaves the field at its current value, which the dump then
    // shows unmarked.
    return source.ReadInt(row->key, &value) && StoreIntegral(tag, config, row, value);
}

} // namespace

void ConfigApplyKeys(OxaConfig* config, const char* tag, const ConfigSource& source) {
    // Each row is dumped right after its own application, in table order, so the log lists every
    // key with the value it holds at that point.
    for (const ConfigKeyDesc& row : ConfigKeys) {
        bool applied = ApplyRow(config, tag, source, &row);
        ConfigDumpKey(tag, config, &row, applied ? 1 : 0);
    }
}
