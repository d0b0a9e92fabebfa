// The reference host's service table: HostServicesInit clears an OxaHostServices, sets its size
// and puts in every entry this library backs (colour engine, halftone sets and screening, JBIG
// encoder, output write, log sink). The HostContext handed to Initialize alongside it must be
// a HostOutputSink.
#pragma once

#include "host/host_services.h"

void HostServicesInit(OxaHostServices* services);
