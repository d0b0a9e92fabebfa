/*
 * Describes the printer to PAPPL and prints its raster jobs. SetUpDriver fills the driver data:
 * the raster callbacks, resolutions, media, sources and types from the option tables, and the
 * vendor attributes for covers and keys. SetUpPrinter sets a single toner supply. Each raster job
 * keeps a RasterJob as the job's data. The first page checks the resolution and size and starts a
 * DeviceJob on StreamedPages, lines are pushed into those pages, and the end callback ends the
 * stream and waits for the driver. ShowUnreachableDevices marks a stopped printer that has a job
 * in processing as offline.
 */
#include "driver.h"

#include "capabilities.h"
#include "device_job.h"
#include "host_error.h"
#include "job_fields.h"
#include "streamed_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Hundredths of a millimetre the device cannot print on at each edge.
constexpr int kMarginHmm = 423;
// This must name a paper that ParsePaper knows, because FillMedia calls value() on its result and
// that throws otherwise.
constexpr const char* kDefaultPaper = "a4";

// The capability names handed to the printing system must outlive every printer.
struct Names {
    std::vector<std::string> media;
    std::vector<std::string> sources = PwgSources();
    std::vector<std::string> types = MediaTypeNames();

    Names() {
        for (const PaperSize& paper : NamedPapers())
            media.push_back(PwgMediaName(paper));
        char name[64];
        // Inches in hundredths of millimetres: 1 inch is 2540, so the range runs from 2540 to
        // 76200 each way.
        int32_t min = kCustomMinInches * 2540, max = kCustomMaxInches * 2540;
        // The two custom entries, named "min" and "max", follow the named papers and give the
        // custom size range in inches.
        pwgFormatSizeName(name, sizeof name, "custom", "min", min, min, "in");
        media.push_back(name);
        pwgFormatSizeName(name, sizeof name, "custom", "max", max, max, "in");
        media.push_back(name);
    }
};

const Names& CapabilityNames() {
    // Built once, on first use. PAPPL is handed c_str pointers into these strings, so they must
    // stay in place for the life of the program.
    static const Names names;
    return names;
}

void FillMedia(pappl_pr_driver_data_t& data) {
    const Names& names = CapabilityNames();
    // Lists longer than PAPPL's fixed arrays are cut to fit, and the names past the limit are not
    // offered.
    data.num_media = static_cast<int>(std::min<size_t>(names.media.size(), PAPPL_MAX_MEDIA));
    for (int i = 0; i < data.num_media; ++i)
        data.media[i] = names.media[static_cast<size_t>(i)].c_str();
    data.num_source = static_cast<int>(std::min<size_t>(names.sources.size(), PAPPL_MAX_SOURCE));
    for (int i = 0; i < data.num_source; ++i)
        data.source[i] = names.sources[static_cast<size_t>(i)].c_str();
    data.num_type = static_cast<int>(std::min<size_t>(names.types.size(), PAPPL_MAX_TYPE));
    for (int i = 0; i < data.num_type; ++i)
        data.type[i] = names.types[static_cast<size_t>(i)].c_str();

    data.left_right = kMarginHmm;
    data.bottom_top = kMarginHmm;
    // The default media is this paper with the fixed margins on every edge, taking the first
    // source and the first type listed.
    const PaperSize paper = ParsePaper(kDefaultPaper, nullptr).value();
    pappl_media_col_t media{};
    std::snprintf(media.size_name, sizeof media.size_name, "%s", PwgMediaName(paper).c_str());
    media.size_width = HundredthsMm(paper.width600);
    media.size_length = HundredthsMm(paper.length600);
    media.left_margin = media.right_margin = kMarginHmm;
    media.top_margin = media.bottom_margin = kMarginHmm;
    std::snprintf(media.source, sizeof media.source, "%s", data.source[0]);
    std::snprintf(media.type, sizeof media.type, "%s", data.type[0]);
    data.media_default = media;
    // Each source gets a ready copy of the default media that differs only in its source name, so
    // media_ready[i] matches source[i].
    for (int i = 0; i < data.num_source; ++i) {
        data.media_ready[i] = media;
        std::snprintf(data.media_ready[i].source, sizeof media.source, "%s", data.source[i]);
    }
}

