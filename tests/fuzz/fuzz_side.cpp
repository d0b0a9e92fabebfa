// A whole side through the plug-in's entries with the reference host's services (jbig-kit
// encoder, halftone screening, colour engine). The input chooses the side's size, whether
// every side is also dumped as TIFF and how, and then band after band: its height, its stride,
// its pixels, a plane without data, a colour band that goes through the gray conversion and
// the host's screen, or a band in a wrong format. Within the host contract (bands from the top
// down, as wide as the side, strides that hold a row, no more rows than the side has) the
// printer stream must decode to exactly the rows the bands carried, white elsewhere, DOTCOUNT
// must count their dots, and Terminate must leave no plug-in memory behind.
#include "core/host_copy.h"
#include "core/plugin.h"
#include "fuzz_support.h"
#include "host_halftone.h"
#include "output_sink.h"
#include "service_table.h"
#include "support/mem.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <tiffio.h>

extern "C" {
#include <jbig.h>
}

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMaxWidth = 2048;
constexpr int32_t kMaxHeight = 512;
constexpr int32_t kMaxBandRows = 128;
constexpr int32_t kDpi = 600;
constexpr int32_t kWrongFormat = -10;
constexpr int32_t kPlaneMissing = -4; // the TIFF writer meets a plane without memory

void* g_screeningSet = nullptr;

int32_t LayoutFromBand(void* set, void* hostContext, const OxaBandDesc* band,
                       OxaBandLayout* layout) {
    g_screeningSet = set;
    return HostHalftoneLayoutFromBand(set, hostContext, band, layout);
}

void Check(bool condition) {
    if (!condition)
        std::abort();
}

struct Host {
    Host() {
        HostServicesInit(&services);
        FuzzInstallLogSink();
        services.logSink = g_HostServices.logSink;
        services.htLayoutFromBand = LayoutFromBand;
        // libtiff reports to stderr unless the host process says otherwise; here its lines
        // (the legacy Deflate identifier at every such file) would only flood the log.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        char folder[] = "/tmp/oxa-fuzz-side-XXXXXX";
        Check(mkdtemp(folder) != nullptr);
        setenv("OXA_OUTPUT_DIR", (std::string(folder) + "/").c_str(), 1);
        // The plug-in's blocks are counted, so that a run can check it left none.
        MemHeapActivate();
        MemSetSelector(0);
        Check(MemSetThreadPool(MemHeapPool()));
    }
    OxaHostServices services{};
};

// The page as the printer must print it: 1-bit rows packed from the most significant bit.
struct Page {
    Page(int32_t width, int32_t height)
        : width(width), height(height), rowBytes((width + 7) / 8),
          bits(size_t(rowBytes) * size_t(height)) {}

    // Takes a row the encoder was given; the pad bits beyond the width are not the page's.
    void Take(const uint8_t* row) {
        uint8_t* target = &bits[size_t(fed) * size_t(rowBytes)];
        if (row != nullptr)
            std::memcpy(target, row, size_t(rowBytes));
        if (width % 8 != 0)
            target[rowBytes - 1] &= uint8_t(0xFF << (8 - width % 8));
        for (int32_t i = 0; i < rowBytes; ++i)
            dots += uint32_t(__builtin_popcount(target[i]));
        ++fed;
    }

    int32_t width;
    int32_t height;
    int32_t rowBytes;
    std::vector<uint8_t> bits;
    int32_t fed = 0; // rows the encoder was given
    uint32_t dots = 0;
};

OxaBandDesc Band(uint32_t format, int32_t top, int32_t width, int32_t rows, uint8_t bitsPerPixel,
                 int32_t stride, uint8_t* pixels, bool present) {
    OxaBandDesc band{};
    band.uFormat = format;
    band.iY = top;
    band.iWidth = width;
    band.iHeight = rows;
    OxaBandPlane& plane = band.planes[0];
    plane.ucBitsPerPixel = bitsPerPixel;
    plane.uPresent = present ? 1 : 0;
    plane.iWidth = width;
    plane.iRows = rows;
    plane.iStride = stride;
    plane.pData = pixels;
    return band;
}

// The bytes of `count` rows `stride` apart, the last one only as long as a row.
size_t RowsSize(int32_t count, int32_t stride, int32_t rowBytes) {
    return count > 0 ? size_t(count - 1) * size_t(stride) + size_t(rowBytes) : 0;
}

