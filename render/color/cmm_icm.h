// The CMM backend that the module name "WINDOWS_ICM" selects, built on the platform's image
// colour management (platform/icm.h). It keeps no state of its own: its backend handle is the
// OxaCmm record. Profiles are opened only for the length of one operation; a world lives from
// WorldCreate/WorldCreateEx to WorldDestroy. Every operation traces its entry (level 4) and exit
// (level 5) under its own name; failures answer -1, -3, -4, -10, -131, -132 or -134.
#pragma once

#include "color/cmm.h"

// Fills the twelve slots; never fails. Answers the record.
void* OxaCmmIcmInit(OxaCmm* cmm);

void OxaCmmIcmDeinit(void* hCmm);
void OxaCmmIcmProfileDestroy(void* hCmm, void* profile);
int32_t OxaCmmIcmProfileLoad(void* hCmm, const QuelDataLoc* loc, void** profile);
int32_t OxaCmmIcmProfileQuery(void* hCmm, const QuelDataLoc* loc, ProfileInfo* info);
int32_t OxaCmmIcmWorldApplyColor(void* hCmm, ColorWorld* world, const void* src, void* dst);
int32_t OxaCmmIcmWorldApplyColorEx(void* hCmm, ColorWorld* world, const CmmColor* src,
                                   CmmColor* dst, uint64_t flags);
int32_t OxaCmmIcmWorldApplyImage(void* hCmm, ColorWorld* world, const OxaBandDesc* src,
                                 OxaBandDesc* dst);
int32_t OxaCmmIcmWorldApplyImageEx(void* hCmm, ColorWorld* world, const OxaBandDesc* src,
                                   OxaBandDesc* dst, uint64_t flags);
// sRGB to the output profile; the fifth argument is not read.
int32_t OxaCmmIcmWorldCreate(void* hCmm, const QuelDataLoc* out, uint32_t intent, uint32_t flags,
                             void* fifth, ColorWorld** world);
int32_t OxaCmmIcmWorldCreateEx(void* hCmm, const QuelDataLoc* in, const QuelDataLoc* out,
                               uint32_t intent, uint32_t flags, ColorWorld** world);
void OxaCmmIcmWorldDestroy(void* hCmm, ColorWorld* world);
// Stored worlds are not supported: always -10, the out argument untouched.
int32_t OxaCmmIcmWorldLoad(void* hCmm, const QuelDataLoc* loc, ColorWorld** world);

// The platform's transform flags (ICM_*) for the flags argument of world creation: from sRGB,
// fast translation (0x4000), black preservation (0x2) and, unless 0x40 is set, the precise
// pipeline; between two described profiles fast translation only.
uint32_t CmmIcmCreateFlags(uint32_t flags);
uint32_t CmmIcmCreateExFlags(uint32_t flags);

// Opens the profile a location describes (memory, file or module resource) into *profile.
int32_t CmmIcmProfileLoad(const QuelDataLoc* loc, void** profile);
