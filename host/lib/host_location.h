// Reads the bytes a data location (QuelDataLoc) describes, for the reference host's services:
// bytes in memory, a file, or a resource of a module. On Windows a module's resources are
// found with FindResourceA; on POSIX they are looked up in the library's resource directory,
// which is what a POSIX module handle points to.
#pragma once

#include "core/status.h"
#include "host/host_services.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct HostBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<uint8_t> owned; // a file's contents; data points into it
};

// Answers 0; OXA_E_FAIL for a file or resource that is missing or unreadable; OXA_E_INPUT for
// malformed data or arguments; OXA_E_NOT_SUPPORTED for the object kind and unknown kinds.
int32_t HostLocationRead(const QuelDataLoc* loc, HostBytes* bytes);

// Finds a resource of a module by section and integer id (below 0x10000) or name pointer.
bool HostResourceFind(const void* module, const char* section, uintptr_t identifier,
                      const uint8_t** data, size_t* size);
