/*
 * Hands raster lines from a pushing thread to the driver thread that pulls bands, under one mutex
 * and condition variable whose every change wakes all waiters. PushLine fills a 256-line ring, and
 * CopyRows converts ring lines into the driver's rows, advancing linesTaken_ so that pushing can
 * go on. Next hands out Page objects that stay unresolved until the stream reaches their number. A
 * page's last band calls FinishPage, which lets the next BeginPage proceed.
 */
#include "streamed_pages.h"

#include <algorithm>
#include <cstring>

// A page handed to the driver. Its blank flag and format stay unset until Resolve runs, and Query
// blocks until then.
class StreamedPages::Page final : public PageContent {
  public:
    Page(StreamedPages& owner, int32_t number) : owner_(owner), number_(number) {}

    int32_t number() const { return number_; }
    const SideGeometry& side() const { return side_; }
    const RasterFormat& format() const { return format_; }
    bool blank() const { return blank_; }

    // Called with the owner's lock held, once the stream has reached this page or ended.
    void Resolve() {
        if (resolved_)
            return;
        resolved_ = true;
        // A page the stream never began, because it ended or stopped first, becomes blank and
        // keeps a default format.
        blank_ = !owner_.Present(number_);
        if (!blank_)
            format_ = owner_.format_;
    }

    // A blank page counts as bilevel, so it is rendered as one-bit white rows.
    bool IsBilevel() const override { return Query().bitsPerPixel == 1 || blank_; }
    bool IsLandscape() const override { return false; }
    uint8_t ObjectKinds() const override { return kObjectImage; }
    void Place(const SideGeometry& side) override { side_ = side; }
    void RenderRows(int32_t y, int32_t rows, uint8_t* out, size_t stride) override {
        owner_.CopyRows(*this, y, rows, out, stride);
    }

  private:
    const RasterFormat& Query() const {
        std::unique_lock lock(owner_.mutex_);
        owner_.WaitResolved(number_, lock);
        return format_;
    }

    StreamedPages& owner_;
    int32_t number_;
    bool resolved_ = false;
    bool blank_ = false;
    RasterFormat format_;
    SideGeometry side_;
};

namespace {

// One line of the stream as the driver's row: packed bits as they are (cut to the side's
// width), gray and red-green-blue as blue-green-red. Dots past the line are white.
void ConvertLine(const RasterFormat& format, const uint8_t* line, int32_t sideWidth, uint8_t* out) {
    int32_t width = std::min(format.width, sideWidth);
    if (format.bitsPerPixel == 1) {
        size_t bytes = (static_cast<size_t>(sideWidth) + 7) / 8;
        std::memset(out, 0, bytes);
        size_t full = static_cast<size_t>(width) / 8;
        std::memcpy(out, line, full);
        if (int32_t rest = width % 8; rest != 0)
            out[full] = static_cast<uint8_t>(line[full] & (0xFF00 >> rest));
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        uint8_t* dot = out + 3 * static_cast<size_t>(x);
        if (format.bitsPerPixel == 8) {
            dot[0] = dot[1] = dot[2] = line[x];
        } else {
            const uint8_t* rgb = line + 3 * static_cast<size_t>(x);
            dot[0] = rgb[2];
            dot[1] = rgb[1];
            dot[2] = rgb[0];
        }
    }
    std::memset(out + 3 * static_cast<size_t>(width), 0xFF,
                3 * static_cast<size_t>(sideWidth - width));
}

void WhiteRow(bool bilevel, int32_t sideWidth, uint8_t* out) {
    if (bilevel)
        std::memset(out, 0, (static_cast<size_t>(sideWidth) + 7) / 8);
    else
        std::memset(out, 0xFF, 3 * static_cast<size_t>(sideWidth));
}

} // namespace

StreamedPages::StreamedPages() = default;
StreamedPages::~StreamedPages() = default;

void StreamedPages::BeginPage(const RasterFormat& format) {
    std::unique_lock lock(mutex_);
    // The ring is the previous page's until the driver is done with it.
    changed_.wait(lock, [&] { return stopped_ || pagesFinished_ >= pushedPages_; });
    format_ = format;
    // The ring holds 256 lines of this page's width and is cleared for each page.
    ring_.assign(format.bytesPerLine * kRingRows, 0);
    linesPushed_ = 0;
    linesTaken_ = 0;
    pageEnded_ = false;
    ++pushedPages_;
    changed_.notify_all();
}

