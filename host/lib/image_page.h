// A page made from a raster image (PNG, PNM, TIFF): its pixels are read by `load` when the
// page is placed and dropped after the side's last row, so that a document holds one page's
// pixels at a time; until then the header answers. The image is shown upright as its
// orientation says, and centred. An image with a resolution keeps its physical size when it fits
// the paper and is scaled down when it does not; one without fills the paper, as does every image
// with ImageScale::Fill. Landscape sides turn it a quarter. Bilevel images are sampled to the
// nearest dot and stay 1-bit; gray and colour images are sampled bilinearly into
// blue-green-red rows.
#pragma once

#include "page.h"
#include "raster.h"

#include <functional>
#include <memory>

enum class ImageScale { Natural, Fill };

std::unique_ptr<PageContent> MakeImagePage(const ImageHeader& header, ImageScale scale,
                                           std::function<Raster()> load);
