// PageWarnings: problems an input shows while it is read or printed that do not stop the job
// by themselves (a PDF page on which poppler reports errors: it may print blank or wrong).
// Each page is named once, in one line handed to the sink; the job's summary counts them. In
// strict mode the first one stops the job instead (HostError), so that nothing is printed.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

class PageWarnings {
  public:
    using Sink = std::function<void(const std::string& line)>;
    PageWarnings(bool strict, Sink sink) : strict_(strict), sink_(std::move(sink)) {}

    // A problem with page `page` (1-based; 0: the document as a whole) of `document`.
    void Report(const std::string& document, int32_t page, const std::string& what);
    // The pages (and documents) named so far.
    int32_t Count() const { return static_cast<int32_t>(named_.size()); }

  private:
    bool strict_;
    Sink sink_;
    std::set<std::pair<std::string, int32_t>> named_;
};