void AddKeywords(ipp_t* attrs, const std::string& name, const std::vector<std::string>& values,
                 const std::string& defaultValue) {
    std::vector<const char*> texts;
    for (const std::string& value : values)
        texts.push_back(value.c_str());
    // Each attribute becomes a list under name-supported and a single value under name-default.
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, (name + "-supported").c_str(),
                  static_cast<int>(texts.size()), nullptr, texts.data());
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, (name + "-default").c_str(), nullptr,
                 defaultValue.c_str());
}

// The hold and section keys are per job (a key kept as a printer default would be readable
// by anyone who can query the printer), so they have no default and no list of values.
ipp_t* VendorAttributes(pappl_pr_driver_data_t& data) {
    static const char* const kVendor[] = {kHoldKeyAttribute, kSectionKeyAttribute, kCoverAttribute,
                                          kCoverSourceAttribute, kCoverTypeAttribute};
    // All five names are registered as vendor attributes, but only the three cover attributes get
    // supported and default values below.
    data.num_vendor = static_cast<int>(std::size(kVendor));
    for (int i = 0; i < data.num_vendor; ++i)
        data.vendor[i] = kVendor[i];
    ipp_t* attrs = ippNew();
    AddKeywords(attrs, kCoverAttribute, {std::begin(kCoverValues), std::end(kCoverValues)},
                kCoverValues[0]);
    AddKeywords(attrs, kCoverSourceAttribute, CapabilityNames().sources, "auto");
    // The cover type offers "none" ahead of the printer's media types and defaults to it.
    std::vector<std::string> types = {"none"};
    types.insert(types.end(), MediaTypeNames().begin(), MediaTypeNames().end());
    AddKeywords(attrs, kCoverTypeAttribute, types, "none");
    return attrs;
}

// What IPP Everywhere asks of every printer beyond PAPPL's own attributes. The colour
// conversion has its intents per object kind, so the job attribute offers "auto" only.
void AddConformanceAttributes(ipp_t* attrs) {
    ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported",
                 nullptr, "auto");
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr,
                 "auto");
    // Only document-number and pages may be used inside overrides.
    static const char* const kOverrides[] = {"document-number", "pages"};
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported",
                  static_cast<int>(std::size(kOverrides)), nullptr, kOverrides);
}

// The device has no panel or sound of its own to show: the request goes to the log.
void Identify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer: %s",
                    message != nullptr ? message : "");
}

// One streamed job: the pages the printing system pushes and the driver that prints them.
struct RasterJob {
    RasterJob(pappl_job_t* job, pappl_device_t* device) : run(job, device) {}
    StreamedPages pages;
    DeviceJob run;
    int32_t dpi = 0;
};

RasterJob* RasterJobOf(pappl_job_t* job) {
    return static_cast<RasterJob*>(papplJobGetData(job));
}

// The raster's lines as the printing system hands them over: 8-bit gray or 24-bit colour.
std::optional<RasterFormat> FormatOf(const cups_page_header2_t& header) {
    RasterFormat format;
    format.width = static_cast<int32_t>(header.cupsWidth);
    format.height = static_cast<int32_t>(header.cupsHeight);
    format.bitsPerPixel = static_cast<int32_t>(header.cupsBitsPerPixel);
    format.bytesPerLine = header.cupsBytesPerLine;
    bool gray = format.bitsPerPixel == 8 &&
                (header.cupsColorSpace == CUPS_CSPACE_W || header.cupsColorSpace == CUPS_CSPACE_SW);
    bool color = format.bitsPerPixel == 24 && (header.cupsColorSpace == CUPS_CSPACE_RGB ||
                                               header.cupsColorSpace == CUPS_CSPACE_SRGB ||
                                               header.cupsColorSpace == CUPS_CSPACE_ADOBERGB);
    // The least number of bytes a line needs: 1 per dot for gray and 3 per dot for colour, so a
    // 4960-dot colour line needs 14880. Padding beyond that is accepted.
    size_t needed =
        static_cast<size_t>(format.width) * static_cast<size_t>(format.bitsPerPixel / 8);
    if ((!gray && !color) || format.width <= 0 || format.height <= 0 ||
        format.bytesPerLine < needed)
        return std::nullopt;
    return format;
}

