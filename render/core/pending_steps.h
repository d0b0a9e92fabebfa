// Steps of the document, side and band lifecycle that belong to the screening, colour and TIFF
// modules, which are not built yet. Each has exactly one caller in the core, which calls it
// as pending::Name; the module that builds the step replaces that call with its own function
// and deletes the step here. Until then each answers as its comment says.
#pragma once

#include "core/oxa_interface.h"
#include "tiff/tiff_dump.h"

#include <cstdint>

namespace pending {

// TIFF dump: no folder is known, the dump cannot be set up (-10), no file is created (null),
// and bands are not written (-10).
char* OxaTiffOutputDir(char* folder);
int32_t OxaTiffInitialize(OxaTiff* tiff, const char* pattern, const OxaTiffOptions* options,
                          void* userContext);
TiffFile* TiffCreate(OxaTiff* tiff, int32_t originX, int32_t originY, int32_t dpiX, int32_t dpiY,
                     uint32_t width, uint32_t length, const OxaFormatDesc* format,
                     const OxaTiffOptions* options, ...);
void TiffFinish(TiffFile* file);
int32_t OxaTiffBand(TiffFile* file, const OxaBandDesc* band);

} // namespace pending
