// Decodes the image data of one page of the printer stream with jbig-kit's decoder: the
// page's chunks, joined in order, hold one JBIG image per plane, one after the other. Each
// plane comes back as a Bilevel raster (1 = black). Invalid or truncated data throws
// PrnFormatError with the offset where decoding stopped; a page beyond the limits throws
// PrnLimitError at the header of the image that would pass them, before it is decoded.
#pragma once

#include "page_limits.h"
#include "prn_reader.h"
#include "raster.h"

#include <cstdint>
#include <span>
#include <vector>

// A sound stream whose page is larger than this decoder accepts.
class PrnLimitError : public PrnFormatError {
  public:
    using PrnFormatError::PrnFormatError;
};

// The limits are checked in each image's header before jbig-kit sees it, for the page's
// images together: jbig-kit allocates each image whole.
std::vector<Raster> DecodePage(std::span<const uint8_t> stream, const PrnPage& page,
                               const PageLimits& limits = kPageLimits);
