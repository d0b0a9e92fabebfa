// PageSource: the pages of a job, handed to the job driver one at a time in print order, so
// that a source may produce its pages as they arrive (a raster stream) and hold only what the
// sheet being printed needs.
//
// Next answers the next page, or null after the last; the source owns it. A page stays valid
// until Next has been called twice more, so a duplex sheet's front outlives the reading of its
// back. When Repeatable, a page may be placed and rendered again from its top (sheet copies the
// printer does not make), and Restart goes back to the first page (collated copies); a source
// read only once (standard input) answers false, and the driver then refuses copies it would
// have to make itself.
#pragma once

#include "page.h"

#include <cstdint>
#include <vector>

class PageSource {
  public:
    virtual ~PageSource() = default;
    virtual PageContent* Next() = 0;
    virtual bool Repeatable() const { return true; }
    virtual void Restart() {}
    // The pages in all, or -1 when they are known only at the end.
    virtual int32_t Count() const { return -1; }
};

// A source over pages that are all at hand (documents loaded from files, the sample page).
class PageList final : public PageSource {
  public:
    explicit PageList(std::vector<PageContent*> pages) : pages_(std::move(pages)) {}
    PageContent* Next() override { return next_ < pages_.size() ? pages_[next_++] : nullptr; }
    void Restart() override { next_ = 0; }
    int32_t Count() const override { return static_cast<int32_t>(pages_.size()); }

  private:
    std::vector<PageContent*> pages_;
    size_t next_ = 0;
};