class Side {
  public:
    Side(const Host& host, FuzzedDataProvider& in) : in_(in) {
        int32_t width = in.ConsumeIntegralInRange<int32_t>(1, kMaxWidth);
        int32_t height = in.ConsumeIntegralInRange<int32_t>(1, kMaxHeight);
        page_ = new Page(width, height);
        tiff_ = in.ConsumeBool();
        std::string data = "modelName=fuzz";
        data += '\0';
        data += tiff_ ? "saveTiffs=1" : "saveTiffs=0";
        data += '\0';
        data += "compression=" + std::to_string(in.ConsumeIntegralInRange(0, 5));
        data += '\0';
        data += "encoding=" + std::to_string(in.ConsumeIntegralInRange(0, 1));
        data += '\0';
        privateData_ = data;
        Check(OxaPlugin.vtbl->Initialize(&OxaPlugin, nullptr, &host.services, &sink_, &ops_,
                                         &state_) == 0);
    }
    ~Side() { delete page_; }
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;

    void Print() {
        OxaDocInfo doc{};
        doc.pPrivate = reinterpret_cast<const uint8_t*>(privateData_.data());
        doc.cbPrivate = uint32_t(privateData_.size());
        Check(Op<OxaOpDocBeginEx>(OXA_OP_DOC_BEGIN_EX, &doc) == 0);
        OxaSheetInfo sheet{};
        sheet.iDpiX = kDpi;
        sheet.iDpiY = kDpi;
        // Paper that holds the side: the TIFF dump takes its image size from the sheet.
        sheet.iPaperWidth = (page_->width * 1000 + kDpi - 1) / kDpi;
        sheet.iPaperLength = (page_->height * 1000 + kDpi - 1) / kDpi;
        Check(Op<OxaOpSheetBegin>(OXA_OP_SHEET_BEGIN, &sheet) == 0);
        OxaSideInfo side{};
        side.rect = {0, 0, page_->width, page_->height};
        Check(Op<OxaOpSideBeginEx>(OXA_OP_SIDE_BEGIN_EX, &side) == 0);
        while (in_.remaining_bytes() > 0 && page_->fed < page_->height) {
            int32_t rows = in_.ConsumeIntegralInRange<int32_t>(
                0, std::min(kMaxBandRows, page_->height - page_->fed));
            switch (in_.ConsumeIntegralInRange(0, 3)) {
            case 2:
                ColourBand(rows);
                break;
            case 3:
                WrongBand(rows);
                break;
            default:
                BilevelBand(rows);
                break;
            }
        }
        Check(Op<OxaOpPlain>(OXA_OP_SIDE_END) == 0);
        Check(Op<OxaOpPlain>(OXA_OP_SHEET_END) == 0);
        Check(Op<OxaOpPlain>(OXA_OP_DOC_END) == 0);
        Check(Op<OxaOpPlain>(OXA_OP_JOB_END) == 0);
        Check(OxaPlugin.vtbl->Terminate(&OxaPlugin, state_) == 0);
        state_ = nullptr;
    }

    const std::vector<uint8_t>& output() const { return sink_.memory(); }
    const Page& page() const { return *page_; }

  private:
    template <typename Fn, typename... Args> int32_t Op(unsigned slot, Args... args) {
        return reinterpret_cast<Fn>(ops_.slots[slot])(state_, args...);
    }

    void Send(const OxaBandDesc& band, bool dataMissing) {
        int32_t result = Op<OxaOpBand>(OXA_OP_BAND, &band);
        Check(result == 0 || (tiff_ && dataMissing && result == kPlaneMissing));
    }

    // Pixels from the input, the host's filler after each row, pad bits as they come.
    void BilevelBand(int32_t rows) {
        int32_t stride = page_->rowBytes + in_.ConsumeIntegralInRange<int32_t>(0, 8);
        bool present = in_.ConsumeIntegralInRange(0, 7) != 0;
        bool memory = present || in_.ConsumeBool();
        std::vector<uint8_t> pixels =
            in_.ConsumeBytes<uint8_t>(RowsSize(rows, stride, page_->rowBytes));
        pixels.resize(RowsSize(rows, stride, page_->rowBytes));
        OxaBandDesc band = Band(OCM_FORMAT_GRAY1, page_->fed, page_->width, rows, 1, stride,
                                memory && rows > 0 ? pixels.data() : nullptr, present);
        Send(band, band.planes[0].pData == nullptr);
        for (int32_t r = 0; r < rows; ++r)
            page_->Take(present ? &pixels[size_t(r) * size_t(stride)] : nullptr);
    }

