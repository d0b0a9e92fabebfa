// Interim: see pending_steps.h.
#include "core/pending_steps.h"

namespace pending {

namespace {
constexpr int32_t kNotSupported = -10;
}

int32_t HalftonesInit(OxaState*, const char*) {
    return 0;
}
void HalftonesRelease(OxaState*) {}
int32_t ScreenLayoutForFormat(OxaState*, const int32_t*, OxaBandLayout*) {
    return kNotSupported;
}
int32_t ScreenLayoutFromBand(OxaState*, const OxaBandDesc*, OxaBandLayout*) {
    return kNotSupported;
}

int32_t ProfilesInit(OxaState*, const char*) {
    return 0;
}
int32_t OxaCmmProfileFind(OxaCmm*, uint32_t) {
    return 0;
}
int32_t OxaCmmProfileRemove(OxaCmm*, uint32_t) {
    return 0;
}
void GrayTablesInit(uint16_t (*)[256], int16_t, int16_t) {}

} // namespace pending
