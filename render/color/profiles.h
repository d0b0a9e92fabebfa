// The job's base profiles: ProfilesInit activates the CMM backend at every document begin and
// adds the user's profile as id 5 or else the built-in gray profile of the device format as
// id 6; ProfilesRelease removes one of them at document release. The host operations
// OxaColorProfileAdd and OxaColorProfileRemove (core/entries.h) live here too.
#pragma once

#include <cstdint>

struct OxaState;

// Answers 0, -3 (the path could not be copied) or -9 (no backend, or a row not added).
int32_t ProfilesInit(OxaState* state, const char* profilePath);
// Removes id 5 when present, else id 6 when present. Answers 1 when a row was removed.
int32_t ProfilesRelease(OxaState* state);
