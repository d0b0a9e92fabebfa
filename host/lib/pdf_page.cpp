#include "pdf_page.h"

#include "host_error.h"
#include "pdf_ink.h"
#include "placement.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>

namespace {

// Splash bitmap bytes of one rendered slice at 600 dpi, in proportion at other resolutions.
// poppler interprets the whole page again for every slice, so slices are as tall as this
// allows: an A4 page at 600 dpi takes one slice in black and white, six in gray, twelve in colour.
constexpr size_t kSliceBytesAt600 = size_t{12} << 20;

void QuietPoppler(const std::string&, void*) {}

// What poppler reported about one page: the first message and how many there were.
struct PopplerTally {
    std::string first;
    int32_t count = 0;
};

// Collects what poppler reports while one of its calls runs into `tally`. poppler has one
// process-wide report function, set around each call; its calls for a document never overlap
// (the band worker renders only while the calling thread waits or encodes). A page's content is
// interpreted more than once (the ink probe, each slice), so the tally keeps the count of the
// call that reported most: the errors of one reading of the page.
class PopplerErrors {
  public:
    explicit PopplerErrors(PopplerTally& tally) : tally_(tally) {
        poppler::set_debug_error_function(Keep, &pass_);
    }
    ~PopplerErrors() {
        poppler::set_debug_error_function(QuietPoppler, nullptr);
        if (pass_.count > tally_.count)
            tally_ = pass_;
    }
    PopplerErrors(const PopplerErrors&) = delete;
    PopplerErrors& operator=(const PopplerErrors&) = delete;

  private:
    static void Keep(const std::string& message, void* pass) {
        auto* kept = static_cast<PopplerTally*>(pass);
        if (kept->count++ == 0)
            kept->first = message;
    }

    PopplerTally& tally_;
    PopplerTally pass_;
};

// Hands a tally to `warnings` (when given and when poppler reported anything), once.
void ReportTally(PopplerTally& tally, PageWarnings* warnings, const std::string& document,
                 int32_t page) {
    if (tally.count == 0 || warnings == nullptr)
        return;
    warnings->Report(document, page,
                     "poppler reported " + std::to_string(tally.count) + " error" +
                         (tally.count == 1 ? "" : "s") + " (" + tally.first +
                         "); it may print wrong");
    tally.count = 0;
}

SplashColorMode ModeOf(RowFormat format) {
    switch (format) {
    case RowFormat::Bilevel:
    case RowFormat::BlackWhite:
        return splashModeMono1;
    case RowFormat::Gray8:
        return splashModeMono8;
    case RowFormat::Bgr24:
        break;
    }
    return splashModeBGR8;
}

RowFormat FormatOf(PageInk ink) {
    switch (ink) {
    case PageInk::BlackWhite:
        return RowFormat::BlackWhite;
    case PageInk::Gray:
        return RowFormat::Gray8;
    case PageInk::Colour:
        break;
    }
    return RowFormat::Bgr24;
}

// What a page rendering depends on besides the rows: the page, its resolution and width on the
// side, and its turn.
struct SliceKey {
    int index = -1;
    double resolution = 0;
    int32_t width = 0;
    bool rotate = false;
    bool operator==(const SliceKey&) const = default;
};

// The rendering half of a document: poppler's own document object and one output device per
// row format, made when the first page is rendered. The C++ wrapper stays loaded: it owns
// poppler's global settings and the error callback.
class PdfFile {
  public:
    PdfFile(std::string path, std::shared_ptr<poppler::document> wrapper)
        : path_(std::move(path)), wrapper_(std::move(wrapper)) {}

    PDFDoc& Doc() {
        if (!doc_) {
            doc_ = std::make_unique<PDFDoc>(std::make_unique<GooString>(path_));
            if (!doc_->isOk())
                throw HostError(path_ + ": poppler could not open the document again");
        }
        return *doc_;
    }

    // The device that renders in `mode`. Black and white pages are rendered on white paper;
    // gray and colour pages keep their coverage in an alpha plane, laid on white paper when the
    // rows are copied out (CompositeRow), which costs less than poppler's own pass over the
    // whole bitmap and gives the same bytes.
    SplashOutputDev& Device(SplashColorMode mode) {
        // One bitmap at a time: the others' pages are done with.
        for (size_t other = 0; other < devices_.size(); ++other) {
            if (other != static_cast<size_t>(mode) && devices_[other] && held_[other].rows > 0) {
                delete devices_[other]->takeBitmap();
                held_[other] = Held{};
            }
        }
        std::unique_ptr<SplashOutputDev>& device = devices_[static_cast<size_t>(mode)];
        if (!device) {
            SplashColor white = {255, 255, 255, 255};
            device = std::make_unique<SplashOutputDev>(mode, 4, false,
                                                       mode == splashModeMono1 ? white : nullptr);
            // No anti-aliasing: a laser printer's edges are sharp, gray edges would be screened.
            device->setFontAntialias(false);
            device->setFreeTypeHinting(false, false);
            device->setVectorAntialias(false);
            device->startDoc(&Doc());
        }
        return *device;
    }

