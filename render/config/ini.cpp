#include "config/ini.h"

int32_t OxaConfigApplyINI(OxaConfig*, const char*, const char*) { return 0; }
