/*
 * Keeps the colour-management record's profile table and world cache, and switches its backend
 * between the ICM backend and the built-in engine. The table is a sorted array that grows in steps
 * and is searched by binary search, so adding, removing and finding cost one search plus at most
 * one shift of rows. Removing a profile or changing backend discards the cached worlds, each
 * returned through the backend's WorldDestroy. OxaCmmInit must run before any other call, and
 * OxaCmmTerminate leaves the record as OxaCmmInit does, ready for reuse.
 */
#include "color/cmm.h"

#include "color/cmm_icm.h"
#include "color/cmm_quel.h"
#include "support/log.h"
#include "support/mem.h"

#include <cstring>

namespace {

// Rows added per growth: an empty table grows to 32 rows, then 64, so a job with few profiles
// reallocates once.
constexpr uint32_t kGrowRows = 32;

// The world goes back to the backend only when both the world and the slot exist; the entry itself
// is always freed, so an entry with a null world is simply freed.
void DestroyCachedWorld(OxaCmm* cmm, PrebuiltWorld* entry) {
    if (entry->pWorld != nullptr && cmm->WorldDestroy != nullptr)
        cmm->WorldDestroy(cmm->hBackend, entry->pWorld);
    MemFree(entry);
}

// Walks every cache list, first to last; unlinks, destroys and frees each entry for which
// `discard` answers true and keeps the others in their order.
template <typename Predicate> void CacheDiscard(OxaCmm* cmm, Predicate discard) {
    for (PrebuiltWorld*& head : cmm->cache) {
        // Holding the address of the link that points at the current entry lets a discarded head
        // and a discarded middle entry be unlinked the same way, with no special case for the
        // first entry.
        PrebuiltWorld** link = &head;
        while (*link != nullptr) {
            PrebuiltWorld* entry = *link;
            if (discard(*entry)) {
                *link = entry->pNext;
                DestroyCachedWorld(cmm, entry);
            } else {
                link = &entry->pNext;
            }
        }
    }
}

// Frees what a row owns: the copied bytes or path of the memory and file kinds. An engine
// object goes back to the backend.
void ReleaseRow(OxaCmm* cmm, const ProfileEntry& row) {
    switch (row.loc.uKind) {
    case QUEL_DATALOC_MEMORY:
    case QUEL_DATALOC_FILE:
        // The const is cast away because the row owns these bytes, although the location type
        // points to them as read-only.
        MemFree(const_cast<void*>(row.loc.pData));
        break;
    case QUEL_DATALOC_OBJECT:
        if (cmm->ProfileDestroy != nullptr && cmm->WorldDestroy != nullptr)
            cmm->WorldDestroy(cmm->hBackend,
                              static_cast<ColorWorld*>(const_cast<void*>(row.loc.pData)));
        break;
    default:
        break;
    }
}

// Index of the first row whose id is not below `id`.
uint32_t LowerBound(const OxaCmm* cmm, uint32_t id) {
    // Worked case: with ids {3, 5, 9} and id 6, middle 1 holds 5 < 6, so low becomes 2; middle 2
    // holds 9, so high becomes 2; the answer 2 is where 6 would be inserted. An id above every row
    // answers uCount, and an empty table answers 0.
    uint32_t low = 0;
    uint32_t high = cmm->uCount;
    while (low < high) {
        // Low plus half the gap, so the sum cannot overflow 32 bits.
        uint32_t middle = low + (high - low) / 2;
        if (cmm->pProfiles[middle].uID < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool Holds(const OxaCmm* cmm, uint32_t at, uint32_t id) {
    // The bound check comes first because LowerBound answers uCount when every id is smaller, and
    // that row does not exist.
    return at < cmm->uCount && cmm->pProfiles[at].uID == id;
}

bool GrowTable(OxaCmm* cmm) {
    // Growing from 32 rows gives 64 rows of 48 bytes, 3072 bytes. On failure the old table and
    // capacity stay as they were, so the rows already held remain usable.
    uint32_t capacity = cmm->uCapacity + kGrowRows;
    size_t size = static_cast<size_t>(capacity) * sizeof(ProfileEntry);
    auto* rows = static_cast<ProfileEntry*>(MemRealloc(cmm->pProfiles, size));
    if (rows == nullptr) {
        LogMessage(LOG_ERROR, "OxaCmmProfileAdd", "Failed to reallocate profile table; sz: %u",
                   static_cast<unsigned>(size));
        return false;
    }
    cmm->pProfiles = rows;
    cmm->uCapacity = capacity;
    return true;
}

// Empties the cache with a warning for every world discarded.
void DiscardCache(OxaCmm* cmm) {
    CacheDiscard(cmm, [](const PrebuiltWorld& entry) {
        LogMessage(LOG_WARNING, "OxaCmmModuleActivate",
                   "Discarding pre-built colorworld; uSID: %u; uDID: %u; intent: %u; uFlags: 0x%X",
                   entry.uSID, entry.uDID, entry.intent, entry.uFlags);
        return true;
    });
}

// Ends the active backend before another one takes the record: the worlds it made go back to
// it first, then it is deinitialised, so that nothing it holds is lost with its handle.
void EndBackend(OxaCmm* cmm) {
    if (cmm->hBackend == nullptr)
        return;
    DiscardCache(cmm);
    if (cmm->Deinit != nullptr)
        cmm->Deinit(cmm->hBackend);
    // Clears only what lies before uCapacity, so the profile table survives the change of backend;
    // the cache was already emptied above.
    std::memset(cmm, 0, offsetof(OxaCmm, uCapacity)); // the slots and the handle
}

} // namespace

int32_t OxaCmmInit(OxaCmm* cmm) {
    std::memset(cmm, 0, sizeof *cmm);
    return 1;
}

int32_t OxaCmmModuleActivate(OxaCmm* cmm, const char* moduleName, uint32_t* bUseCw) {
    static const char kTag[] = "OxaCmmModuleActivate";
    // Null and "QUEL_TINTRA" go straight to the fallback below, which keeps any backend that is
    // already active.
    if (moduleName != nullptr && std::strcmp(moduleName, "QUEL_TINTRA") != 0) {
        if (std::strcmp(moduleName, "WINDOWS_ICM") == 0) {
            // The previous backend is ended first, because the assignment below would otherwise
            // overwrite its handle and lose its cached worlds.
            EndBackend(cmm);
            cmm->hBackend = OxaCmmIcmInit(cmm);
            if (cmm->hBackend == nullptr)
                LogMessage(LOG_ERROR, kTag, "Failed to initialize Windows ICM");
            else if (bUseCw != nullptr)
                *bUseCw = 0;
        } else if (std::strstr(moduleName, "_tn.dll") != nullptr) {
            LogMessage(LOG_WARNING, kTag,
                       "Support for external Tintra DLLs is not present; falling back to Quel");
        } else {
            LogMessage(LOG_WARNING, kTag,
                       "Unrecognized CMM requested; pModuleName: \"%s\"; falling back to Quel",
                       moduleName);
        }
    }
    // Also reached after a failed ICM start, so the built-in engine takes over then.
    if (cmm->hBackend == nullptr) {
        cmm->hBackend = OxaCmmQuelInit(cmm);
        if (cmm->hBackend == nullptr) {
            LogMessage(LOG_ERROR, kTag, "Failed to initialize built-in Quel Tintra CMM");
            return 0;
        }
    }
    // Only a caller whose flag is still nonzero keeps the cache; a null flag pointer, or the ICM
    // backend clearing the flag, leads to the discard below.
    if (bUseCw != nullptr && *bUseCw != 0)
        return 1;
    LogMessage(LOG_WARNING, kTag,
               "Pre-built colorworlds are not supported by this CMM backend; pModuleName: %s",
               moduleName != nullptr ? moduleName : "(null)");
    DiscardCache(cmm);
    return 1;
}

int32_t OxaCmmProfileAdd(OxaCmm* cmm, uint32_t id, const QuelDataLoc* loc) {
    uint32_t at = LowerBound(cmm, id);
    if (Holds(cmm, at, id))
        return 1;
    // Grows before shifting so that the row past the end exists, e.g. when 32 of 32 rows are used.
    if (cmm->uCount == cmm->uCapacity && !GrowTable(cmm))
        return 0;
    ProfileEntry* row = cmm->pProfiles + at;
    // Shifts the rows from the insertion point up by one; when at equals uCount nothing moves.
    // Adding 6 to {3, 5, 9} moves 9 to row 3.
    std::memmove(row + 1, row, (cmm->uCount - at) * sizeof *row);
    row->uID = id;
    // The row takes the location as given, pointers included; ReleaseRow later frees the data of
    // the memory and file kinds, so the table takes over ownership of that data.
    row->loc = *loc;
    ++cmm->uCount;
    return 1;
}

int32_t OxaCmmProfileRemove(OxaCmm* cmm, uint32_t id) {
    uint32_t at = LowerBound(cmm, id);
    if (!Holds(cmm, at, id)) {
        LogMessage(LOG_ERROR, "OxaCmmProfileRemove", "Cannot find given profile; uID: %u", id);
        return 0;
    }
    ProfileEntry* row = cmm->pProfiles + at;
    // Released before the shift, which overwrites this row.
    ReleaseRow(cmm, *row);
    std::memmove(row, row + 1, (cmm->uCount - at - 1) * sizeof *row);
    --cmm->uCount;
    // Cached worlds that name the id as source or destination are discarded along with the
    // profile.
    CacheDiscard(cmm,
                 [id](const PrebuiltWorld& entry) { return entry.uSID == id || entry.uDID == id; });
    return 1;
}

int32_t OxaCmmProfileFind(const OxaCmm* cmm, uint32_t id) {
    return Holds(cmm, LowerBound(cmm, id), id) ? 1 : 0;
}

void OxaCmmTerminate(OxaCmm* cmm) {
    for (uint32_t i = 0; i < cmm->uCount; ++i)
        ReleaseRow(cmm, cmm->pProfiles[i]);
    MemFree(cmm->pProfiles);
    cmm->pProfiles = nullptr;
    cmm->uCount = 0;
    cmm->uCapacity = 0;
    // The cache is emptied before Deinit, so the worlds are handed back while the backend still
    // exists.
    CacheDiscard(cmm, [](const PrebuiltWorld&) { return true; });
    if (cmm->Deinit != nullptr)
        cmm->Deinit(cmm->hBackend);
    // Zeroing last clears the slots and the handle, so a later activation starts from an empty
    // record.
    OxaCmmInit(cmm);
}
