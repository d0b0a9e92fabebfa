// OxaCmm: the colour-management record of a render state. It holds the twelve operation slots
// and the handle of the active backend (the ICM backend or the host's colour engine), the
// job's profile table (id -> data location, sorted by id) and a cache of pre-built colour
// worlds. The host's colour engine receives the record's address, so its layout is pinned.
//
// The plug-in itself only activates a backend, administers the table and the cache and
// releases them; worlds are built and applied by whoever holds the record, through the slots.
#pragma once

#include "core/oxa_interface.h"

#include <cstddef>
#include <cstdint>

// A colour transform, opaque and owned by the backend that made it.
struct ColorWorld;

// The operation slots; the backend handle is always the first argument.
using CmmDeinitFn = void (*)(void* hCmm);
using CmmProfileDestroyFn = void (*)(void* hCmm, void* profile);
using CmmProfileLoadFn = int32_t (*)(void* hCmm, const QuelDataLoc* loc, void** profile);
using CmmProfileQueryFn = int32_t (*)(void* hCmm, const QuelDataLoc* loc, ProfileInfo* info);
using CmmWorldApplyColorFn = int32_t (*)(void* hCmm, ColorWorld* world, const void* src, void* dst);
using CmmWorldApplyColorExFn = int32_t (*)(void* hCmm, ColorWorld* world, const CmmColor* src,
                                           CmmColor* dst, uint64_t flags);
using CmmWorldApplyImageFn = int32_t (*)(void* hCmm, ColorWorld* world, const OxaBandDesc* src,
                                         OxaBandDesc* dst);
using CmmWorldApplyImageExFn = int32_t (*)(void* hCmm, ColorWorld* world, const OxaBandDesc* src,
                                           OxaBandDesc* dst, uint64_t flags);
using CmmWorldCreateFn = int32_t (*)(void* hCmm, const QuelDataLoc* out, uint32_t intent,
                                     uint32_t flags, void* fifth, ColorWorld** world);
using CmmWorldCreateExFn = int32_t (*)(void* hCmm, const QuelDataLoc* in, const QuelDataLoc* out,
                                       uint32_t intent, uint32_t flags, ColorWorld** world);
using CmmWorldDestroyFn = void (*)(void* hCmm, ColorWorld* world);
using CmmWorldLoadFn = int32_t (*)(void* hCmm, const QuelDataLoc* loc, ColorWorld** world);

// One row of the profile table. Rows of the memory and file kinds own the bytes their location
// points to (MemAlloc); resource rows point into the module and own nothing.
struct ProfileEntry {
    uint32_t uID;
    QuelDataLoc loc;
};

// One cached world. The plug-in never inserts entries; it only discards them.
struct PrebuiltWorld {
    PrebuiltWorld* pNext;
    uint32_t uSID; // source profile id
    uint32_t uDID; // destination profile id
    uint32_t intent;
    uint32_t uFlags;
    ColorWorld* pWorld; // may be null
};

inline constexpr uint32_t OXA_CMM_CACHE_LISTS = 128;

// Well-known profile ids.
inline constexpr uint32_t OXA_PROFILE_DEVICE = 5;
inline constexpr uint32_t OXA_PROFILE_BASE_GRAY = 6;

struct OxaCmm {
    CmmDeinitFn Deinit;
    CmmProfileDestroyFn ProfileDestroy;
    CmmProfileLoadFn ProfileLoad;
    CmmProfileQueryFn ProfileQuery;
    CmmWorldApplyColorFn WorldApplyColor;
    CmmWorldApplyColorExFn WorldApplyColorEx;
    CmmWorldApplyImageFn WorldApplyImage;
    CmmWorldApplyImageExFn WorldApplyImageEx;
    CmmWorldCreateFn WorldCreate;
    CmmWorldCreateExFn WorldCreateEx;
    CmmWorldDestroyFn WorldDestroy;
    CmmWorldLoadFn WorldLoad;
    void* hBackend; // null while no backend is active
    uint32_t uCapacity;
    uint32_t uCount;
    ProfileEntry* pProfiles; // sorted by id, ascending, no id twice
    PrebuiltWorld* cache[OXA_CMM_CACHE_LISTS];
};

static_assert(sizeof(ProfileEntry) == 48);
static_assert(offsetof(ProfileEntry, loc) == 8);
static_assert(sizeof(PrebuiltWorld) == 32);
static_assert(offsetof(PrebuiltWorld, uSID) == 8);
static_assert(offsetof(PrebuiltWorld, pWorld) == 24);
static_assert(offsetof(OxaCmm, WorldLoad) == 88);
static_assert(offsetof(OxaCmm, hBackend) == 96);
static_assert(offsetof(OxaCmm, uCapacity) == 104);
static_assert(offsetof(OxaCmm, uCount) == 108);
static_assert(offsetof(OxaCmm, pProfiles) == 112);
static_assert(offsetof(OxaCmm, cache) == 120);
static_assert(sizeof(OxaCmm) == 120 + 8 * OXA_CMM_CACHE_LISTS);

// Zero-fills the record: no backend, empty table, empty cache. Answers 1.
int32_t OxaCmmInit(OxaCmm* cmm);

// Makes a backend active: "WINDOWS_ICM" (re)initialises the ICM backend; null, "QUEL_TINTRA" and
// any other name fall back to the host's colour engine when no backend is active yet. When
// *bUseCw is 0 afterwards (the ICM backend clears it), the pre-built world cache is discarded.
// Answers 1 when a backend is active, 0 when none could be activated.
int32_t OxaCmmModuleActivate(OxaCmm* cmm, const char* moduleName, uint32_t* bUseCw);

// Adds a row with a copy of `loc` unless the id is present (then the existing row stays).
// Answers 1 when the id is in the table afterwards, 0 when the table could not grow.
int32_t OxaCmmProfileAdd(OxaCmm* cmm, uint32_t id, const QuelDataLoc* loc);
// Removes the row, frees what it owns and discards cached worlds that use the id. Answers 1,
// or 0 when the id was not there.
int32_t OxaCmmProfileRemove(OxaCmm* cmm, uint32_t id);
// Answers 1 when the id is in the table, else 0.
int32_t OxaCmmProfileFind(const OxaCmm* cmm, uint32_t id);

// Releases everything: every row, the table, every cached world, then the backend (Deinit).
void OxaCmmTerminate(OxaCmm* cmm);
