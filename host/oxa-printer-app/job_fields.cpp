/*
 * Turns one job's PAPPL options and vendor attributes into the reference host's JobOptions.
 * JobPaper maps the media size onto a PaperSize. JobFields then copies that paper and the
 * resolution in and derives every other field from the options. Where an attribute is absent it
 * falls back to code 0 or the JobOptions default. Keys and cover settings are read from the vendor
 * option list through Vendor, and a bad key or out-of-range paper throws HostError.
 */
#include "job_fields.h"

#include "capabilities.h"
#include "host_error.h"

#include <cstring>

namespace {

constexpr size_t kMaxKeyLength = 32;

// Looks up a vendor attribute by name, giving null when the job did not set it.
const char* Vendor(const pappl_pr_options_t& options, const char* name) {
    return cupsGetOption(name, options.num_vendor, options.vendor);
}

// A key goes into the stream between quotes: printable ASCII without a quote only.
std::optional<std::string> Key(const pappl_pr_options_t& options, const char* name) {
    const char* value = Vendor(options, name);
    // An unset or empty key gives no key rather than an empty quoted string.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    std::string key = value;
    // The length limit is folded into the flag first: a 33-character key fails even if every
    // character is printable, and a 5-character key holding a quote fails in the loop.
    bool printable = key.size() <= kMaxKeyLength;
    for (char c : key)
        printable = printable && c >= 0x20 && c < 0x7F && c != '"';
    if (!printable)
        throw HostError(std::string(name) + " must be at most " + std::to_string(kMaxKeyLength) +
                        " printable ASCII characters without a double quote");
    return key;
}

// The user name comes from the client: control characters become '_' so that it stays on its
// own line of the stream.
std::string UserName(pappl_job_t* job) {
    const char* name = papplJobGetUsername(job);
    std::string user = name != nullptr ? name : "";
    for (char& c : user) {
        // The cast keeps bytes of 0x80 and above (parts of UTF-8 characters) unchanged while
        // catching 0x00-0x1F and DEL.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    }
    return user;
}

int32_t CoverCode(const char* value) {
    // The value's index in kCoverValues is the cover code, and a missing or unknown value falls
    // back to 0.
    for (size_t i = 0; value != nullptr && i < std::size(kCoverValues); ++i) {
        if (std::strcmp(value, kCoverValues[i]) == 0)
            return static_cast<int32_t>(i);
    }
    return 0;
}

DuplexMode Duplex(pappl_sides_t sides) {
    switch (sides) {
    case PAPPL_SIDES_TWO_SIDED_LONG_EDGE:
        return DuplexMode::LongEdge;
    case PAPPL_SIDES_TWO_SIDED_SHORT_EDGE:
        return DuplexMode::ShortEdge;
    default:
        return DuplexMode::Off;
    }
}

OrientationMode Orientation(ipp_orient_t orientation) {
    switch (orientation) {
    case IPP_ORIENT_PORTRAIT:
    case IPP_ORIENT_REVERSE_PORTRAIT:
        return OrientationMode::Portrait;
    case IPP_ORIENT_LANDSCAPE:
    case IPP_ORIENT_REVERSE_LANDSCAPE:
        return OrientationMode::Landscape;
    default:
        return OrientationMode::Auto;
    }
}

} // namespace

PaperSize JobPaper(const pappl_pr_options_t& options) {
    std::optional<PaperSize> paper =
        PaperForSize(options.media.size_width, options.media.size_length);
    if (!paper)
        throw HostError("the paper " + std::string(options.media.size_name) +
                        " is outside the printer's range");
    return *paper;
}

JobOptions JobFields(pappl_job_t* job, const pappl_pr_options_t& options, const PaperSize& paper,
                     int32_t dpi) {
    JobOptions fields;
    fields.dpi = dpi;
    fields.paper = paper;
    // Zero or negative copies become one.
    fields.copies = std::max(1, options.copies);
    fields.collate = true;
    fields.duplex = Duplex(options.sides);
    // The printer's default is portrait; a job that asks for nothing follows its pages.
    if (papplJobGetAttribute(job, "orientation-requested") != nullptr)
        fields.orientation = Orientation(options.orientation_requested);
    fields.mediaType = MediaTypeCode(options.media.type);
    fields.tray = TrayCode(options.media.source);
    fields.userName = UserName(job);
    fields.holdKey = Key(options, kHoldKeyAttribute);
    fields.sectionKey = Key(options, kSectionKeyAttribute);
    fields.cover = CoverCode(Vendor(options, kCoverAttribute));
    if (fields.cover != 0) {
        const char* source = Vendor(options, kCoverSourceAttribute);
        int32_t tray = source != nullptr ? TrayCode(source) : 0;
        // A cover source whose tray code is 256 is stored as 0, and so is an unset source.
        fields.coverTray = tray == 256 ? 0 : tray;
        const char* type = Vendor(options, kCoverTypeAttribute);
        fields.coverMedia = type != nullptr ? MediaTypeCode(type) : 0;
    }
    return fields;
}
