/*
 * Builds the host's service table by clearing it, stamping its size, and then letting each service
 * module fill in its own entries.
 */
#include "service_table.h"

#include "host_color_engine.h"
#include "host_halftone.h"
#include "host_log.h"
#include "jbig_service.h"
#include "output_sink.h"

#include <cstring>

void HostServicesInit(OxaHostServices* services) {
    // Zeroing first leaves null every entry that none of the fill calls below sets.
    std::memset(services, 0, sizeof *services);
    services->cbSize = sizeof *services;
    HostColorEngineFillServices(services);
    HostHalftoneFillServices(services);
    HostJbigFillServices(services);
    services->outputWrite = HostOutputWrite;
    services->logSink = HostLogSink;
}
