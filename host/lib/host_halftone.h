// The reference host's halftone sets and screening. A set holds one threshold tile read from an
// .hft file ("OXHT", version 1, width and height 1 to 1024 as 16-bit little-endian values, then
// width x height thresholds 1 to 255, row by row). An 8-bit ink value v (0 white ... 255 black)
// prints a dot where v >= the threshold at (x mod width, y mod height), x and y on the page.
//
// The first five functions are the service entries of OxaHostServices (0xB8 ... 0xD8);
// HostHalftoneScreen is what the host's own band loop uses to turn ink rows into 1-bit rows.
#pragma once

#include "host/host_services.h"

#include <cstdint>

void* HostHalftoneCreate();
void HostHalftoneFree(void* set);
// Loads the tile a location describes for a band format whose planes are all 1 bit per pixel.
// Answers 0, -1 (data not found), -3, -4 (not an .hft tile) or -10 (format or location kind
// not supported). The work area is not used.
int32_t HostHalftoneLoad(void* set, const QuelDataLoc* loc, const OxaFormatDesc* format,
                         uint32_t planes, void* workArea);
// Layouts of the screened band: the loaded format's code and planes, 1 bit per pixel, rows
// padded to 4 bytes, no pixel memory (pData null). Answer 0, -1 without a loaded set, -4 for
// missing arguments.
int32_t HostHalftoneLayoutFromBand(void* set, void* hostContext, const OxaBandDesc* band,
                                   OxaBandLayout* layout);
int32_t HostHalftoneLayoutForFormat(void* set, void* hostContext, const int32_t* geometry,
                                    OxaBandLayout* layout);

// Screens `rows` rows of `width` ink bytes into 1-bit rows packed from the most significant bit;
// (x0, y0) is the page position of the first pixel, so that consecutive bands continue the
// screen. Answers 0, -1 without a loaded set or -4 for bad arguments.
int32_t HostHalftoneScreen(const void* set, int32_t x0, int32_t y0, const uint8_t* ink,
                           int32_t inkStride, int32_t width, int32_t rows, uint8_t* bits,
                           int32_t bitsStride);

// Puts the five halftone entries into a service table.
void HostHalftoneFillServices(OxaHostServices* services);
