/*
 * Checks that the log lines a failure must leave appear in order within one step's window of
 * logged lines, and formats that window for test messages.
 */
#include "reliability/log_match.h"

#include <cstring>

namespace {

bool Matches(const LogLine& logged, const ReportLine& line) {
    const std::string& text = logged.text;
    size_t endLength = std::strlen(line.end);
    // Only levels 2 and below count as errors or warnings; an empty end matches any text.
    return logged.level <= 2 && logged.tag == line.tag && text.rfind(line.start, 0) == 0 &&
           text.size() >= endLength &&
           text.compare(text.size() - endLength, endLength, line.end) == 0;
}

} // namespace

bool HasReport(const std::vector<LogLine>& logs, size_t from, size_t to,
               const std::vector<ReportLine>& lines) {
    // Greedy: each logged line can satisfy only the next expected line, and unmatched lines are
    // skipped.
    size_t next = 0;
    for (size_t i = from; i < to && next < lines.size(); ++i)
        if (Matches(logs[i], lines[next]))
            ++next;
    return next == lines.size();
}

std::string LogText(const std::vector<LogLine>& logs, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i)
        text +=
            "  [" + std::to_string(logs[i].level) + "] " + logs[i].tag + ": " + logs[i].text + "\n";
    return text.empty() ? "  (nothing logged)\n" : text;
}
