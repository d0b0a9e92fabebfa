// Decodes the image data of one page of the printer stream with jbig-kit's decoder: the
// page's chunks, joined in order, hold one JBIG image per plane, one after the other. Each
// plane comes back as a Bilevel raster (1 = black). Invalid, truncated or oversized data
// throws PrnFormatError with the offset where decoding stopped.
#pragma once

#include "prn_reader.h"
#include "raster.h"

#include <cstdint>
#include <span>
#include <vector>

// Checked in each image's header before jbig-kit sees it: jbig-kit allocates the whole
// image at once and its own size limit does not apply to every image.
struct DecodeLimits {
    uint32_t maxWidth = 24000;  // 20 inches at 1200 dpi
    uint32_t maxHeight = 36000; // 30 inches at 1200 dpi
    uint32_t maxPlanes = 8;
};

std::vector<Raster> DecodePage(std::span<const uint8_t> stream, const PrnPage& page,
                               const DecodeLimits& limits = {});
