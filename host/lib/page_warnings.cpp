/*
 * Only the first report for each document and page pair counts: its line is thrown when strict,
 * otherwise passed to any sink.
 */
#include "page_warnings.h"

#include "host_error.h"

void PageWarnings::Report(const std::string& document, int32_t page, const std::string& what) {
    if (!named_.insert({document, page}).second)
        return;
    std::string line =
        document + (page > 0 ? ": page " + std::to_string(page) : std::string()) + ": " + what;
    if (strict_)
        throw HostError(line);
    if (sink_)
        sink_(line);
}
