// Matching the log lines a run left during one entry against the lines a failure must leave.
#pragma once

#include "support/fake_host.h"

#include <string>
#include <vector>

// A logged error or warning: its tag, and the start and end of its text.
struct ReportLine {
    const char* tag;
    const char* start;
    const char* end = "";
};

// Whether logs[from, to) hold errors or warnings matching `lines`, in this order; other lines
// may come between.
bool HasReport(const std::vector<LogLine>& logs, size_t from, size_t to,
               const std::vector<ReportLine>& lines);

// logs[from, to), one per line, for failure messages.
std::string LogText(const std::vector<LogLine>& logs, size_t from, size_t to);