bool StreamedPages::PushLine(const uint8_t* line) {
    std::unique_lock lock(mutex_);
    auto unwanted = [&] {
        return stopped_ || pagesFinished_ >= pushedPages_ || linesPushed_ >= format_.height;
    };
    changed_.wait(lock, [&] { return unwanted() || linesPushed_ - linesTaken_ < kRingRows; });
    // A line for a page the driver is done with, or past the page's height, is dropped. Only a
    // stop makes PushLine answer false.
    if (unwanted())
        return !stopped_;
    size_t slot = static_cast<size_t>(linesPushed_ % kRingRows);
    std::memcpy(ring_.data() + slot * format_.bytesPerLine, line, format_.bytesPerLine);
    ++linesPushed_;
    changed_.notify_all();
    return true;
}

void StreamedPages::EndPage() {
    std::lock_guard lock(mutex_);
    pageEnded_ = true;
    changed_.notify_all();
}

void StreamedPages::EndJob() {
    std::lock_guard lock(mutex_);
    pageEnded_ = true;
    jobEnded_ = true;
    changed_.notify_all();
}

void StreamedPages::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

bool StreamedPages::Resolved(int32_t number) const {
    return pushedPages_ >= number || jobEnded_ || stopped_;
}

bool StreamedPages::Present(int32_t number) const {
    return pushedPages_ >= number;
}

void StreamedPages::WaitResolved(int32_t number, std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [&] { return Resolved(number); });
    // Each kept Page with this number is resolved under the lock, so later queries read a fixed
    // format.
    for (auto& page : pages_) {
        if (page->number() == number)
            page->Resolve();
    }
}

PageContent* StreamedPages::Next() {
    std::unique_lock lock(mutex_);
    int32_t number = pagesHanded_ + 1;
    // While an earlier page is still to be printed, the stream cannot reach this one yet.
    bool reachable = pagesFinished_ >= number - 1;
    if (reachable) {
        changed_.wait(lock, [&] { return Resolved(number); });
        // The stream ended or stopped before this page began, so nullptr tells the driver there
        // are no more pages.
        if (!Present(number))
            return nullptr;
    }
    pagesHanded_ = number;
    pages_.push_back(std::make_unique<Page>(*this, number));
    // Only the last three Page objects are kept, and older ones are destroyed.
    while (pages_.size() > 3)
        pages_.pop_front();
    if (reachable)
        pages_.back()->Resolve();
    return pages_.back().get();
}

void StreamedPages::FinishPage(int32_t number) {
    pagesFinished_ = std::max(pagesFinished_, number);
    changed_.notify_all();
}

void StreamedPages::CopyRows(const Page& constPage, int32_t y, int32_t rows, uint8_t* out,
                             size_t stride) {
    std::unique_lock lock(mutex_);
    WaitResolved(constPage.number(), lock);
    const Page& page = constPage;
    const SideGeometry& side = page.side();
    bool bilevel = page.blank() || page.format().bitsPerPixel == 1;
    for (int32_t r = 0; r < rows; ++r) {
        int32_t line = y + r;
        uint8_t* row = out + static_cast<size_t>(r) * stride;
        if (page.blank() || line >= page.format().height) {
            WhiteRow(bilevel, side.width, row);
            continue;
        }
        // Waits for this line. If the page ends or the driver stops first, the row is printed
        // white.
        changed_.wait(lock, [&] { return stopped_ || pageEnded_ || linesPushed_ > line; });
        if (linesPushed_ > line) {
            size_t slot = static_cast<size_t>(line % kRingRows);
            ConvertLine(page.format(), ring_.data() + slot * page.format().bytesPerLine, side.width,
                        row);
        } else {
            WhiteRow(bilevel, side.width, row);
        }
    }
    if (!page.blank()) {
        // Advancing linesTaken_ frees ring slots for PushLine. A blank page has no pushed lines,
        // so nothing is freed for it.
        linesTaken_ = std::max(linesTaken_, y + rows);
        changed_.notify_all();
    }
    // The band that reaches the side's height finishes the page, which lets BeginPage start the
    // next one.
    if (y + rows >= side.height)
        FinishPage(page.number());
}
