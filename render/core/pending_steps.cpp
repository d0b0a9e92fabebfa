// Interim: see pending_steps.h.
#include "core/pending_steps.h"

namespace pending {

namespace {
constexpr int32_t kNotSupported = -10;
}

// Writes an empty string into the caller's buffer, which must hold at least one byte, and answers
// that same buffer.
char* OxaTiffOutputDir(char* folder) {
    folder[0] = '\0';
    return folder;
}
int32_t OxaTiffInitialize(OxaTiff*, const char*, const OxaTiffOptions*, void*) {
    return kNotSupported;
}
// Answers null whatever the arguments, the variadic ones included.
TiffFile* TiffCreate(OxaTiff*, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                     const OxaFormatDesc*, const OxaTiffOptions*, ...) {
    return nullptr;
}
void TiffFinish(TiffFile*) {}
int32_t OxaTiffBand(TiffFile*, const OxaBandDesc*) {
    return kNotSupported;
}

} // namespace pending
