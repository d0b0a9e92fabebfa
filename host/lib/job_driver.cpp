/*
 * Runs one print job through the plug-in. RunJob builds a JobRun, which loads the plug-in module
 * and initialises it with a service table whose output-write and layout entries point at this
 * file's functions. JobRun then calls the plug-in's operations in a fixed order: user context,
 * document begin, device queries, then sheets and sides band by band, document end and job end.
 * Bilevel pages go out as 1-bit bands directly. Other pages are rendered to BGR bands, which the
 * plug-in turns into 8-bit ink and the host screens with the halftone set the plug-in last named.
 * Copies the printer does not make itself are made by repeating sheets or restarting the page
 * source. Failures throw HostError, and JobRun's destructor then releases an open document and
 * terminates the plug-in state.
 */
#include "job_driver.h"

#include "core/plugin_interface.h"
#include "core/status.h"
#include "file_io.h"
#include "host_error.h"
#include "host_halftone.h"
#include "host_log.h"
#include "os/host_os.h"
#include "output_sink.h"
#include "plugin_module.h"
#include "service_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Rows per band. A side's last band holds the remainder: 7016 rows give 54 full bands and one of
// 104.
constexpr int32_t kBandRows = 128;
// The capability flags OXA_CAPS_REPEAT_SHEET and OXA_CAPS_REPEAT_DOC: the printer repeats
// sheets (uncollated copies) or whole documents (collated copies) itself.
constexpr uint32_t kCapsRepeatSheet = 0x2;
constexpr uint32_t kCapsRepeatDoc = 0x4;
constexpr int32_t kQueryCaps = 1;
constexpr int32_t kQueryDeviceInfo = 5;
// QueryDevice passes a zeroed input block of this size with the device-information query.
constexpr uint32_t kDeviceInfoInputSize = 104;

// The HostContext of a job: the output write goes to the sink and its first failure is kept
// (the plug-in reports only that its stream failed), and the layout services note the
// halftone set the plug-in screens with, so that the band loop can screen with it.
struct JobContext {
    HostOutputSink* sink = nullptr;
    int32_t writeError = 0;
    const void* screenSet = nullptr;
};

// Each write result is passed back to the plug-in unchanged. Only the first nonzero result is
// kept, and Check reports it ahead of the plug-in's own status.
int32_t JobOutputWrite(void* context, const uint8_t* bytes, uint32_t length) {
    auto* job = static_cast<JobContext*>(context);
    int32_t result = job->sink->Write(bytes, length);
    if (result != 0 && job->writeError == 0)
        job->writeError = result;
    return result;
}

// Records the set before handing over, so that SendColorSide screens with the very set the plug-in
// laid its band out for.
int32_t JobLayoutFromBand(void* set, void* context, const OxaBandDesc* band,
                          OxaBandLayout* layout) {
    static_cast<JobContext*>(context)->screenSet = set;
    return HostHalftoneLayoutFromBand(set, context, band, layout);
}

int32_t JobLayoutForFormat(void* set, void* context, const int32_t* geometry,
                           OxaBandLayout* layout) {
    static_cast<JobContext*>(context)->screenSet = set;
    return HostHalftoneLayoutForFormat(set, context, geometry, layout);
}

struct Sheet {
    PageContent* front = nullptr;
    PageContent* back = nullptr; // null: one side
};

OxaBandPlane PlaneOf(uint8_t bitsPerPixel, int32_t width, int32_t rows, size_t stride,
                     uint8_t* data) {
    OxaBandPlane plane{};
    plane.ucBitsPerPixel = bitsPerPixel;
    plane.uPresent = 1;
    plane.iWidth = width;
    plane.iRows = rows;
    plane.iStride = static_cast<int32_t>(stride);
    plane.pData = data;
    return plane;
}

OxaBandDesc BandOf(uint32_t format, int32_t y, int32_t width, int32_t rows,
                   const OxaBandPlane& plane) {
    OxaBandDesc band{};
    band.uFormat = format;
    band.iY = y;
    band.iWidth = width;
    band.iHeight = rows;
    band.planes[0] = plane;
    return band;
}

// Holds one job's plug-in module, plug-in state and band buffers. Run is called once, and the
// destructor closes whatever a throw left open.
class JobRun {
  public:
    JobRun(const JobOptions& options, PageSource& pages, HostOutputSink& sink,
           const JobControl& control)
        : options_(options), pages_(pages), control_(control),
          module_(options.pluginPath.empty() ? PluginModule::DefaultPath() : options.pluginPath) {
        context_.sink = &sink;
    }

