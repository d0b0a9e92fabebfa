#include "core/plugin_interface.h"
#include "platform/platform.h"

#include <windows.h>

#include <oleauto.h>

// The image this code is linked into, as the linker names it.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {
// The module whose resources hold the profiles and the halftone set. Process attach stores
// it; a program that links the plug-in's objects directly (the unit tests) gets no process
// attach, and its own image, which carries the same resources, serves.
HMODULE g_module = reinterpret_cast<HMODULE>(&__ImageBase);
} // namespace

// Process attach: remember the module and ask for no per-thread notifications. The mingw
// runtime gives every DLL a TLS directory, so the request may be refused: thread
// notifications are then ignored here.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

uint32_t PlatformGetLastError() {
    return GetLastError();
}
void PlatformSetLastError(uint32_t code) {
    SetLastError(code);
}

void* PlatformModuleHandle() {
    return g_module;
}

uint32_t PlatformFindResource(void* module, const char* section, const char* name, uintptr_t id,
                              const uint8_t** bytes, size_t* size) {
    auto* hModule = static_cast<HMODULE>(module);
    LPCSTR resName = name != nullptr ? name : MAKEINTRESOURCEA(id);
    HRSRC info = FindResourceA(hModule, resName, section);
    if (info == nullptr)
        return GetLastError();
    HGLOBAL loaded = LoadResource(hModule, info);
    if (loaded == nullptr)
        return GetLastError();
    const void* data = LockResource(loaded);
    if (data == nullptr)
        return GetLastError();
    *bytes = static_cast<const uint8_t*>(data);
    if (size != nullptr)
        *size = SizeofResource(hModule, info);
    return 0;
}

uint16_t PlatformUserDefaultLangId() {
    return GetUserDefaultLangID();
}

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(PlatformLock::storage));

namespace {
CRITICAL_SECTION* Section(PlatformLock* lock) {
    return reinterpret_cast<CRITICAL_SECTION*>(lock->storage);
}
} // namespace

void PlatformLockInit(PlatformLock* lock) {
    InitializeCriticalSection(Section(lock));
}
void PlatformLockDestroy(PlatformLock* lock) {
    DeleteCriticalSection(Section(lock));
}
void PlatformLockEnter(PlatformLock* lock) {
    EnterCriticalSection(Section(lock));
}
void PlatformLockLeave(PlatformLock* lock) {
    LeaveCriticalSection(Section(lock));
}

uint32_t PlatformTlsAlloc() {
    DWORD index = TlsAlloc();
    return index == TLS_OUT_OF_INDEXES ? OXA_TLS_INVALID : index;
}
void PlatformTlsFree(uint32_t index) {
    TlsFree(index);
}
void* PlatformTlsGet(uint32_t index) {
    return TlsGetValue(index);
}
void PlatformTlsSet(uint32_t index, void* value) {
    TlsSetValue(index, value);
}

static_assert(sizeof(VARIANT) == sizeof(OxaVariant));

void PlatformVariantInit(OxaVariant* variant) {
    VariantInit(reinterpret_cast<VARIANT*>(variant));
}
void PlatformVariantClear(OxaVariant* variant) {
    VariantClear(reinterpret_cast<VARIANT*>(variant));
}
