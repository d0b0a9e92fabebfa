// InspectPrn: the whole check of a printer stream. The framing (ParsePrn), then every page's
// image data decoded and held against the page's own PJL: the first plane must be
// PAPERWIDTH x PAPERLENGTH dots and its black dots must equal DOTCOUNT (which the plug-in
// prints as a signed 32-bit number, so the comparison is modulo 2^32). The first fault throws
// PrnFormatError with its offset.
#pragma once

#include "jbig_decode.h"
#include "prn_reader.h"

#include <cstdint>
#include <span>
#include <vector>

struct PageImageInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t planes = 0;
    uint64_t dots = 0; // black dots of all planes
};

struct PrnInspection {
    PrnJob job;
    std::vector<PageImageInfo> pages;
};

PrnInspection InspectPrn(std::span<const uint8_t> stream, const PageLimits& limits = kPageLimits);
// The one-line error for a fault in the stream `name`: malformed, or too large to decode.
HostError StreamFault(const std::string& name, const PrnFormatError& fault);
// Checks one decoded page against its PJL lines; `number` is 1-based for the messages.
PageImageInfo CheckPage(const PrnPage& page, const std::vector<Raster>& planes, size_t number);
