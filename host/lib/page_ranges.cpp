/*
 * Parses a page list such as "1-3,7,9-" into 1-based ranges and turns them into the 0-based
 * indices of a document's pages. ParsePageRanges splits at commas and hands each item to
 * ParseRange, which reads numbers with PageNumber; an open end is stored as INT32_MAX. SelectPages
 * marks the chosen pages, so overlaps and repeats give each page once and in order, and words any
 * part of a range beyond the last page.
 */
#include "page_ranges.h"

#include <algorithm>
#include <charconv>

namespace {

// A page number at the start of `text`: digits only, 1 or more.
std::optional<int32_t> PageNumber(std::string_view& text) {
    int32_t value = 0;
    // from_chars also reads a leading minus and fails past INT32_MAX; both, like zero, are
    // refused, and the digits read are removed from `text`.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data() || value < 1)
        return std::nullopt;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return value;
}

// "3" gives 3-3 and "5-" gives 5 to INT32_MAX; "4-2", "2x" and "2-4x" are refused.
std::optional<PageRange> ParseRange(std::string_view text) {
    PageRange range;
    std::optional<int32_t> first = PageNumber(text);
    if (!first)
        return std::nullopt;
    range.first = range.last = *first;
    if (text.empty())
        return range;
    if (text.front() != '-')
        return std::nullopt;
    text.remove_prefix(1);
    range.last = INT32_MAX;
    if (text.empty())
        return range;
    std::optional<int32_t> last = PageNumber(text);
    if (!last || !text.empty() || *last < range.first)
        return std::nullopt;
    range.last = *last;
    return range;
}

std::string Describe(int64_t first, int64_t last) {
    return first == last ? std::to_string(first)
                         : std::to_string(first) + "-" +
                               (last == INT32_MAX ? std::string() : std::to_string(last));
}

} // namespace

std::optional<std::vector<PageRange>> ParsePageRanges(const std::string& text, std::string* error) {
    std::vector<PageRange> ranges;
    // Using <= makes a trailing comma yield an empty last item, which is refused, as is empty
    // text.
    for (size_t start = 0; start <= text.size();) {
        size_t comma = std::min(text.find(',', start), text.size());
        std::string item = text.substr(start, comma - start);
        std::optional<PageRange> range = ParseRange(item);
        if (!range) {
            if (error != nullptr)
                *error = "'" + item + "' is not a page or a range of pages (such as 1-3,7 or 5-)";
            return std::nullopt;
        }
        ranges.push_back(*range);
        start = comma + 1;
    }
    return ranges;
}

PageSelection SelectPages(const std::vector<PageRange>& ranges, size_t total) {
    PageSelection selection;
    std::vector<bool> chosen(total, false);
    for (const PageRange& range : ranges) {
        // The range is clipped to the document, so 8- on a 10-page document marks pages 8 to 10.
        for (int64_t page = range.first; page <= std::min<int64_t>(range.last, total); ++page)
            chosen[static_cast<size_t>(page - 1)] = true;
        // "5-" means up to the end, so it asks for pages beyond only when it starts there.
        int64_t beyond = std::max<int64_t>(range.first, static_cast<int64_t>(total) + 1);
        // With 10 pages, 12-15 reports "12-15", 8-12 reports "11-12", 11- reports "11-", and 5-
        // reports nothing.
        bool asksBeyond = range.last == INT32_MAX ? range.first == beyond : beyond <= range.last;
        if (asksBeyond) {
            if (!selection.pastEnd.empty())
                selection.pastEnd += ',';
            selection.pastEnd += Describe(beyond, range.last);
        }
    }
    // Reading the flags in order gives ascending indices with each page once.
    for (size_t i = 0; i < total; ++i) {
        if (chosen[i])
            selection.indices.push_back(i);
    }
    return selection;
}
