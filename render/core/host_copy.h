// The process-wide copy of the host's service table. Initialize rewrites it; every outgoing
// call of the plug-in reads its entry from here at the moment of the call.
#pragma once

#include "host/host_services.h"

extern OxaHostServices g_HostServices;

// Copies min(block's size field, 336) bytes of the host's block; entries beyond keep their
// previous value.
void HostServicesCopy(const OxaHostServices* services);
