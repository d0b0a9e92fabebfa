// ConfigKeys: the one table of settable configuration fields, walked in row order by the INI
// applier, the text form of the private job data and the dump. Each row names a field of
// OxaConfig, its width, its key, and optionally a handler that edits the field from a value
// text. ConfigApplyKeys walks the table against any source of keyed values.
#pragma once

#include "config/config.h"

#include <cstddef>
#include <cstdint>

enum class ConfigKeyKind { Integral, Text };

struct ConfigKeyDesc;

// Edits the field of `row` from `value` (may be null): 1 when the field changed, 0 when it did
// not or the value was invalid (logged).
using ConfigHandler = int (*)(OxaConfig* config, const ConfigKeyDesc* row, const char* value);

struct ConfigKeyDesc {
    ConfigKeyKind kind;
    const char* fieldName; // as printed by the dump
    size_t offset;         // of the field inside OxaConfig
    uint32_t width;        // 1, 2 or 4 for integral rows; the array size for text rows
    const char* key;
    ConfigHandler handler; // null for plain rows
};

inline constexpr size_t CONFIG_KEY_COUNT = 66;
extern const ConfigKeyDesc ConfigKeys[CONFIG_KEY_COUNT];

// Size of the area a handler row's value is read into, terminator included.
inline constexpr size_t CONFIG_VALUE_SIZE = 260;

// Row `trim` on ulCaps: 0 no trimming, 1 page, 2 area, 3 band.
int ConfigHandleTrim(OxaConfig* config, const ConfigKeyDesc* row, const char* value);
// Row `tagPlane` on ulOptions: 0 unchanged, 2, 4 or 24 selects the one tag plane bit.
int ConfigHandleTagPlane(OxaConfig* config, const ConfigKeyDesc* row, const char* value);

// Logs one line at level 3 under `tag`: '*' when `applied`, else a space, the field name,
// '=' and the field's value (text in double quotes, integers as hex and signed decimal).
void ConfigDumpKey(const char* tag, const OxaConfig* config, const ConfigKeyDesc* row, int applied);

// Where keyed values come from: the INI section or the private job data.
class ConfigSource {
  public:
    // Finds `key` and parses its value; false when the key is missing.
    virtual bool ReadInt(const char* key, uint32_t* value) const = 0;
    // Finds `key` and copies its value, cut to size - 1 characters and terminated.
    virtual bool ReadText(const char* key, char* buffer, size_t size) const = 0;

  protected:
    ~ConfigSource() = default;
};

// Applies every row of ConfigKeys that `source` holds, in row order, and dumps every row under
// `tag`, applied or not. A missing key leaves its field untouched.
void ConfigApplyKeys(OxaConfig* config, const char* tag, const ConfigSource& source);
