/*
 * Checks at run time that the dynamic linker resolves both library symbols to the program's own
 * definitions rather than the library's.
 */
#include "library_overrides.h"

#include <dlfcn.h>

namespace {

bool LibraryCallsReach(const char* symbol, void* definition) {
    return dlsym(RTLD_DEFAULT, symbol) == definition;
}

} // namespace

bool LibraryOverridesActive() {
    return LibraryCallsReach("_papplPrinterCheckJobs",
                             reinterpret_cast<void*>(&_papplPrinterCheckJobs)) &&
           LibraryCallsReach("_papplJobCopyStateNoLock",
                             reinterpret_cast<void*>(&_papplJobCopyStateNoLock));
}
