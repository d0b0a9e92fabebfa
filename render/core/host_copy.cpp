/*
 * Keeps g_HostServices, the plug-in's copy of the host service table; a null block leaves the
 * previous copy in place.
 */
#include "core/host_copy.h"

#include <algorithm>
#include <cstring>

OxaHostServices g_HostServices;

void HostServicesCopy(const OxaHostServices* services) {
    if (services == nullptr)
        return;
    uint64_t size = std::min<uint64_t>(services->cbSize, OXA_HOST_SERVICES_MAX_COPY);
    std::memcpy(&g_HostServices, services, static_cast<size_t>(size));
}