bool StartRasterJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    try {
        // The RasterJob stays as the job's data until EndRasterJob deletes it. Its DeviceJob
        // constructor may block while it waits for the printer's turn.
        papplJobSetData(job, new RasterJob(job, device));
        return true;
    } catch (...) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Out of memory.");
        return false;
    }
}

// The first page fixes the job's resolution and paper: the raster's own, as it was rendered.
void StartDriver(pappl_job_t* job, RasterJob& raster, const pappl_pr_options_t& options) {
    const cups_page_header2_t& header = options.header;
    int32_t dpi = static_cast<int32_t>(header.HWResolution[0]);
    // Only square resolutions from kResolutions pass: 600x300 is rejected even though 600 is
    // listed.
    if (std::find(std::begin(kResolutions), std::end(kResolutions), dpi) ==
            std::end(kResolutions) ||
        header.HWResolution[1] != header.HWResolution[0])
        throw HostError("the raster's resolution " + std::to_string(header.HWResolution[0]) + "x" +
                        std::to_string(header.HWResolution[1]) +
                        " dpi is not one of the printer's (300, 600, 1200 dpi)");
    // Dots become hundredths of millimetres, truncated. For example, 4960 dots at 600 dpi give
    // 4960*2540/600 = 20997, which PaperForSize compares with the tables within half a millimetre.
    auto hmm = [dpi](unsigned dots) { return static_cast<int32_t>(int64_t{dots} * 2540 / dpi); };
    std::optional<PaperSize> paper = PaperForSize(hmm(header.cupsWidth), hmm(header.cupsHeight));
    if (!paper)
        throw HostError("the raster's page size is outside the printer's range");
    JobOptions fields = JobFields(job, options, *paper, dpi);
    // The stream carries its copies, and its pages are laid out on the paper already.
    fields.copies = 1;
    fields.orientation = OrientationMode::Portrait;
    fields.output = papplPrinterGetDeviceURI(papplJobGetPrinter(job));
    raster.dpi = dpi;
    // Capturing raster by reference holds because its DeviceJob joins the worker before the
    // RasterJob is deleted.
    raster.run.Start(fields, raster.pages, [&raster] { raster.pages.Stop(); });
}

bool StartRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
    RasterJob* raster = RasterJobOf(job);
    // After any failure, each further page is refused at once.
    if (raster == nullptr || raster->run.Failed())
        return false;
    try {
        std::optional<RasterFormat> format = FormatOf(options->header);
        if (!format)
            throw HostError("the raster's pixel format is not 8-bit gray or 24-bit colour");
        // Only the first page starts the driver. Later pages are checked here only against its
        // resolution.
        if (!raster->run.Started())
            StartDriver(job, *raster, *options);
        else if (static_cast<int32_t>(options->header.HWResolution[0]) != raster->dpi)
            throw HostError("the raster changes its resolution between pages");
        raster->pages.BeginPage(*format);
    } catch (const std::exception& error) {
        // Errors are stored on the DeviceJob instead of being thrown into PAPPL, and the returned
        // value then reports the failure.
        raster->run.Fail(error.what());
    }
    raster->run.WatchCancel();
    return !raster->run.Failed();
}

bool WriteRasterLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned,
                     const unsigned char* line) {
    RasterJob* raster = RasterJobOf(job);
    if (raster == nullptr)
        return false;
    raster->run.WatchCancel();
    // A line that PushLine refuses, or a failure of the driver, makes the callback answer false.
    return raster->pages.PushLine(line) && !raster->run.Failed();
}

bool EndRasterPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
    RasterJob* raster = RasterJobOf(job);
    if (raster == nullptr)
        return false;
    raster->pages.EndPage();
    return !raster->run.Failed();
}

bool EndRasterJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    // Ownership is taken back and the job's data cleared first, so the RasterJob is deleted on
    // every path below.
    std::unique_ptr<RasterJob> raster(RasterJobOf(job));
    papplJobSetData(job, nullptr);
    if (!raster)
        return false;
    try {
        // EndJob runs before the wait and ends the stream's pages, which lets the driver finish.
        return raster->run.Finish([&] { raster->pages.EndJob(); });
    } catch (...) {
        return false;
    }
}

