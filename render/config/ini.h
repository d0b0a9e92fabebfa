// The INI reader and applier.
#pragma once

#include "config/config.h"

// Applies section `section` of INI file `path` to the configuration: 1 on success, 0 when the
// file could not be read or holds no such section.
int32_t OxaConfigApplyINI(OxaConfig* config, const char* path, const char* section);
