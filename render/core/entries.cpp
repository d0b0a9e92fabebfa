/*
 * Fills the host's operation table with the plug-in's 17 entries, each stored untyped in the slot
 * its OxaHostOpSlot index names. OxaInitialize calls OxaHostOpsFill only after the state is set
 * up, and slots outside these 17 are never written.
 */
#include "core/entries.h"

namespace {
// The cast drops the function's type, so a caller of a slot must cast back to the entry's exact
// OxaOp type.
template <typename Fn> void Put(OxaHostOps* ops, OxaHostOpSlot slot, Fn fn) {
    ops->slots[slot] = reinterpret_cast<void*>(fn);
}
} // namespace

void OxaHostOpsFill(OxaHostOps* ops) {
    Put(ops, OXA_OP_DOC_RELEASE, &OxaDocRelease);
    Put(ops, OXA_OP_BAND, &OxaBand);
    Put(ops, OXA_OP_GRAY_APPLY_COLOR, &OxaGrayApplyColor);
    Put(ops, OXA_OP_GRAY_APPLY_IMAGE, &OxaGrayApplyImage);
    Put(ops, OXA_OP_JOB_END, &OxaJobEnd);
    Put(ops, OXA_OP_SIDE_END, &OxaSideEnd);
    Put(ops, OXA_OP_QUERY_INFO, &OxaQueryInfo);
    Put(ops, OXA_OP_SHEET_END, &OxaSheetEnd);
    Put(ops, OXA_OP_COLOR_PROFILE_ADD, &OxaColorProfileAdd);
    Put(ops, OXA_OP_COLOR_PROFILE_REMOVE, &OxaColorProfileRemove);
    Put(ops, OXA_OP_DOC_BEGIN_EX, &OxaDocBeginEx);
    Put(ops, OXA_OP_DOC_END, &OxaDocEnd);
    Put(ops, OXA_OP_SET_USER_CONTEXT, &OxaSetUserContext);
    Put(ops, OXA_OP_SHEET_BEGIN, &OxaSheetBegin);
    Put(ops, OXA_OP_SIDE_BEGIN_EX, &OxaSideBeginEx);
    Put(ops, OXA_OP_SCREEN_PREPARE, &OxaScreenPrepare);
    Put(ops, OXA_OP_SCREEN_BAND, &OxaScreenBand);
}
