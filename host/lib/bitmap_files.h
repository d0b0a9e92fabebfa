// File forms of a decoded page: raw PBM (P4) and PNG. Bilevel rasters become 1-bit gray
// PNGs (black dots black), Gray8 rasters 8-bit gray PNGs. Both answer the file's bytes.
#pragma once

#include "raster.h"

#include <cstdint>
#include <vector>

std::vector<uint8_t> EncodePbm(const Raster& bilevel);
std::vector<uint8_t> EncodePng(const Raster& image);
// A gray picture of a Bilevel page, `factor` times smaller each way: every pixel is the share
// of white in its factor x factor block (a view of the page from a distance).
Raster ShrinkToGray(const Raster& bilevel, int32_t factor);
