// The default CMM backend: the host's colour engine. OxaCmmQuelInit starts the engine with the
// record's address and binds its entries to the twelve operation slots. Every slot goes through
// a forwarder that reads the entry from the process-wide service copy at the moment of the
// call, so a later Initialize takes effect for records bound earlier.
#pragma once

#include "color/cmm.h"

// Answers the engine's handle, or null (slots untouched) when the engine gives none.
void* OxaCmmQuelInit(OxaCmm* cmm);
