// A page made from a raster image (PNG, PNM, TIFF): scaled to fit the paper, centred, and
// turned for landscape sides. Bilevel images are sampled to the nearest dot and stay 1-bit;
// gray and colour images are sampled bilinearly into blue-green-red rows.
#pragma once

#include "page.h"
#include "raster.h"

#include <memory>

std::unique_ptr<PageContent> MakeImagePage(Raster image);
