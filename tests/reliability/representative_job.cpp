/*
 * Drives the plug-in through a fixed two-document duplex job and records each entry call as a
 * JobStep, with its result and the allocation, write and log counters from before and after the
 * call. The first document adds an sRGB profile and prints a bi-level side, then a colour side
 * that goes through gray conversion and host screening. The second document removes the profile
 * and prints a bi-level front with a blank back. RunRepresentativeJob arms the allocation fail-at
 * switch only after the tracked pool is in place, so the counters tell which step met allocation
 * m. JobFolder writes the INI file into a fresh temporary folder and can count the .tif files in
 * it afterwards.
 */
#include "reliability/representative_job.h"

#include "core/plugin.h"
#include "core/state.h"
#include "host_halftone.h"
#include "support/mem.h"

#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// A side of 1021 x 800 pixels at 600 dpi: rows end in pad bits, and seven bands cover it.
constexpr int32_t kDpi = 600;
// 1021 is not a multiple of 8, so a packed row takes 128 bytes and its last byte has 3 pad bits.
constexpr int32_t kWidth = 1021;
// At 128 rows per band, 800 rows make six full bands and a last band of 32 rows.
constexpr int32_t kHeight = 800;
constexpr int32_t kBandRows = 128;
constexpr int32_t kRowBytes = (kWidth + 7) / 8;
// 128 pixel bytes plus 3 filler bytes makes 131 bytes per band row.
constexpr int32_t kBandStride = kRowBytes + 3; // the host's rows carry filler after the pixels
// The ID is shared by the profile add and remove steps and appears in the allocation failure
// report the sweep expects.
constexpr uint32_t kHostProfileId = 9;
constexpr uint32_t kObjectImage = 2;

// Private job data in text form: duplex with long-edge binding, two collated copies.
constexpr char kPrivateData[] = "modelName=Reliability\0sDuplex=2\0dmCopies=2\0dmCollate=1\0"
                                "sUserName=sweep\0";

