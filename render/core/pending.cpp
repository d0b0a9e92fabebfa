// Entries whose behaviour is not built yet: each answers -10 (not supported).
#include "core/entries.h"

namespace {
constexpr int32_t kNotSupported = -10;
}

int32_t OxaGrayApplyColor(OxaState*, const void*, const uint8_t*, const void*, const uint8_t*,
                          uint8_t*) {
    return kNotSupported;
}
int32_t OxaGrayApplyImage(OxaState*, uint32_t, const OxaBandDesc*, OxaBandDesc*) {
    return kNotSupported;
}
int32_t OxaColorProfileAdd(OxaState*, uint32_t, uint32_t, const uint8_t*) {
    return kNotSupported;
}
int32_t OxaColorProfileRemove(OxaState*, uint32_t) {
    return kNotSupported;
}
