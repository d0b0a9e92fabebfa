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