// A bi-level page, rows packed from the most significant bit: lines of striped word-like
// blocks and, on request, an area of noise whose JBIG data outgrows a 32768-byte chunk.
std::vector<uint8_t> TextPage(uint32_t seed, bool noise) {
    std::vector<uint8_t> bits(size_t{kRowBytes} * kHeight);
    // A fixed seed makes every run send the same page, which the comparison against the baseline
    // relies on.
    std::mt19937 random(seed);
    auto set = [&](int32_t x, int32_t y) {
        // Bit 7 of each byte is the leftmost pixel: x 10 lands in byte 1 with mask 0x80 >> 2 =
        // 0x20.
        bits[size_t(y) * kRowBytes + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    };
    // Words are 20 rows high and 10 to 59 pixels wide, with every fourth column clear and 12
    // pixels between words. Word lines start at row 20 and repeat every 40 rows; the noise covers
    // rows 300 to 639 at about half density.
    for (int32_t top = 20; top + 24 < kHeight; top += 40)
        for (int32_t left = 30; left < kWidth - 80;) {
            int32_t word = 10 + int32_t(random() % 50);
            for (int32_t y = top; y < top + 20; ++y)
                for (int32_t x = left; x < left + word; ++x)
                    if (x % 4 != 0)
                        set(x, y);
            left += word + 12;
        }
    if (noise)
        for (int32_t y = 300; y < 640; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (random() % 2 == 0)
                    set(x, y);
    return bits;
}

const std::vector<uint8_t>& Page(int index) {
    // Built once per process, so every run of the sweep gets identical pages; only page 0 has the
    // noise area.
    static const std::vector<uint8_t> pages[] = {TextPage(1, true), TextPage(2, false)};
    return pages[index];
}

// A photo-like colour area in blue-green-red bytes, `rows` rows from page row `top`.
std::vector<uint8_t> ColourRows(int32_t top, int32_t rows) {
    std::vector<uint8_t> bgr(size_t{kWidth} * 3 * size_t(rows));
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* pixel = &bgr[(size_t(y) * kWidth + size_t(x)) * 3];
            // Blue ramps across the width, green ramps down the page, and red wraps every 256
            // pixels along the diagonal. Because of top, each band continues the page's gradient.
            pixel[0] = uint8_t(x * 255 / kWidth);
            pixel[1] = uint8_t((top + y) * 255 / kHeight);
            pixel[2] = uint8_t((x + top + y) % 256);
        }
    return bgr;
}

std::vector<uint8_t> SrgbProfile() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // The first call only reports the size; the second writes into a buffer of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

OxaBandDesc Band(uint32_t format, int32_t top, int32_t rows, uint8_t bits, int32_t stride,
                 uint8_t* pixels) {
    OxaBandDesc band{};
    band.uFormat = format;
    band.iY = top;
    band.iWidth = kWidth;
    band.iHeight = rows;
    OxaBandPlane& plane = band.planes[0];
    plane.ucBitsPerPixel = bits;
    // Only plane 0 is filled. A null pixel pointer marks it absent, as in the band passed to the
    // screening step.
    plane.uPresent = pixels != nullptr;
    plane.iWidth = kWidth;
    plane.iRows = rows;
    plane.iStride = stride;
    plane.pData = pixels;
    return band;
}

// Calls the plug-in's entries and records each call as a JobStep.
class JobDriver {
  public:
    JobDriver(FaultHost& host, JobRun& run) : host_(host), run_(run) {}

    template <typename Call> int32_t Step(const char* name, Call call) {
        // Snapshots of the allocation count, write calls and log count around the call let a check
        // find the step that met allocation m, where allocationsBefore < m <= allocationsAfter,
        // and its log lines. document_ and side_ at call time label the step.
        JobStep step{
            name, document_,           side_, 0, MemAllocationCount(), 0, host_.writeCalls(),
            0,    host_.logs().size(), 0};
        step.result = call();
        step.allocationsAfter = MemAllocationCount();
        step.writesAfter = host_.writeCalls();
        step.logsAfter = host_.logs().size();
        run_.steps.push_back(step);
        return step.result;
    }

    template <typename Fn, typename... Args>
    int32_t Op(const char* name, unsigned slot, Args... args) {
        // Calls the op table slot that Initialize filled, cast to Fn, with the state as first
        // argument; only meaningful after a successful Initialize.
        return Step(name, [&] { return reinterpret_cast<Fn>(ops_.slots[slot])(state_, args...); });
    }

    bool Initialize(const std::string& args) {
        const OxaPluginVtbl* plugin = OxaPlugin.vtbl;
        int32_t result = Step("Initialize", [&] {
            // The FaultHost is passed as its own host context, which is how its output write
            // wrapper finds it.
            return plugin->Initialize(&OxaPlugin, args.c_str(), &host_.services(), &host_, &ops_,
                                      &state_);
        });
        if (result != 0) {
            // RunRepresentativeJob skips Terminate after a failed Initialize, so a state handed
            // out here would never be given back.
            EXPECT_EQ(state_, nullptr) << "a failed Initialize hands out a state";
        }
        return result == 0;
    }

    void Queries() {
        uint32_t caps = 0;
        uint32_t size = sizeof caps;
        // The size is passed in and out with each query; the second query sends a zeroed 104-byte
        // input block.
        Op<OxaOpQueryInfo>("OxaQueryInfo", OXA_OP_QUERY_INFO, 1, 0u, nullptr, &size, &caps);
        uint8_t in[104] = {};
        OxaDeviceInfo info{};
        size = sizeof info;
        Op<OxaOpQueryInfo>("OxaQueryInfo", OXA_OP_QUERY_INFO, 5, uint32_t{sizeof in}, in, &size,
                           &info);
    }

    void DocumentBegin(int document) {
        document_ = document;
        OxaUserContextInfo user{}; // no identity to take for the TIFF files
        Op<OxaOpSetUserContext>("OxaSetUserContext", OXA_OP_SET_USER_CONTEXT, &user);
        OxaDocInfo doc{};
        doc.pPrivate = reinterpret_cast<const uint8_t*>(kPrivateData);
        // sizeof includes the literal's own terminator, so the block ends with two NULs after the
        // last entry.
        doc.cbPrivate = sizeof kPrivateData;
        Op<OxaOpDocBeginEx>("OxaDocBeginEx", OXA_OP_DOC_BEGIN_EX, &doc);
    }

    void DocumentEnd() {
        Op<OxaOpPlain>("OxaDocEnd", OXA_OP_DOC_END);
        // Steps after the document end carry document 0, which MayDiffer never treats as the
        // failed document.
        document_ = 0;
    }

    void AddProfile() {
        // Made once, so every run adds byte-identical profile data.
        static const std::vector<uint8_t> srgb = SrgbProfile();
        Op<OxaOpColorProfileAdd>("OxaColorProfileAdd", OXA_OP_COLOR_PROFILE_ADD, kHostProfileId,
                                 uint32_t(srgb.size()), srgb.data());
    }

    void RemoveProfile() {
        Op<OxaOpColorProfileRemove>("OxaColorProfileRemove", OXA_OP_COLOR_PROFILE_REMOVE,
                                    kHostProfileId);
    }

    void SheetBegin() {
        OxaSheetInfo sheet{};
        sheet.iDpiX = kDpi;
        sheet.iDpiY = kDpi;
        // Paper size in thousandths of an inch: 1021 * 1000 / 600 truncates to 1701, and the 1
        // brings it to 1702, which covers all 1021 dots; the length is 800 * 1000 / 600 = 1333.
        sheet.iPaperWidth = kWidth * 1000 / kDpi + 1;
        sheet.iPaperLength = kHeight * 1000 / kDpi;
        sheet.sMediaSource = 1;
        sheet.pMediaName = "Plain";
        Op<OxaOpSheetBegin>("OxaSheetBegin", OXA_OP_SHEET_BEGIN, &sheet);
    }

    void SheetEnd() { Op<OxaOpPlain>("OxaSheetEnd", OXA_OP_SHEET_END); }

    // A bi-level side, band by band through one buffer that every band overwrites.
    void TextSide(const std::vector<uint8_t>& page) {
        SideBegin();
        std::vector<uint8_t> buffer(size_t{kBandStride} * kBandRows);
        for (int32_t top = 0; top < kHeight; top += kBandRows) {
            int32_t rows = std::min(kBandRows, kHeight - top);
            std::fill(buffer.begin(), buffer.end(), 0xA5); // pad bits and filler set
            for (int32_t r = 0; r < rows; ++r)
                std::copy_n(&page[size_t(top + r) * kRowBytes], kRowBytes,
                            &buffer[size_t(r) * kBandStride]);
            for (int32_t r = 0; r < rows; ++r)
                buffer[size_t(r) * kBandStride + kRowBytes - 1] |= 0x07;
            OxaBandDesc band = Band(OCM_FORMAT_GRAY1, top, rows, 1, kBandStride, buffer.data());
            Op<OxaOpBand>("OxaBand", OXA_OP_BAND, &band);
        }
        SideEnd();
    }

    // A colour side: gray conversion, the screening layout, the host's screen, then the band.
    void ColourSide() {
        SideBegin();
        // Width and band height; the other three entries are zero.
        const int32_t geometry[5] = {kWidth, kBandRows, 0, 0, 0};
        OxaBandLayout prepared{};
        Op<OxaOpScreenPrepare>("OxaScreenPrepare", OXA_OP_SCREEN_PREPARE, OCM_FORMAT_GRAY1,
                               geometry, &prepared);
        // One band of 8-bit gray that OxaGrayApplyImage writes and the host screen then reads.
        std::vector<uint8_t> ink(size_t{kWidth} * kBandRows);
        for (int32_t top = 0; top < kHeight; top += kBandRows) {
            int32_t rows = std::min(kBandRows, kHeight - top);
            std::vector<uint8_t> bgr = ColourRows(top, rows);
            OxaBandDesc colour =
                Band(OCM_FORMAT_COLOR_BGR24, top, rows, 24, kWidth * 3, bgr.data());
            OxaBandDesc gray = Band(OCM_FORMAT_GRAY8_HI, top, rows, 8, kWidth, ink.data());
            Op<OxaOpGrayApplyImage>("OxaGrayApplyImage", OXA_OP_GRAY_APPLY_IMAGE, kObjectImage,
                                    &colour, &gray);
            OxaBandDesc screened = Band(OCM_FORMAT_GRAY1, top, rows, 1, 0, nullptr);
            OxaBandLayout layout{};
            int32_t screen =
                Op<OxaOpScreenBand>("OxaScreenBand", OXA_OP_SCREEN_BAND, &screened, &layout);
            // The layout starts zeroed, so if OxaScreenBand fails and reports no stride, rows
            // still get the full 128 packed bytes.
            int32_t stride = std::max(layout.planes[0].iStride, kRowBytes);
            std::vector<uint8_t> bits(size_t(stride) * size_t(rows)); // white unless screened
            // Only a successful screening step leaves a layout and a set to screen with; otherwise
            // the band goes out white, so the job still reaches its later steps.
            if (screen == 0) {
                EXPECT_EQ(HostHalftoneScreen(host_.screeningSet(), layout.iX, layout.iY, ink.data(),
                                             kWidth, kWidth, rows, bits.data(), stride),
                          0);
            }
            OxaBandDesc band = Band(OCM_FORMAT_GRAY1, top, rows, 1, stride, bits.data());
            Op<OxaOpBand>("OxaBand", OXA_OP_BAND, &band);
        }
        SideEnd();
    }

    // The back of a duplex document's last sheet when its page count is odd: no bands.
    void BlankSide() {
        SideBegin();
        SideEnd();
    }

    void JobEnd() { Op<OxaOpPlain>("OxaJobEnd", OXA_OP_JOB_END); }

    void Terminate() {
        // Read while the state is still valid; after Terminate the pointer is dropped.
        run_.streamError = state_->stream.output.iError;
        run_.terminateResult = OxaPlugin.vtbl->Terminate(&OxaPlugin, state_);
        state_ = nullptr;
    }

  private:
    void SideBegin() {
        // Sides are numbered 1 to 4 across the whole job; steps outside a side carry 0.
        side_ = ++sides_;
        OxaSideInfo info{};
        info.rect = {0, 0, kWidth, kHeight};
        Op<OxaOpSideBeginEx>("OxaSideBeginEx", OXA_OP_SIDE_BEGIN_EX, &info);
    }

    void SideEnd() {
        Op<OxaOpPlain>("OxaSideEnd", OXA_OP_SIDE_END);
        side_ = 0;
    }

    FaultHost& host_;
    JobRun& run_;
    OxaHostOps ops_{};
    OxaState* state_ = nullptr;
    int document_ = 0;
    int side_ = 0;
    int sides_ = 0;
};

} // namespace

