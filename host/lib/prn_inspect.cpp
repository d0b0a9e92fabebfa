/*
 * Ties the stream parser, the page decoder and the raster counters together. InspectPrn parses the
 * framing, decodes each page in turn and hands its planes to CheckPage, which compares the sizes
 * and the dot count with the page's PJL values. StreamFault turns the resulting exception into a
 * one-line HostError.
 */
#include "prn_inspect.h"

namespace {

// The comparison is on text: a missing variable passes, but "0600" against a 600-dot image fails.
void CheckDimension(const PrnPage& page, const char* name, int32_t actual, size_t number) {
    std::optional<std::string> value = FindPjlValue(page.items, name);
    if (value && *value != std::to_string(actual))
        throw PrnFormatError(page.offset, "page " + std::to_string(number) + ": " + name + "=" +
                                              *value + " but the image is " +
                                              std::to_string(actual) + " dots");
}

} // namespace

PageImageInfo CheckPage(const PrnPage& page, const std::vector<Raster>& planes, size_t number) {
    PageImageInfo info;
    // The planes must not be empty, because the size is read from the first plane; black dots are
    // summed over every plane.
    info.width = planes.front().width;
    info.height = planes.front().height;
    info.planes = static_cast<int32_t>(planes.size());
    for (const Raster& plane : planes)
        info.dots += CountBlackDots(plane);
    CheckDimension(page, "PAPERWIDTH", info.width, number);
    CheckDimension(page, "PAPERLENGTH", info.height, number);
    // Both sides are cast to uint32_t, so a count of 3000000000 dots matches DOTCOUNT=-1294967296.
    if (page.dotCount && static_cast<uint32_t>(*page.dotCount) != static_cast<uint32_t>(info.dots))
        throw PrnFormatError(page.offset, "page " + std::to_string(number) +
                                              ": DOTCOUNT=" + std::to_string(*page.dotCount) +
                                              " but the image has " + std::to_string(info.dots) +
                                              " black dots");
    return info;
}

HostError StreamFault(const std::string& name, const PrnFormatError& fault) {
    // PrnLimitError is told apart by its dynamic type; every other PrnFormatError is reported as
    // malformed.
    bool tooLarge = dynamic_cast<const PrnLimitError*>(&fault) != nullptr;
    return HostError(
        name + (tooLarge ? ": page too large to decode at " : ": malformed printer stream at ") +
        fault.what());
}

PrnInspection InspectPrn(std::span<const uint8_t> stream, const PageLimits& limits) {
    PrnInspection inspection;
    inspection.job = ParsePrn(stream);
    for (size_t i = 0; i < inspection.job.pages.size(); ++i) {
        const PrnPage& page = inspection.job.pages[i];
        // Pages are numbered from 1, and the first page that throws ends the inspection.
        inspection.pages.push_back(CheckPage(page, DecodePage(stream, page, limits), i + 1));
    }
    return inspection;
}