    ~JobRun() {
        // A null state means Initialize failed or was never reached, so there is nothing to
        // release or terminate.
        if (state_ == nullptr)
            return;
        // A job stopped by a failure: release what the document holds, then the state.
        if (documentOpen_)
            Op<OxaOpPlain>(OXA_OP_DOC_RELEASE);
        // This also runs after a Run that succeeded, ending the plug-in state in every case.
        module_.plugin()->vtbl->Terminate(module_.plugin(), state_);
    }

    JobReport Run() {
        Initialize();
        OxaUserContextInfo user{};
        Check("OxaSetUserContext", Op<OxaOpSetUserContext>(OXA_OP_SET_USER_CONTEXT, &user));
        // The first page is read before the document begins, because in auto mode the job's
        // orientation comes from it.
        PageContent* first = pages_.Next();
        BeginDocument(first);
        QueryDevice();
        // Copies are made by the host only when the printer lacks the matching repeat flag. For
        // example, 3 collated copies on a printer with neither flag give documentCopies 3 and
        // sheetCopies 1.
        int32_t documentCopies =
            options_.collate && (caps_ & kCapsRepeatDoc) == 0 ? options_.copies : 1;
        int32_t sheetCopies =
            !options_.collate && (caps_ & kCapsRepeatSheet) == 0 ? options_.copies : 1;
        // Either kind of repeat reads pages again, so the source must be able to restart.
        if ((documentCopies > 1 || sheetCopies > 1) && !pages_.Repeatable())
            throw HostError("this printer does not make copies itself and the input can be read "
                            "only once: print one copy at a time");
        total_ = TotalSides(documentCopies, sheetCopies);
        for (int32_t copy = 0; copy < documentCopies && !Cancelled(); ++copy) {
            if (copy > 0) {
                pages_.Restart();
                first = pages_.Next();
            }
            PrintDocument(first, sheetCopies);
            // Only the first copy sets the page count, so copies do not multiply it.
            if (copy == 0)
                report_.pages = pagesRead_;
        }
        // documentOpen_ is cleared only after a successful end, so a failed end still leads the
        // destructor to release the document.
        Check("OxaDocEnd", Op<OxaOpPlain>(OXA_OP_DOC_END));
        documentOpen_ = false;
        Check("OxaJobEnd", Op<OxaOpPlain>(OXA_OP_JOB_END));
        report_.cancelled = Cancelled();
        return report_;
    }

  private:
    // Casts the table slot to Fn and calls it with the plug-in state first; Fn must match the
    // slot's real signature.
    template <typename Fn, typename... Args> int32_t Op(unsigned slot, Args... args) {
        return reinterpret_cast<Fn>(ops_.slots[slot])(state_, args...);
    }

    // A failed write is named by the system's reason; other failures by entry and code.
    void Check(const char* entry, int32_t result) const {
        // This is tested even when result is 0, so a failed write is reported at the first Check
        // that follows it.
        if (context_.writeError != 0)
            throw HostError(
                (options_.output == "-" ? std::string("standard output") : options_.output) + ": " +
                std::strerror(context_.writeError));
        if (result != 0)
            throw HostError(PluginFailure(entry, result));
    }

    void Initialize() {
        HostLogSetLevel(options_.logLevel);
        HostServicesInit(&services_);
        // Three entries replace the defaults: output goes to the job's sink, and both layout
        // entries record the halftone set.
        services_.outputWrite = JobOutputWrite;
        services_.htLayoutFromBand = JobLayoutFromBand;
        services_.htLayoutForFormat = JobLayoutForFormat;
        if (!options_.tiffDir.empty()) {
            EnsureDirectory(options_.tiffDir);
            if (!OsSetTiffDumpFolder(options_.tiffDir))
                throw HostError("the TIFF dump folder cannot be chosen per job here: it is the "
                                "system's setting (on Windows the registry value OutputDir)");
        }
        std::string args = InitializeArguments(options_);
        OxaState* state = nullptr;
        OxaPluginObject* plugin = module_.plugin();
        // state_ is set only after Initialize succeeds, so the destructor never terminates a state
        // the plug-in did not hand back.
        Check("Initialize",
              plugin->vtbl->Initialize(plugin, args.c_str(), &services_, &context_, &ops_, &state));
        state_ = state;
    }