struct OfflineCheck {
    pappl_printer_t* printer;
    bool waiting = false;
};

void CheckJob(pappl_job_t* job, void* context) {
    auto* check = static_cast<OfflineCheck*>(context);
    // Only a job that is being processed counts as waiting for the device.
    if (papplJobGetState(job) == IPP_JSTATE_PROCESSING) {
        check->waiting = true;
        papplJobSetMessage(job, "Waiting for the printer at %s to answer.",
                           papplPrinterGetDeviceURI(check->printer));
    }
}

// The reason is set or cleared every time (not read back first: reading the reasons runs the
// status callback, which must not run under the iteration's lock).
void CheckPrinter(pappl_printer_t* printer, void*) {
    OfflineCheck check{printer};
    if (papplPrinterGetState(printer) == IPP_PSTATE_STOPPED)
        papplPrinterIterateActiveJobs(printer, CheckJob, &check, 1, 0);
    if (check.waiting)
        papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
    else
        papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
}

} // namespace

bool SetUpDriver(pappl_system_t*, const char* driverName, const char*, const char*,
                 pappl_pr_driver_data_t* data, ipp_t** attrs, void*) {
    // Only this program's driver name is set up, and PAPPL gets false for any other name.
    if (driverName == nullptr || std::strcmp(driverName, kDriverName) != 0)
        return false;
    try {
        data->rstartjob_cb = StartRasterJob;
        data->rstartpage_cb = StartRasterPage;
        data->rwriteline_cb = WriteRasterLine;
        data->rendpage_cb = EndRasterPage;
        data->rendjob_cb = EndRasterJob;
        data->identify_cb = Identify;
        data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
        data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
        data->has_supplies = true;
        data->orient_default = IPP_ORIENT_PORTRAIT;
        // Documents of other formats are turned into this one's pages by the filters.
        data->format = "image/pwg-raster";
        std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", kDriverDescription);
        data->ppm = 20;
        data->kind = PAPPL_KIND_DOCUMENT;
        // The colour modes offered are auto, auto-monochrome and monochrome, with monochrome as
        // the default. The only raster type asked for is 8-bit sGray, although FormatOf also
        // accepts 24-bit colour lines.
        data->color_supported =
            PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_AUTO_MONOCHROME | PAPPL_COLOR_MODE_MONOCHROME;
        data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
        data->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
        data->content_default = PAPPL_CONTENT_AUTO;
        data->quality_default = IPP_QUALITY_NORMAL;
        data->scaling_default = PAPPL_SCALING_AUTO;
        data->duplex = PAPPL_DUPLEX_NORMAL;
        data->sides_supported = PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE |
                                PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
        data->sides_default = PAPPL_SIDES_ONE_SIDED;
        data->num_resolution = static_cast<int>(std::size(kResolutions));
        for (int i = 0; i < data->num_resolution; ++i)
            data->x_resolution[i] = data->y_resolution[i] = kResolutions[i];
        // The default is 600 dpi, the normal-quality entry of kResolutions.
        data->x_default = data->y_default = kResolutions[1];
        FillMedia(*data);
        *attrs = VendorAttributes(*data);
        AddConformanceAttributes(*attrs);
        return true;
    } catch (...) {
        // Any exception, such as the default paper missing from the tables, makes the setup answer
        // false.
        return false;
    }
}

// The device cannot be asked for its toner: one black toner of unknown level.
void SetUpPrinter(pappl_printer_t* printer, void*) {
    pappl_supply_t toner{};
    toner.color = PAPPL_SUPPLY_COLOR_BLACK;
    std::snprintf(toner.description, sizeof toner.description, "Black Toner");
    toner.is_consumed = true;
    toner.level = -1;
    toner.type = PAPPL_SUPPLY_TYPE_TONER;
    papplPrinterSetSupplies(printer, 1, &toner);
}

bool ShowUnreachableDevices(pappl_system_t* system, void*) {
    // Each printer of the system is checked in turn by CheckPrinter.
    papplSystemIteratePrinters(system, CheckPrinter, nullptr);
    return true;
}
