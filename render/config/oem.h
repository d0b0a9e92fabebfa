// The host's private job data, mapped onto the configuration at every document begin. The
// block comes in one of two forms, told apart by its content: the text form (NUL-terminated
// "key=value" entries, one of them for modelName, keys as in the INI file) or the fixed
// record, of which only the groups that the block's size covers are read. Nothing here
// fails as a whole; every mapping is logged.
#pragma once

#include "config/config.h"

#include <cstddef>
#include <cstdint>

// Maps `size` bytes of private job data at `data` onto `config`. The caller has already
// checked bIgnoreOEM, a null pointer and a zero size.
void OxaConfigApplyOEM(const void* data, uint32_t size, OxaConfig* config);

// Whether the block is the text form: not null, its last byte NUL, and one of its entries
// starts with "modelName=".
bool OemIsStringForm(const void* data, uint32_t size);
// The first entry "key=value" of a text-form block, parsed as an integral configuration
// value into `*value`; nothing is stored when the key is missing or the block's last byte is
// not NUL.
bool OemFindInt(const char* key, const void* data, uint32_t size, uint32_t* value);
// The same entry's value copied into `buffer`, cut to size - 1 characters and terminated.
bool OemFindText(const char* key, const void* data, uint32_t size, char* buffer, size_t bufferSize);

// The two mappings OxaConfigApplyOEM chooses from: every key of the configuration table, or
// the groups of the fixed record that `size` covers.
void OxaConfigApplyStringOEM(const void* data, uint32_t size, OxaConfig* config);
void OxaConfigApplyStructOEM(const void* data, uint32_t size, OxaConfig* config);