    void BeginDocument(const PageContent* first) {
        // The job's orientation: as asked, or in auto mode that of the first page.
        JobOptions document = options_;
        // An empty source, with a null first page, gives portrait.
        if (document.orientation == OrientationMode::Auto)
            document.orientation = first != nullptr && first->IsLandscape()
                                       ? OrientationMode::Landscape
                                       : OrientationMode::Portrait;
        privateData_ = PrivateJobData(document);
        OxaDocInfo doc{};
        doc.cbPrivate = static_cast<uint32_t>(privateData_.size());
        doc.pPrivate = privateData_.data();
        // This is set before the call, so the destructor releases the document even if the begin
        // fails.
        documentOpen_ = true;
        Check("OxaDocBeginEx", Op<OxaOpDocBeginEx>(OXA_OP_DOC_BEGIN_EX, &doc));
    }

    void QueryDevice() {
        // size is passed in and out; caps_ receives the flags Run tests for copies.
        uint32_t size = sizeof caps_;
        Check("OxaQueryInfo (capabilities)", Op<OxaOpQueryInfo>(OXA_OP_QUERY_INFO, kQueryCaps, 0u,
                                                                static_cast<const void*>(nullptr),
                                                                &size, static_cast<void*>(&caps_)));
        uint8_t input[kDeviceInfoInputSize] = {};
        OxaDeviceInfo info{};
        size = sizeof info;
        Check("OxaQueryInfo (device information)",
              Op<OxaOpQueryInfo>(OXA_OP_QUERY_INFO, kQueryDeviceInfo, kDeviceInfoInputSize,
                                 static_cast<const void*>(input), &size,
                                 static_cast<void*>(&info)));
        // The flag decides which of the two format fields holds the format in use.
        const OxaFormatDesc& format = (info.uFlags & OXA_DEVINFO_FORMAT_AT_16) != 0
                                          ? info.formatWithDeviceProfile
                                          : info.format;
        if (format.uFormat != OCM_FORMAT_GRAY1 || format.uPlanes != 1 ||
            format.planes[0].uBitsPerPixel != 1)
            throw HostError("the plug-in asks for band format 0x" + Hex(format.uFormat) +
                            ", which this host does not render (only one plane of 1 bit)");
        // Both axes must be equal and within 72 to 2400, because one dpi_ sizes both axes of every
        // band.
        if (info.iDpiX != info.iDpiY || info.iDpiX < 72 || info.iDpiX > 2400)
            throw HostError("the plug-in asks for " + std::to_string(info.iDpiX) + " x " +
                            std::to_string(info.iDpiY) +
                            " dpi; this host renders square resolutions from 72 to 2400 dpi");
        dpi_ = info.iDpiX;
        report_.dpi = dpi_;
        // width_ and height_, the paper in dots at dpi_, size every side and band of the job.
        width_ = PaperDots(options_.paper.width600, dpi_);
        height_ = PaperDots(options_.paper.length600, dpi_);
    }

    static std::string Hex(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", value);
        return text;
    }

    // The sides of the whole job, when the source knows its pages in advance; 0 otherwise.
    int32_t TotalSides(int32_t documentCopies, int32_t sheetCopies) const {
        int32_t pages = pages_.Count();
        if (pages < 0)
            return 0;
        // In duplex an odd page count is rounded up to include the blank back: 5 pages give 6
        // sides, and 2 document copies then give 12.
        int32_t sides = options_.duplex != DuplexMode::Off ? (pages + 1) / 2 * 2 : pages;
        return sides * documentCopies * sheetCopies;
    }

    bool Cancelled() const {
        // Only the flag is read, so relaxed ordering is enough.
        return control_.cancel != nullptr && control_.cancel->load(std::memory_order_relaxed);
    }

    // One copy of the document from its first page: a sheet per page, or per page pair in
    // duplex (a blank back after an odd last page), each repeated `sheetCopies` times.
    void PrintDocument(PageContent* page, int32_t sheetCopies) {
        pagesRead_ = 0;
        bool duplex = options_.duplex != DuplexMode::Off;
        // Cancellation is checked between sheets, repeats, sides and bands, so a cancelled job
        // still ends its open side, sheet and document in order.
        while (page != nullptr && !Cancelled()) {
            ++pagesRead_;
            Sheet sheet{page, nullptr};
            if (duplex) {
                PageContent* back = pages_.Next();
                pagesRead_ += back != nullptr ? 1 : 0;
                // The shared blank page backs an odd last page; pagesRead_ counts only the pages
                // actually read.
                sheet.back = back != nullptr ? back : blank_.get();
            }
            for (int32_t repeat = 0; repeat < sheetCopies && !Cancelled(); ++repeat)
                PrintSheet(sheet);
            page = pages_.Next();
        }
    }