JobFolder::JobFolder(const std::string& iniLines) {
    // A random number in the name keeps folders apart. If the name is already taken,
    // create_directory answers false and the expectation reports it.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("oxa-reliability-" + std::to_string(std::random_device{}()));
    EXPECT_TRUE(std::filesystem::create_directory(folder)) << folder;
    path_ = folder.string();
    // The caller's lines follow the fixed keys in the same [job] section, so a backend choice such
    // as cmmModule applies to the job.
    std::ofstream(path_ + "/job.ini") << "[job]\ncontrast=10\nbrightness=-5\nsaveTiffs=1\n"
                                      << iniLines;
    args_ = "sweep," + path_ + "/job.ini,job";
    outputFolder_.emplace((path_ + "/").c_str());
}

JobFolder::~JobFolder() {
    // Reset before the folder is removed, the reverse of the constructor's order.
    outputFolder_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

size_t JobFolder::TiffFiles() const {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        count += entry.path().extension() == ".tif";
    return count;
}

JobRun RunRepresentativeJob(FaultHost& host, const std::string& args, uint32_t failAt) {
    JobRun run;
    // Constructed before the counter reset and the fail-at arming, and kept until the end of the
    // function, so BytesInUse sees whatever the job left after Terminate.
    TrackedPluginMemory memory;
    JobDriver job(host, run);
    // Counting restarts here, so the m of the sweep plan numbers the job's allocations from its
    // first; failAt 0 lets every allocation succeed, as in the baseline.
    MemResetAllocationCount();
    MemSetFailAt(failAt);
    run.initialized = job.Initialize(args);
    // A failed Initialize ends the run with its single step: there is no state to call or
    // terminate.
    if (run.initialized) {
        job.Queries();
        job.DocumentBegin(1);
        job.AddProfile();
        job.SheetBegin();
        job.TextSide(Page(0));
        job.ColourSide();
        job.SheetEnd();
        job.DocumentEnd();
        job.DocumentBegin(2);
        job.RemoveProfile();
        job.SheetBegin();
        job.TextSide(Page(1));
        job.BlankSide();
        job.SheetEnd();
        job.DocumentEnd();
        job.JobEnd();
        job.Terminate();
    }
    // Disarmed before the counters and output are read, so nothing after the job can be made to
    // fail.
    MemSetFailAt(0);
    run.pluginBytesLeft = memory.BytesInUse();
    run.hostObjectsLeft = host.liveObjects();
    run.output = host.output();
    run.writeSizes = host.writeSizes();
    return run;
}

std::string Describe(const JobStep& step) {
    return step.name + " (document " + std::to_string(step.document) + ", side " +
           std::to_string(step.side) + ")";
}