    // Blue-green-red (or four-byte) pixels through OxaGrayApplyImage, the screening layout and
    // the host's screen with the document's set, then as a 1-bit band.
    void ColourBand(int32_t rows) {
        if (rows == 0)
            return;
        bool bgr = in_.ConsumeBool();
        int32_t step = bgr ? 3 : 4;
        int32_t width = page_->width;
        int32_t stride = width * step + in_.ConsumeIntegralInRange<int32_t>(0, 4);
        std::vector<uint8_t> source =
            in_.ConsumeBytes<uint8_t>(RowsSize(rows, stride, width * step));
        source.resize(RowsSize(rows, stride, width * step));
        std::vector<uint8_t> ink(size_t(width) * size_t(rows));
        OxaBandDesc colour = Band(bgr ? OCM_FORMAT_COLOR_BGR24 : OCM_FORMAT_COLOR_RGB24, page_->fed,
                                  width, rows, uint8_t(step * 8), stride, source.data(), true);
        OxaBandDesc gray =
            Band(OCM_FORMAT_GRAY8_HI, page_->fed, width, rows, 8, width, ink.data(), true);
        Check(Op<OxaOpGrayApplyImage>(OXA_OP_GRAY_APPLY_IMAGE, uint32_t{2}, &colour, &gray) == 0);
        OxaBandDesc screened =
            Band(OCM_FORMAT_GRAY1, page_->fed, width, rows, 1, 0, nullptr, false);
        OxaBandLayout layout{};
        Check(Op<OxaOpScreenBand>(OXA_OP_SCREEN_BAND, &screened, &layout) == 0);
        int32_t bitsStride = layout.planes[0].iStride;
        Check(bitsStride >= page_->rowBytes);
        std::vector<uint8_t> bits(size_t(bitsStride) * size_t(rows));
        Check(HostHalftoneScreen(g_screeningSet, layout.iX, layout.iY, ink.data(), width, width,
                                 rows, bits.data(), bitsStride) == 0);
        OxaBandDesc band =
            Band(OCM_FORMAT_GRAY1, page_->fed, width, rows, 1, bitsStride, bits.data(), true);
        Send(band, false);
        for (int32_t r = 0; r < rows; ++r)
            page_->Take(&bits[size_t(r) * size_t(bitsStride)]);
    }

    // A band whose format is not the document's: refused, nothing of it is printed.
    void WrongBand(int32_t rows) {
        uint32_t format = in_.ConsumeIntegral<uint32_t>();
        if (format == OCM_FORMAT_GRAY1)
            format = OCM_FORMAT_GRAY8_HI;
        std::vector<uint8_t> pixels(RowsSize(rows, page_->rowBytes, page_->rowBytes));
        OxaBandDesc band =
            Band(format, page_->fed, page_->width, rows, 1, page_->rowBytes, pixels.data(), true);
        Check(Op<OxaOpBand>(OXA_OP_BAND, &band) == kWrongFormat);
    }

    FuzzedDataProvider& in_;
    Page* page_;
    bool tiff_;
    std::string privateData_;
    HostOutputSink sink_;
    OxaHostOps ops_{};
    OxaState* state_ = nullptr;
};

struct Printed {
    std::vector<uint8_t> image; // the IMAGELEN chunks, joined
    bool sawDotCount = false;
    int64_t dotCount = 0;
};

// Reads the printer stream line by line; each IMAGELEN line is followed by its chunk.
Printed ReadStream(const std::vector<uint8_t>& stream) {
    static const std::string kImageLen = "@PJL SET IMAGELEN=";
    static const std::string kDotCount = "@PJL SET DOTCOUNT=";
    std::string text(stream.begin(), stream.end());
    Printed printed;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        Check(end != std::string::npos);
        std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line.rfind(kImageLen, 0) == 0) {
            size_t length = std::stoul(line.substr(kImageLen.size()));
            Check(length <= text.size() - at);
            printed.image.insert(printed.image.end(), stream.begin() + long(at),
                                 stream.begin() + long(at + length));
            at += length;
        } else if (line.rfind(kDotCount, 0) == 0) {
            printed.sawDotCount = true;
            printed.dotCount = std::stoll(line.substr(kDotCount.size()));
        }
    }
    return printed;
}

void CheckImage(const Page& page, const std::vector<uint8_t>& image) {
    // A side whose encoder never got a row has no image data.
    if (page.fed == 0) {
        Check(image.empty());
        return;
    }
    jbg_dec_state decoder;
    jbg_dec_init(&decoder);
    jbg_dec_maxsize(&decoder, kMaxWidth, kMaxHeight);
    size_t used = 0;
    int rc = jbg_dec_in(&decoder, const_cast<uint8_t*>(image.data()), image.size(), &used);
    Check(rc == JBG_EOK && used == image.size());
    Check(jbg_dec_getwidth(&decoder) == unsigned(page.width) &&
          jbg_dec_getheight(&decoder) == unsigned(page.height));
    const uint8_t* bits = jbg_dec_getimage(&decoder, 0);
    Check(jbg_dec_getsize(&decoder) == page.bits.size());
    Check(std::memcmp(bits, page.bits.data(), page.bits.size()) == 0);
    jbg_dec_free(&decoder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Host host;
    FuzzedDataProvider in(data, size);
    Side side(host, in);
    side.Print();
    Check(MemGetStats(MemHeapPool()).inUse == 0);
    Printed printed = ReadStream(side.output());
    Check(printed.sawDotCount && printed.dotCount == int32_t(side.page().dots));
    CheckImage(side.page(), printed.image);
    return 0;
}
