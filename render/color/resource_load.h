// ResourceLoad: finds and locks one resource of a module (on POSIX, of a resource directory)
// by section and integer identifier or name. A name that is not found is tried once more
// enclosed in double quotes, the form some resource compilers store. Shared by the ICM
// backend and the TIFF dump.
#pragma once

#include <cstdint>

// Identifiers below this value are integer resource ids; larger ones point to a name.
inline constexpr uintptr_t OXA_RESOURCE_MAX_ID = 0x10000;

// `folder` (the location's cRscDir) is not read. On success stores the bytes, and the size when
// `size` is not null, and answers 0; otherwise answers the platform's last error code.
uint32_t ResourceLoad(const char* folder, const void* module, const char* section,
                      uintptr_t identifier, const uint8_t** data, uint64_t* size);
