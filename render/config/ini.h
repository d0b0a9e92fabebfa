// The INI reader and applier. IniFileRead loads a whole file; the three lookups each read
// the file anew, scan it from the start and free it before they return, so nothing is
// cached. OxaConfigApplyINI overrides the configuration with every key of ConfigKeys that a
// section holds and dumps every row.
#pragma once

#include "config/config.h"

#include <cstddef>
#include <cstdint>

// Reads the file at `path` into a new block: its bytes, one added line feed and a NUL.
// `*length` counts the added line feed. The caller frees `*text` with MemFree. On failure
// (logged under "IniFileRead") nothing is allocated and `*text` is null.
bool IniFileRead(const char* path, char** text, size_t* length);

// Whether the file holds a header for `section`.
bool IniHasSection(const char* path, const char* section);
// The value of `key` in `section`, parsed as an integral configuration value.
bool IniReadInt(const char* path, const char* section, const char* key, uint32_t* value);
// The value of `key` in `section`, copied into `buffer`, cut to size - 1 and terminated.
bool IniReadText(const char* path, const char* section, const char* key, char* buffer, size_t size);

// Applies section `section` of INI file `path` to the configuration: 1 on success, 0 when the
// file could not be read or holds no such section (both logged).
int32_t OxaConfigApplyINI(OxaConfig* config, const char* path, const char* section);