    void PrintSheet(const Sheet& sheet) {
        OxaSheetInfo info{};
        info.iDpiX = dpi_;
        info.iDpiY = dpi_;
        info.iPaperWidth = PaperThousandths(width_, dpi_);
        info.iPaperLength = PaperThousandths(height_, dpi_);
        info.sMediaSource = static_cast<int16_t>(options_.tray);
        info.pMediaName = options_.paper.name.c_str();
        Check("OxaSheetBegin", Op<OxaOpSheetBegin>(OXA_OP_SHEET_BEGIN, &info));
        PrintSide(*sheet.front);
        if (sheet.back != nullptr && !Cancelled())
            PrintSide(*sheet.back);
        Check("OxaSheetEnd", Op<OxaOpPlain>(OXA_OP_SHEET_END));
        ++report_.sheets;
    }

    // A fixed orientation applies to every side; in auto mode each page decides for itself.
    bool Rotate(const PageContent& page) const {
        switch (options_.orientation) {
        case OrientationMode::Portrait:
            return false;
        case OrientationMode::Landscape:
            return true;
        case OrientationMode::Auto:
            break;
        }
        return page.IsLandscape();
    }

    void PrintSide(PageContent& page) {
        // Place comes before any rendering, and passes this side's rotation with the paper size.
        page.Place(SideGeometry{width_, height_, dpi_, Rotate(page)});
        OxaSideInfo side{};
        side.rect = OxaRect{0, 0, width_, height_};
        Check("OxaSideBeginEx", Op<OxaOpSideBeginEx>(OXA_OP_SIDE_BEGIN_EX, &side));
        if (page.IsBilevel())
            SendBilevelSide(page);
        else
            SendColorSide(page);
        Check("OxaSideEnd", Op<OxaOpPlain>(OXA_OP_SIDE_END));
        ++report_.sides;
        if (control_.progress)
            control_.progress(report_.sides, total_);
    }

    size_t BitsStride() const { return (static_cast<size_t>(width_) + 7) / 8; }

    void SendBilevelSide(PageContent& page) {
        size_t stride = BitsStride();
        // One buffer, zeroed once per side, is reused for every band.
        bits_.assign(stride * kBandRows, 0);
        for (int32_t y = 0; y < height_ && !Cancelled(); y += kBandRows) {
            int32_t rows = std::min(kBandRows, height_ - y);
            page.RenderRows(y, rows, bits_.data(), stride);
            OxaBandDesc band = BandOf(OCM_FORMAT_GRAY1, y, width_, rows,
                                      PlaneOf(1, width_, rows, stride, bits_.data()));
            Check("OxaBand", Op<OxaOpBand>(OXA_OP_BAND, static_cast<const OxaBandDesc*>(&band)));
        }
    }

    // The plane a screening layout describes, checked to be one this host fills: one plane of
    // 1 bit, `width` dots, `rows` rows, a stride that holds a row and fits `maxStride`.
    static OxaBandPlane LayoutPlane(const OxaBandLayout& layout, int32_t width, int32_t rows,
                                    size_t maxStride) {
        const OxaBandPlane& plane = layout.planes[0];
        auto minStride = static_cast<int32_t>((static_cast<size_t>(width) + 7) / 8);
        if (layout.uPlanes != 1 || plane.ucBitsPerPixel != 1 || plane.iWidth != width ||
            plane.iRows != rows || plane.iStride < minStride ||
            static_cast<size_t>(plane.iStride) > maxStride)
            throw HostError("the screening layout (" + std::to_string(layout.uPlanes) +
                            " planes, " + std::to_string(plane.ucBitsPerPixel) + " bits, stride " +
                            std::to_string(plane.iStride) + ") is not one this host can fill");
        return plane;
    }

