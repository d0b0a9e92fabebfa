/*
 * Turns a QuelDataLoc into a byte range. Memory is referenced in place, a file is read whole into
 * HostBytes::owned, and a module resource is looked up per platform and referenced where the
 * module holds it. Only the file case copies, so for the other kinds the caller's memory or the
 * module must stay alive while the bytes are used.
 */
#include "host_location.h"

#include <cstdio>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The length comes from seeking to the end. A missing file or a short read answers OXA_E_FAIL, and
// a failed allocation answers OXA_E_NO_MEMORY. data and size are set only after the whole file has
// been read, and an empty file succeeds with size 0.
int32_t ReadFile(const char* path, HostBytes* bytes) {
    if (path == nullptr)
        return OXA_E_INPUT;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return OXA_E_FAIL;
    int32_t result = OXA_E_FAIL;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
        try {
            bytes->owned.resize(static_cast<size_t>(length));
            if (std::fread(bytes->owned.data(), 1, bytes->owned.size(), file) ==
                bytes->owned.size()) {
                bytes->data = bytes->owned.data();
                bytes->size = bytes->owned.size();
                result = 0;
            }
        } catch (const std::bad_alloc&) {
            result = OXA_E_NO_MEMORY;
        }
    }
    std::fclose(file);
    return result;
}

} // namespace

#ifdef _WIN32
bool HostResourceFind(const void* module, const char* section, uintptr_t identifier,
                      const uint8_t** data, size_t* size) {
    // The identifier goes to FindResourceA as the name pointer, which is the Windows convention
    // where values below 0x10000 are integer ids. A null at any step stops the chain and answers
    // false.
    auto* handle = static_cast<HMODULE>(const_cast<void*>(module));
    HRSRC info = section != nullptr
                     ? FindResourceA(handle, reinterpret_cast<LPCSTR>(identifier), section)
                     : nullptr;
    HGLOBAL loaded = info != nullptr ? LoadResource(handle, info) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return false;
    *data = static_cast<const uint8_t*>(bytes);
    *size = SizeofResource(handle, info);
    return true;
}
#else
namespace {
// Identifiers below this value are integer ids; at or above it they are read as pointers to a name
// string.
constexpr uintptr_t kMaxResourceId = 0x10000;
}

bool HostResourceFind(const void* module, const char* section, uintptr_t identifier,
                      const uint8_t** data, size_t* size) {
    const auto* dir = static_cast<const OxaResourceDir*>(module);
    if (dir == nullptr || dir->uMagic != OXA_RESOURCE_DIR_MAGIC || section == nullptr)
        return false;
    const char* name =
        identifier >= kMaxResourceId ? reinterpret_cast<const char*>(identifier) : nullptr;
    // An entry's section must match by string. A name lookup considers only named entries, an id
    // lookup only unnamed entries with the same id, and the first match wins.
    for (uint32_t i = 0; i < dir->uCount; ++i) {
        const OxaResourceEntry& entry = dir->pEntries[i];
        if (entry.pSection == nullptr || std::strcmp(entry.pSection, section) != 0)
            continue;
        bool match = name != nullptr ? entry.pName != nullptr && std::strcmp(entry.pName, name) == 0
                                     : entry.pName == nullptr && entry.uId == identifier;
        if (match) {
            *data = entry.pBytes;
            *size = static_cast<size_t>(entry.cbSize);
            return true;
        }
    }
    return false;
}
#endif

int32_t HostLocationRead(const QuelDataLoc* loc, HostBytes* bytes) {
    if (loc == nullptr)
        return OXA_E_INPUT;
    switch (loc->uKind) {
    case QUEL_DATALOC_MEMORY:
        if (loc->pData == nullptr)
            return OXA_E_INPUT;
        bytes->data = static_cast<const uint8_t*>(loc->pData);
        bytes->size = loc->cbSize;
        return 0;
    case QUEL_DATALOC_FILE:
        return ReadFile(static_cast<const char*>(loc->pData), bytes);
    // Both resource kinds share one path because HostResourceFind tells them apart by the
    // identifier value.
    case QUEL_DATALOC_RESOURCE_ID:
    case QUEL_DATALOC_RESOURCE_NAME:
        return HostResourceFind(loc->pData, loc->pSection, loc->uId, &bytes->data, &bytes->size)
                   ? 0
                   : OXA_E_FAIL;
    // Every other kind, the engine object kind included, is not supported here.
    default:
        return OXA_E_NOT_SUPPORTED;
    }
}
