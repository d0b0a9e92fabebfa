// The document's halftone set. Screening is the host's: HalftonesInit creates a set through the
// host's halftone services and loads the given .hft file or, failing that, the library's own
// resource "VardelS.600x600.hft" of section "Halftones"; HalftonesRelease destroys it. The
// screened band layouts of OxaScreenPrepare and OxaScreenBand are delegated to the services
// with the set, and their status goes back to the host unchanged.
#pragma once

#include "core/oxa_interface.h"

#include <cstdint>

struct OxaState;

// Device formats below 8 bits per sample get a set; a set still held from a previous document
// is destroyed first. Answers 0, -3 (no set created) or the error code of the default's load
// (the set is then destroyed).
int32_t HalftonesInit(OxaState* state, const char* halftonePath);
// Destroys the set, if any.
void HalftonesRelease(OxaState* state);

// The screening services' layout for a format and from a band, with the document's set.
int32_t HalftoneLayoutForFormat(OxaState* state, const int32_t* geometry, OxaBandLayout* layout);
int32_t HalftoneLayoutFromBand(OxaState* state, const OxaBandDesc* band, OxaBandLayout* layout);
