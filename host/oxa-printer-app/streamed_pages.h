// StreamedPages: the pages of a raster stream that the printing system pushes a line at a time
// (page start, lines, page end, job end), offered to the job driver, which pulls them band by
// band on another thread. The two meet in a ring of two bands of lines: the pushing side waits
// while the ring is full and the pulling side waits for the lines of the band it renders, so a
// job holds no more than those two bands of any page.
//
// The source is read once (Repeatable is false). A page the driver asks for before its
// predecessor is printed (a duplex back) is answered at once and learns its content when the
// stream reaches it; when the stream ends first, it prints as a blank side. Lines past the
// side's size are dropped and missing lines are white.
#pragma once

#include "page_source.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// One page of the stream: its size in dots and its lines' layout.
struct RasterFormat {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 8; // 1 (1 = black), 8 (gray, 0 = black) or 24 (red, green, blue)
    size_t bytesPerLine = 0;
};

class StreamedPages final : public PageSource {
  public:
    static constexpr int32_t kRingRows = 256;

    StreamedPages();
    ~StreamedPages() override;

    // The pushing side. PushLine answers false once the pulling side has stopped.
    void BeginPage(const RasterFormat& format);
    bool PushLine(const uint8_t* line);
    void EndPage();
    void EndJob();

    // The pulling side: Stop releases a pushing side that waits, for good (the driver ended).
    PageContent* Next() override;
    bool Repeatable() const override { return false; }
    void Stop();

  private:
    class Page;
    friend class Page;

    // The state of page `number` (1-based) for the pulling side.
    bool Resolved(int32_t number) const;
    bool Present(int32_t number) const;
    void WaitResolved(int32_t number, std::unique_lock<std::mutex>& lock);
    void CopyRows(const Page& page, int32_t y, int32_t rows, uint8_t* out, size_t stride);
    void FinishPage(int32_t number);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Pushing side.
    int32_t pushedPages_ = 0; // pages begun
    bool pageEnded_ = false;  // the last page begun is complete
    bool jobEnded_ = false;
    RasterFormat format_;
    int32_t linesPushed_ = 0;
    std::vector<uint8_t> ring_;
    // Pulling side.
    int32_t pagesHanded_ = 0;   // pages answered by Next
    int32_t pagesFinished_ = 0; // pages whose lines the driver needs no more
    int32_t linesTaken_ = 0;    // of the current page
    bool stopped_ = false;
    std::deque<std::unique_ptr<Page>> pages_; // the last three handed out
};
