// The library's embedded resources: the gray profiles (section "Profiles") and the default
// halftone set (section "Halftones"). On POSIX the module handle is this directory's address.
#pragma once

#include "host/host_services.h"

extern const OxaResourceDir g_ResourceDir;
