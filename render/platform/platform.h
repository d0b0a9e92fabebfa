// The narrow platform interface of the plug-in: last error code, module handle and its
// resources, locks and thread-local slots, and the user's default language. Nothing else in
// render/ includes a system header of either platform. Error codes are the Windows ones on
// every platform (2 not found, 5 access denied, 8 out of memory, 87 invalid parameter ...).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t OXA_ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t OXA_ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t OXA_ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint32_t OXA_ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t OXA_ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr uint32_t OXA_ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

uint32_t PlatformGetLastError();
void PlatformSetLastError(uint32_t code);

// The library's module handle, remembered at process attach.
void* PlatformModuleHandle();

// Finds one resource of a module by section and either name (name != null) or integer id.
// Answers 0 and the locked bytes, or the platform's error code.
uint32_t PlatformFindResource(void* module, const char* section, const char* name, uintptr_t id,
                              const uint8_t** bytes, size_t* size);

// The user's default language identifier (LANGID).
uint16_t PlatformUserDefaultLangId();

// A lock (critical section) living in storage the caller provides: setting one up never
// allocates, so the allocator's own pools can be guarded by such locks. Thread-local slots.
struct PlatformLock {
    alignas(16) unsigned char storage[64];
};
void PlatformLockInit(PlatformLock* lock);
void PlatformLockDestroy(PlatformLock* lock);
void PlatformLockEnter(PlatformLock* lock);
void PlatformLockLeave(PlatformLock* lock);

inline constexpr uint32_t OXA_TLS_INVALID = 0xFFFFFFFFu;
uint32_t PlatformTlsAlloc();
void PlatformTlsFree(uint32_t index);
void* PlatformTlsGet(uint32_t index);
void PlatformTlsSet(uint32_t index, void* value);

// OLE Automation VARIANT initialise and clear, for the registration export.
struct OxaVariant;
void PlatformVariantInit(OxaVariant* variant);
void PlatformVariantClear(OxaVariant* variant);
