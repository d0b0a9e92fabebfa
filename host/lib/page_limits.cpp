/*
 * Measures pages and input images against the limits of page_limits.h and words any breach as a
 * message. PlaneBytes gives the decoded size of one plane, the caller sums planes into `bytes`,
 * and the breach functions name the first limit broken or answer empty. LimitsText puts the same
 * constants into the help text, computing A3's plane size from the paper table.
 */
#include "page_limits.h"

#include "job_options.h"

#include <cstdio>

namespace {

// "64 MiB", "33.2 MiB" or "30000 bytes".
std::string Size(uint64_t bytes) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    // Below one MiB the exact byte count is shown; whole MiB print without a fraction, others with
    // one decimal, so 1572864 bytes reads "1.5 MiB".
    if (bytes < kMiB)
        return std::to_string(bytes) + " bytes";
    if (bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / kMiB);
    return text;
}

std::string Dots(uint32_t width, uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " dots";
}

} // namespace

uint64_t PlaneBytes(uint32_t width, uint32_t height) {
    // Rows are padded to whole bytes and the width is widened to 64 bits before multiplying: 24000
    // x 36000 dots gives 3000 bytes a row, 108000000 bytes, which Size shows as 103.0 MiB.
    return (uint64_t{width} + 7) / 8 * height;
}

std::string PageLimitBreach(uint32_t width, uint32_t height, uint32_t planes, uint64_t bytes,
                            const PageLimits& limits) {
    // Checked in this order, so a page breaking several limits is reported by its dimensions
    // first, then its planes, then its bytes.
    if (width > limits.maxWidth || height > limits.maxHeight)
        return "a page of " + Dots(width, height) + " is beyond the " +
               Dots(limits.maxWidth, limits.maxHeight) + " a page may have";
    if (planes > limits.maxPlanes)
        return "a page of " + std::to_string(planes) + " planes is beyond the " +
               std::to_string(limits.maxPlanes) + " a page may have";
    if (bytes > limits.maxBytes)
        return "a page of " + std::to_string(planes) + " plane" + (planes == 1 ? "" : "s") +
               " of " + Dots(width, height) + " needs " + Size(bytes) + ", beyond the " +
               Size(limits.maxBytes) + " a page may decode to";
    return {};
}

std::string ImageLimitBreach(int64_t width, int64_t height, uint64_t bytes) {
    std::string image =
        "an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // Zero and negative sides are refused as out of range before the memory size is looked at.
    if (width <= 0 || height <= 0 || width > kRasterMaxSide || height > kRasterMaxSide)
        return image + " is out of range";
    if (bytes > kRasterMaxBytes)
        return image + " needs " + Size(bytes) + ", beyond the " + Size(kRasterMaxBytes) +
               " an input image may take";
    return {};
}

std::string LimitsText() {
    // A3 is looked up by name and converted to dots at 1200 dpi, so the stated example follows the
    // paper table.
    const PaperSize a3 = ParsePaper("a3", nullptr).value();
    uint64_t a3Bytes = PlaneBytes(static_cast<uint32_t>(PaperDots(a3.width600, 1200)),
                                  static_cast<uint32_t>(PaperDots(a3.length600, 1200)));
    return "Limits: a page of a printer stream may have at most " +
           Dots(kPageLimits.maxWidth, kPageLimits.maxHeight) + ", " +
           std::to_string(kPageLimits.maxPlanes) + " planes and " + Size(kPageLimits.maxBytes) +
           "\nof decoded dots (A3 at 1200 dpi needs " + Size(a3Bytes) +
           "); an input image may take at most " + Size(kRasterMaxBytes) +
           " in\nmemory. oxa holds one page at a time and refuses a larger page or image with "
           "one line and\nexit status 2, so its peak memory stays within " +
           Size(kPeakMemoryBytes) +
           " whatever the input, besides the\nfiles it reads whole (PNG and PNM "
           "images, a printer stream).\n";
}
