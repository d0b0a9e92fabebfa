#include "pdf_page.h"

#include "host_error.h"
#include "placement.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cstring>

namespace {

// Rows rendered in one call: poppler walks the whole page for every call, so strips are
// large, but bounded so that a 1200-dpi page never needs its full bitmap at once.
constexpr size_t kStripBytes = size_t{48} << 20;

void QuietPoppler(const std::string&, void*) {}

// What poppler reports while one of its calls runs. poppler has one process-wide report
// function, set around each call; the first message is kept, the rest counted.
class PopplerErrors {
  public:
    PopplerErrors() { poppler::set_debug_error_function(Keep, this); }
    ~PopplerErrors() { poppler::set_debug_error_function(QuietPoppler, nullptr); }
    PopplerErrors(const PopplerErrors&) = delete;
    PopplerErrors& operator=(const PopplerErrors&) = delete;

    // Hands a summary to `warnings` when poppler reported anything.
    void ReportTo(PageWarnings* warnings, const std::string& document, int32_t page) const {
        if (count_ == 0 || warnings == nullptr)
            return;
        warnings->Report(document, page,
                         "poppler reported " + std::to_string(count_) + " error" +
                             (count_ == 1 ? "" : "s") + " (" + first_ + "); it may print wrong");
    }

  private:
    static void Keep(const std::string& message, void* self) {
        auto* errors = static_cast<PopplerErrors*>(self);
        if (errors->count_++ == 0)
            errors->first_ = message;
    }

    std::string first_;
    int32_t count_ = 0;
};

class PdfPage final : public PageContent {
  public:
    PdfPage(std::shared_ptr<poppler::document> doc, int index, const std::string& name,
            PageWarnings* warnings)
        : doc_(std::move(doc)), name_(name), number_(index + 1), warnings_(warnings) {
        PopplerErrors errors;
        page_.reset(doc_->create_page(index));
        errors.ReportTo(warnings_, name_, number_);
        if (!page_)
            throw HostError(name_ + ": cannot open PDF page " + std::to_string(number_));
        poppler::rectf box = page_->page_rect(poppler::crop_box);
        bool turned = page_->orientation() == poppler::page::landscape ||
                      page_->orientation() == poppler::page::seascape;
        widthPt_ = turned ? box.height() : box.width();
        heightPt_ = turned ? box.width() : box.height();
        if (!(widthPt_ > 0 && heightPt_ > 0))
            throw HostError(name_ + ": PDF page " + std::to_string(number_) +
                            " has an empty page box");
    }

    bool IsBilevel() const override { return false; }
    bool IsLandscape() const override { return widthPt_ > heightPt_; }
    uint8_t ObjectKinds() const override { return kObjectText | kObjectGraphics | kObjectImage; }

    void Place(const SideGeometry& side) override {
        side_ = side;
        box_ = FitContent(widthPt_, heightPt_, side.dpi / 72.0, false, side);
        strip_ = poppler::image();
        stripTop_ = 0;
        stripRows_ = 0;
    }

    void RenderRows(int32_t y, int32_t rows, uint8_t* out, size_t stride) override {
        size_t rowBytes = static_cast<size_t>(side_.width) * 3;
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* row = out + static_cast<size_t>(r) * stride;
            std::memset(row, 0xFF, rowBytes);
            int32_t ly = y + r - box_.top;
            if (ly < 0 || ly >= box_.height)
                continue;
            const uint8_t* src = StripRow(ly);
            if (src != nullptr)
                std::memcpy(row + static_cast<size_t>(box_.left) * 3, src,
                            static_cast<size_t>(std::min(strip_.width(), box_.width)) * 3);
        }
        // The side's last band: the strip is not needed again until the page is placed anew.
        if (y + rows >= side_.height)
            strip_ = poppler::image();
    }

  private:
    // Row `ly` of the page's box, rendering the strip that holds it when needed.
    const uint8_t* StripRow(int32_t ly) {
        if (ly < stripTop_ || ly >= stripTop_ + stripRows_)
            RenderStrip(ly);
        if (ly - stripTop_ >= strip_.height())
            return nullptr;
        return reinterpret_cast<const uint8_t*>(strip_.const_data()) +
               static_cast<size_t>(ly - stripTop_) * static_cast<size_t>(strip_.bytes_per_row());
    }

    void RenderStrip(int32_t ly) {
        size_t rowBytes = static_cast<size_t>(box_.width) * 3;
        auto rows = static_cast<int32_t>(std::max<size_t>(1, kStripBytes / rowBytes));
        rows = std::min(rows, box_.height - ly);
        poppler::page_renderer renderer;
        renderer.set_render_hints(0);
        renderer.set_image_format(poppler::image::format_bgr24);
        double resolution = box_.scale * 72.0;
        PopplerErrors errors;
        // A landscape page turns a quarter counter-clockwise: poppler's 270 degrees.
        strip_ = renderer.render_page(page_.get(), resolution, resolution, 0, ly, box_.width, rows,
                                      side_.rotate ? poppler::rotate_270 : poppler::rotate_0);
        errors.ReportTo(warnings_, name_, number_);
        if (!strip_.is_valid() || strip_.format() != poppler::image::format_bgr24)
            throw HostError("poppler could not render a PDF page");
        stripTop_ = ly;
        stripRows_ = rows;
    }

    std::shared_ptr<poppler::document> doc_;
    std::string name_;
    int32_t number_;
    PageWarnings* warnings_;
    std::unique_ptr<poppler::page> page_;
    double widthPt_ = 0;
    double heightPt_ = 0;
    SideGeometry side_;
    Placement box_;
    poppler::image strip_;
    int32_t stripTop_ = 0;
    int32_t stripRows_ = 0;
};

} // namespace

Document LoadPdf(const std::string& path, const std::string& name, PageWarnings* warnings) {
    std::shared_ptr<poppler::document> doc;
    {
        PopplerErrors errors;
        doc.reset(poppler::document::load_from_file(path));
        if (!doc)
            throw HostError(name + ": not a readable PDF document");
        errors.ReportTo(warnings, name, 0);
    }
    if (doc->is_locked())
        throw HostError(name + ": the PDF document is encrypted");
    if (doc->pages() <= 0)
        throw HostError(name + ": the PDF document has no pages");
    Document document;
    document.name = name;
    for (int i = 0; i < doc->pages(); ++i)
        document.pages.push_back(std::make_unique<PdfPage>(doc, i, name, warnings));
    return document;
}