    void SendColorSide(PageContent& page) {
        // The BGR source takes three bytes per dot, and the 8-bit ink the plug-in produces takes
        // one.
        size_t bgrStride = static_cast<size_t>(width_) * 3;
        size_t inkStride = static_cast<size_t>(width_);
        bgr_.assign(bgrStride * kBandRows, 0);
        ink_.assign(inkStride * kBandRows, 0);

        // The screened bands' layout for this side: its stride sizes the 1-bit band buffer.
        OxaBandLayout prepared{};
        // Gives the band width and the full band height. The plug-in's prepared layout then
        // decides the stride of the 1-bit buffer.
        int32_t geometry[5] = {width_, kBandRows, 0, 0, 0};
        // Cleared so that screenSet holds only the set named during this side's preparation or
        // screening.
        context_.screenSet = nullptr;
        Check("OxaScreenPrepare",
              Op<OxaOpScreenPrepare>(OXA_OP_SCREEN_PREPARE, OCM_FORMAT_GRAY1,
                                     static_cast<const int32_t*>(geometry), &prepared));
        // A stride may exceed a row by at most 64 bytes; a width of 4960 allows 620 + 64 = 684.
        size_t maxStride = (static_cast<size_t>(width_) + 7) / 8 + 64;
        OxaBandPlane plane = LayoutPlane(prepared, width_, kBandRows, maxStride);
        size_t bitsStride = static_cast<size_t>(plane.iStride);
        bits_.assign(bitsStride * kBandRows, 0);

        for (int32_t y = 0; y < height_ && !Cancelled(); y += kBandRows) {
            int32_t rows = std::min(kBandRows, height_ - y);
            page.RenderRows(y, rows, bgr_.data(), bgrStride);
            OxaBandDesc source = BandOf(OCM_FORMAT_COLOR_BGR24, y, width_, rows,
                                        PlaneOf(24, width_, rows, bgrStride, bgr_.data()));
            OxaBandDesc ink = BandOf(OCM_FORMAT_GRAY8_HI, y, width_, rows,
                                     PlaneOf(8, width_, rows, inkStride, ink_.data()));
            // The plug-in turns the BGR band into 8-bit ink, given the kinds of object the page
            // holds.
            Check("OxaGrayApplyImage",
                  Op<OxaOpGrayApplyImage>(OXA_OP_GRAY_APPLY_IMAGE,
                                          static_cast<uint32_t>(page.ObjectKinds()),
                                          static_cast<const OxaBandDesc*>(&source), &ink));
            OxaBandDesc band = BandOf(OCM_FORMAT_GRAY1, y, width_, rows,
                                      PlaneOf(1, width_, rows, bitsStride, bits_.data()));
            OxaBandLayout layout{};
            // The plug-in gives the layout again for each band. It must match this band's rows and
            // fit the stride the buffer was sized with.
            Check("OxaScreenBand",
                  Op<OxaOpScreenBand>(OXA_OP_SCREEN_BAND, static_cast<const OxaBandDesc*>(&band),
                                      &layout));
            band.planes[0] = LayoutPlane(layout, width_, rows, bitsStride);
            // LayoutPlane returns the plug-in's plane, so the data pointer is set back to the
            // host's buffer.
            band.planes[0].pData = bits_.data();
            // The host screens the ink into bits with the set the layout callbacks recorded, and
            // only then sends the 1-bit band.
            int32_t screened = HostHalftoneScreen(context_.screenSet, 0, y, ink_.data(),
                                                  static_cast<int32_t>(inkStride), width_, rows,
                                                  bits_.data(), band.planes[0].iStride);
            if (screened != 0)
                throw HostError("the host could not screen a band with the plug-in's halftone "
                                "set (" +
                                std::to_string(screened) + ")");
            Check("OxaBand", Op<OxaOpBand>(OXA_OP_BAND, static_cast<const OxaBandDesc*>(&band)));
        }
    }

    const JobOptions& options_;
    PageSource& pages_;
    const JobControl& control_;
    int32_t pagesRead_ = 0;
    PluginModule module_;
    // One blank page serves as the back of every duplex sheet that lacks a page of its own.
    std::unique_ptr<PageContent> blank_ = MakeBlankPage();
    OxaHostServices services_{};
    OxaHostOps ops_{};
    JobContext context_;
    OxaState* state_ = nullptr;
    bool documentOpen_ = false;
    std::vector<uint8_t> privateData_;
    uint32_t caps_ = 0;
    int32_t dpi_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t total_ = 0;
    JobReport report_;
    std::vector<uint8_t> bgr_;
    std::vector<uint8_t> ink_;
    std::vector<uint8_t> bits_;
};

} // namespace

// Builds the message from the entry name, the code and OxaStatusMeaning's text for that code.
std::string PluginFailure(const char* entry, int32_t code) {
    return std::string("plug-in entry ") + entry + " failed with " + std::to_string(code) + " (" +
           OxaStatusMeaning(code) + ")";
}

JobReport RunJob(const JobOptions& options, PageSource& pages, HostOutputSink& sink,
                 const JobControl& control) {
    // The temporary JobRun lives until Run returns or throws, so its destructor cleans up in both
    // cases.
    return JobRun(options, pages, sink, control).Run();
}
