// The 17 operations that Initialize writes into the host's OxaHostOps table.
#pragma once

#include "core/oxa_interface.h"

// Every entry takes the OxaState that OxaInitialize allocated. OxaHostOpsFill stores each entry
// untyped, so its parameter list must stay identical to the OxaOp type of its slot in
// oxa_interface.h.
int32_t OxaDocRelease(OxaState* state);
int32_t OxaBand(OxaState* state, const OxaBandDesc* band);
int32_t OxaGrayApplyColor(OxaState* state, const void* unused1, const uint8_t* objectKind,
                          const void* unused3, const uint8_t* src, uint8_t* gray);
// This must match OxaOpGrayApplyImage, which passes objectKind by value, whereas OxaGrayApplyColor
// takes it through a pointer.
int32_t OxaGrayApplyImage(OxaState* state, uint32_t objectKind, const OxaBandDesc* src,
                          OxaBandDesc* dst);
int32_t OxaJobEnd(OxaState* state);
int32_t OxaSideEnd(OxaState* state);
int32_t OxaQueryInfo(OxaState* state, int32_t type, uint32_t cbIn, const void* in,
                     uint32_t* cbOut, void* out);
int32_t OxaSheetEnd(OxaState* state);
// cb is the byte count of bytes, in the order OxaOpColorProfileAdd gives.
int32_t OxaColorProfileAdd(OxaState* state, uint32_t id, uint32_t cb, const uint8_t* bytes);
int32_t OxaColorProfileRemove(OxaState* state, uint32_t id);
int32_t OxaDocBeginEx(OxaState* state, const OxaDocInfo* doc);
int32_t OxaDocEnd(OxaState* state);
int32_t OxaSetUserContext(OxaState* state, const OxaUserContextInfo* info);
int32_t OxaSheetBegin(OxaState* state, const OxaSheetInfo* sheet);
int32_t OxaSideBeginEx(OxaState* state, const OxaSideInfo* side);
int32_t OxaScreenPrepare(OxaState* state, uint32_t format, const int32_t* geometry,
                         OxaBandLayout* layout);
int32_t OxaScreenBand(OxaState* state, const OxaBandDesc* band, OxaBandLayout* layout);

// Writes the 17 entries into their slots; every other slot keeps what the host put there.
void OxaHostOpsFill(OxaHostOps* ops);
