/*
 * ResourceLoad makes one platform lookup and, for names only, a second lookup with the quoted copy
 * that FindQuoted builds. A failure from either path is set as the platform's last error and also
 * answered.
 */
#include "color/resource_load.h"

#include "platform/platform.h"
#include "support/mem.h"

#include <cstring>

namespace {

uint32_t FindQuoted(const void* module, const char* section, const char* name,
                    const uint8_t** bytes, size_t* length) {
    size_t nameLength = std::strlen(name);
    // The buffer holds two quote bytes plus the terminator: a name of 3 characters needs 6 bytes,
    // laid out as quote, name, quote, NUL.
    auto* quoted = static_cast<char*>(MemAlloc(nameLength + 3));
    if (quoted == nullptr)
        return PlatformGetLastError();
    quoted[0] = '"';
    std::memcpy(quoted + 1, name, nameLength);
    quoted[nameLength + 1] = '"';
    quoted[nameLength + 2] = '\0';
    uint32_t error =
        PlatformFindResource(const_cast<void*>(module), section, quoted, 0, bytes, length);
    MemFree(quoted);
    return error;
}

} // namespace

uint32_t ResourceLoad(const char*, const void* module, const char* section, uintptr_t identifier,
                      const uint8_t** data, uint64_t* size) {
    // An identifier of 0x10000 or more is read as a pointer to a name; 0x42 is looked up as id
    // 0x42 with no name.
    bool byId = identifier < OXA_RESOURCE_MAX_ID;
    const char* name = byId ? nullptr : reinterpret_cast<const char*>(identifier);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    uint32_t error = PlatformFindResource(const_cast<void*>(module), section, name,
                                          byId ? identifier : 0, &bytes, &length);
    if (error != 0 && !byId)
        error = FindQuoted(module, section, name, &bytes, &length);
    if (error != 0) {
        PlatformSetLastError(error);
        return error;
    }
    *data = bytes;
    if (size != nullptr)
        *size = static_cast<uint32_t>(length);
    return 0;
}
