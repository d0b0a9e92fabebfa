// Entries whose behaviour is not built yet: each answers -10 (not supported).
#include "core/entries.h"

namespace {
constexpr int32_t kNotSupported = -10;
}

int32_t OxaDocRelease(OxaState*) { return kNotSupported; }
int32_t OxaBand(OxaState*, const OxaBandDesc*) { return kNotSupported; }
int32_t OxaJobEnd(OxaState*) { return kNotSupported; }
int32_t OxaSideEnd(OxaState*) { return kNotSupported; }
int32_t OxaQueryInfo(OxaState*, int32_t, uint32_t, const void*, uint32_t*, void*) {
    return kNotSupported;
}
int32_t OxaSheetEnd(OxaState*) { return kNotSupported; }
int32_t OxaDocBeginEx(OxaState*, const OxaDocInfo*) { return kNotSupported; }
int32_t OxaDocEnd(OxaState*) { return kNotSupported; }
int32_t OxaSetUserContext(OxaState*, const OxaUserContextInfo*) { return kNotSupported; }
int32_t OxaSheetBegin(OxaState*, const OxaSheetInfo*) { return kNotSupported; }
int32_t OxaSideBeginEx(OxaState*, const OxaSideInfo*) { return kNotSupported; }
int32_t OxaScreenPrepare(OxaState*, uint32_t, const int32_t*, OxaBandLayout*) {
    return kNotSupported;
}
int32_t OxaScreenBand(OxaState*, const OxaBandDesc*, OxaBandLayout*) { return kNotSupported; }
