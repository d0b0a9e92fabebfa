#include "config/oem.h"

void OxaConfigApplyOEM(const void*, uint32_t, OxaConfig*) {}
