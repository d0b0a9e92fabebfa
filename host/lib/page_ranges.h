// Page ranges as printing tools take them: "1-3,7" selects pages 1, 2, 3 and 7 of a job, "5-"
// page 5 to the end. Pages are numbered from 1 through all of the job's documents in turn and
// print in that order, each once, whatever the order of the ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PageRange {
    int32_t first = 1;
    int32_t last = INT32_MAX; // INT32_MAX: to the end
};

// Nullopt with the reason in `error` when `text` is not a list of ranges.
std::optional<std::vector<PageRange>> ParsePageRanges(const std::string& text, std::string* error);

struct PageSelection {
    std::vector<size_t> indices; // 0-based, ascending
    std::string pastEnd;         // the asked-for pages beyond the last one, "6-9,12"; or empty
};
PageSelection SelectPages(const std::vector<PageRange>& ranges, size_t total);