    // Which rows of which page rendering a device's bitmap holds.
    struct Held {
        SliceKey key;
        int32_t top = 0;
        int32_t rows = 0;
        bool Covers(const SliceKey& wanted, int32_t ly) const {
            return key == wanted && ly >= top && ly < top + rows;
        }
    };
    Held& HeldBy(SplashColorMode mode) { return held_[static_cast<size_t>(mode)]; }

    // Pages probed once: a page printed again (copies) keeps its rendering.
    PageInk Ink(int index) {
        std::optional<PageInk>& ink = inks_[index];
        if (!ink)
            ink = ProbePageInk(Doc(), index + 1);
        return *ink;
    }

  private:
    std::string path_;
    std::shared_ptr<poppler::document> wrapper_;
    std::map<int, std::optional<PageInk>> inks_;
    std::array<Held, splashModeBGR8 + 1> held_;
    std::unique_ptr<PDFDoc> doc_;
    std::array<std::unique_ptr<SplashOutputDev>, splashModeBGR8 + 1> devices_;
};

// What a pixel of value `value` and coverage `alpha` becomes on white paper (poppler's own
// rounding of a / 255).
inline uint8_t OverWhite(uint8_t value, uint8_t alpha) {
    unsigned x = (255u - alpha) * 255u + unsigned{alpha} * value;
    return static_cast<uint8_t>((x + (x >> 8) + 0x80) >> 8);
}

// `dots` dots of `channels` bytes each, laid on white paper.
void CompositeRow(const uint8_t* data, const uint8_t* alpha, int32_t dots, int channels,
                  uint8_t* out) {
    for (int32_t x = 0; x < dots; ++x) {
        for (int c = 0; c < channels; ++c)
            out[x * channels + c] = OverWhite(data[x * channels + c], alpha[x]);
    }
}

// Copies `dots` bits of a row where a set bit is white into `out` from bit `offset` on, where a
// set bit is black; `out` is white (zero) there.
void CopyInvertedBits(const uint8_t* source, int32_t dots, uint8_t* out, int32_t offset) {
    int32_t whole = dots / 8;
    int shift = offset % 8;
    uint8_t* target = out + offset / 8;
    if (shift == 0) {
        for (int32_t i = 0; i < whole; ++i)
            target[i] = static_cast<uint8_t>(~source[i]);
    } else {
        // Each source byte straddles two target bytes.
        for (int32_t i = 0; i < whole; ++i) {
            auto bits = static_cast<unsigned>(static_cast<uint8_t>(~source[i]));
            target[i] = static_cast<uint8_t>(target[i] | (bits >> shift));
            target[i + 1] = static_cast<uint8_t>(bits << (8 - shift));
        }
    }
    for (int32_t x = whole * 8; x < dots; ++x) {
        int32_t bit = offset + x;
        if ((source[x / 8] & (0x80u >> (x % 8))) == 0)
            out[bit / 8] = static_cast<uint8_t>(out[bit / 8] | (0x80u >> (bit % 8)));
    }
}

class PdfPage final : public PageContent {
  public:
    PdfPage(std::shared_ptr<poppler::document> doc, std::shared_ptr<PdfFile> file, int index,
            const std::string& name, PageWarnings* warnings)
        : file_(std::move(file)), index_(index), name_(name), warnings_(warnings) {
        std::unique_ptr<poppler::page> page;
        {
            PopplerErrors errors(tally_);
            page.reset(doc->create_page(index));
        }
        ReportErrors();
        if (!page)
            throw HostError(name_ + ": cannot open PDF page " + std::to_string(index + 1));
        poppler::rectf box = page->page_rect(poppler::crop_box);
        bool turned = page->orientation() == poppler::page::landscape ||
                      page->orientation() == poppler::page::seascape;
        widthPt_ = turned ? box.height() : box.width();
        heightPt_ = turned ? box.width() : box.height();
        if (!(widthPt_ > 0 && heightPt_ > 0))
            throw HostError(name_ + ": PDF page " + std::to_string(index + 1) +
                            " has an empty page box");
    }

    bool IsBilevel() const override { return false; }
    bool IsLandscape() const override { return widthPt_ > heightPt_; }
    uint8_t ObjectKinds() const override { return kObjectText | kObjectGraphics | kObjectImage; }
    RowFormat Rows() const override { return format_; }

    void Place(const SideGeometry& side) override {
        side_ = side;
        box_ = FitContent(widthPt_, heightPt_, side.dpi / 72.0, false, side);
        {
            PopplerErrors errors(tally_);
            format_ = FormatOf(file_->Ink(index_));
        }
        key_ = SliceKey{index_, box_.scale * 72.0, box_.width, side.rotate};
    }

    // The next page of the document is most likely printed next, on a side like this one: when
    // it is black and white, it is rendered now (in one slice) while this side is encoded. When
    // it is placed otherwise, it renders again. Other pages wait: their first slice, with the
    // images scaled for it, would come on top of the memory this side still holds.
    void PrepareNext() override {
        if (next_ == nullptr || next_->IsLandscape() != IsLandscape())
            return;
        next_->Place(side_);
        if (next_->format_ == RowFormat::BlackWhite)
            next_->RenderSlice(0);
    }

