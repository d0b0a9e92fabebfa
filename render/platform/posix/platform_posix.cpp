/*
 * POSIX forms of the platform services. Each thread keeps its own last error code. The module
 * handle is the address of the embedded resource directory, and PlatformFindResource searches that
 * table. The user's language comes from environment variables. Locks are recursive mutexes built
 * inside the caller's PlatformLock storage, so PlatformLockInit must come before Enter, Leave or
 * Destroy. Thread-local slots are pthread keys.
 */
#include "platform/platform.h"
#include "core/plugin_interface.h"
#include "platform/resources.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>

namespace {
// Each thread gets its own copy, and it starts at 0 in every new thread.
thread_local uint32_t t_lastError = 0;

// A null on either side never matches, so entries without a section are skipped.
bool SectionEquals(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}
} // namespace

uint32_t PlatformGetLastError() { return t_lastError; }
void PlatformSetLastError(uint32_t code) { t_lastError = code; }

namespace {
void* g_module = nullptr;

// Process attach: the module handle names the library's resource directory.
__attribute__((constructor)) void ProcessAttach() {
    // The handle type is a plain pointer, but the directory is only ever read back through a const
    // cast.
    g_module = const_cast<OxaResourceDir*>(&g_ResourceDir);
}
} // namespace

void* PlatformModuleHandle() { return g_module; }

uint32_t PlatformFindResource(void* module, const char* section, const char* name, uintptr_t id,
                              const uint8_t** bytes, size_t* size) {
    const auto* dir = static_cast<const OxaResourceDir*>(module);
    // The magic check rejects any handle that is not a resource directory.
    if (dir == nullptr || dir->uMagic != OXA_RESOURCE_DIR_MAGIC || section == nullptr)
        return OXA_ERROR_INVALID_PARAMETER;
    // This picks the failure code: name-not-found when the section exists but no entry in it
    // matches, type-not-found when no entry has the section.
    bool sectionSeen = false;
    for (uint32_t i = 0; i < dir->uCount; ++i) {
        const OxaResourceEntry& e = dir->pEntries[i];
        if (!SectionEquals(e.pSection, section))
            continue;
        sectionSeen = true;
        // A non-null name is compared as a string and the id is ignored. A null name matches only
        // an unnamed entry with an equal id.
        bool match = name != nullptr ? (e.pName != nullptr && std::strcmp(e.pName, name) == 0)
                                     : (e.pName == nullptr && e.uId == id);
        if (match) {
            *bytes = e.pBytes;
            // The size output is optional; the bytes output is not.
            if (size != nullptr)
                *size = static_cast<size_t>(e.cbSize);
            return 0;
        }
    }
    return sectionSeen ? OXA_ERROR_RESOURCE_NAME_NOT_FOUND : OXA_ERROR_RESOURCE_TYPE_NOT_FOUND;
}

namespace {
// "ru_RU.UTF-8" -> 0x0419. Only the languages this driver cares about are mapped; anything
// else is reported as US English.
uint16_t LangIdFromLocale(const char* locale) {
    struct Entry {
        const char* prefix;
        uint16_t id;
    };
    static constexpr Entry kTable[] = {
        {"ru", 0x0419}, {"de", 0x0407}, {"fr", 0x040C}, {"es", 0x0C0A}, {"it", 0x0410},
        {"ja", 0x0411}, {"ko", 0x0412}, {"zh_TW", 0x0404}, {"zh", 0x0804}, {"pl", 0x0415},
        {"cs", 0x0405}, {"uk", 0x0422}, {"en_GB", 0x0809}, {"en", 0x0409},
    };
    // The first prefix wins, so "zh_TW" must stay before "zh" and "en_GB" before "en". For
    // example, "zh_CN" falls through to "zh". The comparison is case-sensitive, so "C" or "POSIX"
    // gets the default.
    for (const Entry& e : kTable)
        if (std::strncmp(locale, e.prefix, std::strlen(e.prefix)) == 0)
            return e.id;
    return 0x0409;
}
} // namespace

uint16_t PlatformUserDefaultLangId() {
    // Base 0 accepts decimal, "0x" hex or leading-zero octal, so "0x0407" gives 0x0407. Text that
    // cannot be parsed gives 0, and the value is cut to 16 bits.
    if (const char* forced = std::getenv("OXA_LANGID"); forced != nullptr && *forced != '\0')
        return static_cast<uint16_t>(std::strtoul(forced, nullptr, 0));
    // The first non-empty variable wins, in the POSIX precedence for the message locale.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && *value != '\0')
            return LangIdFromLocale(value);
    }
    return 0x0409;
}

namespace {
// A critical section may be entered again by the thread that holds it.
using LockMutex = std::recursive_mutex;
// The opaque storage must be large enough and aligned enough to hold the mutex built in place.
static_assert(sizeof(LockMutex) <= sizeof(PlatformLock::storage));
static_assert(alignof(LockMutex) <= alignof(PlatformLock));

LockMutex* MutexOf(PlatformLock* lock) {
    // std::launder is needed because the mutex was created by placement new inside a byte array.
    return std::launder(reinterpret_cast<LockMutex*>(lock->storage));
}
} // namespace

void PlatformLockInit(PlatformLock* lock) { ::new (lock->storage) LockMutex; }
// No thread may hold the lock when it is destroyed.
void PlatformLockDestroy(PlatformLock* lock) { MutexOf(lock)->~LockMutex(); }
void PlatformLockEnter(PlatformLock* lock) { MutexOf(lock)->lock(); }
void PlatformLockLeave(PlatformLock* lock) { MutexOf(lock)->unlock(); }

uint32_t PlatformTlsAlloc() {
    pthread_key_t key;
    // With no destructor, values left in the slot are not released at thread exit.
    if (pthread_key_create(&key, nullptr) != 0)
        return OXA_TLS_INVALID;
    return static_cast<uint32_t>(key);
}
void PlatformTlsFree(uint32_t index) { pthread_key_delete(static_cast<pthread_key_t>(index)); }
void* PlatformTlsGet(uint32_t index) {
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}
void PlatformTlsSet(uint32_t index, void* value) {
    pthread_setspecific(static_cast<pthread_key_t>(index), value);
}

// Zeroes the whole record.
void PlatformVariantInit(OxaVariant* variant) { std::memset(variant, 0, sizeof *variant); }
// The plug-in only ever stores a borrowed pointer with type tag 0 (empty): nothing to free.
void PlatformVariantClear(OxaVariant* variant) { std::memset(variant, 0, sizeof *variant); }