    void SetNext(PdfPage* next) { next_ = next; }

    void RenderRows(int32_t y, int32_t rows, uint8_t* out, size_t stride) override {
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* row = out + static_cast<size_t>(r) * stride;
            int32_t ly = y + r - box_.top;
            bool inside = ly >= 0 && ly < box_.height;
            ClearRow(row);
            if (inside)
                CopyRow(ly, row);
        }
        ReportErrors();
    }

  private:
    // Names this page in a warning when poppler reported errors about it. It runs as the page's
    // rows are printed, not when it is placed or rendered ahead (PrepareNext, whose failures are
    // dropped), so that no report is lost.
    void ReportErrors() { ReportTally(tally_, warnings_, name_, index_ + 1); }

    int BytesPerDot() const { return format_ == RowFormat::Bgr24 ? 3 : 1; }

    void ClearRow(uint8_t* row) const {
        if (format_ == RowFormat::BlackWhite)
            std::memset(row, 0, (static_cast<size_t>(side_.width) + 7) / 8);
        else
            std::memset(row, 0xFF, static_cast<size_t>(side_.width) * BytesPerDot());
    }

    // Row `ly` of the page's box into the side row, rendering the slice that holds it first.
    void CopyRow(int32_t ly, uint8_t* row) {
        SplashColorMode mode = ModeOf(format_);
        if (!file_->HeldBy(mode).Covers(key_, ly))
            RenderSlice(ly);
        const SplashBitmap& bitmap = *file_->Device(mode).getBitmap();
        int32_t dots = std::min(bitmap.getWidth(), box_.width);
        int32_t sy = ly - file_->HeldBy(mode).top;
        if (sy >= bitmap.getHeight())
            return;
        const uint8_t* data =
            bitmap.getDataPtr() + static_cast<ptrdiff_t>(sy) * bitmap.getRowSize();
        if (format_ == RowFormat::BlackWhite) {
            CopyInvertedBits(data, dots, row, box_.left);
            return;
        }
        const uint8_t* alpha =
            bitmap.getAlphaPtr() + static_cast<ptrdiff_t>(sy) * bitmap.getWidth();
        CompositeRow(data, alpha, dots, BytesPerDot(),
                     row + static_cast<size_t>(box_.left) * BytesPerDot());
    }

    void RenderSlice(int32_t ly) {
        SplashColorMode mode = ModeOf(format_);
        // Bitmap bytes per dot: a bit, or the colour bytes and the alpha byte.
        double bytesPerDot = mode == splashModeMono1 ? 0.125 : BytesPerDot() + 1;
        auto budget =
            static_cast<int32_t>(std::max(1.0, static_cast<double>(kSliceBytesAt600) * side_.dpi /
                                                   600.0 / (bytesPerDot * box_.width)));
        int32_t rows = std::min(budget, box_.height - ly);
        double resolution = box_.scale * 72.0;
        PopplerErrors errors(tally_);
        // A landscape page turns a quarter counter-clockwise: poppler's 270 degrees.
        file_->Doc().displayPageSlice(&file_->Device(mode), index_ + 1, resolution, resolution,
                                      side_.rotate ? 270 : 0, false, true, false, 0, ly, box_.width,
                                      rows);
        const SplashBitmap* bitmap = file_->Device(mode).getBitmap();
        if (bitmap == nullptr || bitmap->getMode() != mode ||
            (mode != splashModeMono1 && bitmap->getAlphaPtr() == nullptr))
            throw HostError("poppler could not render a PDF page");
        file_->HeldBy(mode) = PdfFile::Held{key_, ly, rows};
    }

    std::shared_ptr<PdfFile> file_;
    int index_;
    std::string name_;
    PageWarnings* warnings_;
    PopplerTally tally_;
    double widthPt_ = 0;
    double heightPt_ = 0;
    PdfPage* next_ = nullptr;
    RowFormat format_ = RowFormat::Bgr24;
    SideGeometry side_;
    Placement box_;
    SliceKey key_;
};

} // namespace

Document LoadPdf(const std::string& path, const std::string& name, PageWarnings* warnings) {
    std::shared_ptr<poppler::document> doc;
    PopplerTally tally;
    {
        PopplerErrors errors(tally);
        doc.reset(poppler::document::load_from_file(path));
    }
    if (!doc)
        throw HostError(name + ": not a readable PDF document");
    ReportTally(tally, warnings, name, 0);
    if (doc->is_locked())
        throw HostError(name + ": the PDF document is encrypted");
    if (doc->pages() <= 0)
        throw HostError(name + ": the PDF document has no pages");
    auto file = std::make_shared<PdfFile>(path, doc);
    Document document;
    document.name = name;
    PdfPage* previous = nullptr;
    for (int i = 0; i < doc->pages(); ++i) {
        auto page = std::make_unique<PdfPage>(doc, file, i, name, warnings);
        if (previous != nullptr)
            previous->SetNext(page.get());
        previous = page.get();
        document.pages.push_back(std::move(page));
    }
    return document;
}
