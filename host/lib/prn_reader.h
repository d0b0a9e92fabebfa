// The printer stream read back: ParsePrn walks a PJL job and answers its PJL lines and image
// chunks in stream order, grouped into the job header, the pages (each with the sheet lines
// written just before it) and the trailer. It checks the framing as it goes: the universal
// exit at both ends, every line a "@PJL" line ended by CR LF, every IMAGELEN followed by that
// many bytes inside an open page, pages opened and closed in turn, the end of job outside a
// page. The first fault throws PrnFormatError with its byte offset.
#pragma once

#include "host_error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class PrnFormatError : public HostError {
  public:
    PrnFormatError(uint64_t offset, const std::string& what)
        : HostError("offset " + std::to_string(offset) + ": " + what), offset_(offset) {}
    uint64_t offset() const { return offset_; }

  private:
    uint64_t offset_;
};

// One PJL line (without its CR LF) or one image chunk (its IMAGELEN line and its bytes).
struct PrnItem {
    uint64_t offset = 0; // of the line
    std::string line;
    bool chunk = false;
    uint64_t dataOffset = 0; // chunks: first byte of the data
    uint32_t dataLength = 0; // chunks: the IMAGELEN value
};

struct PrnPage {
    uint64_t offset = 0; // of its PAGESTATUS=START line
    std::vector<PrnItem> items;
    std::optional<int32_t> dotCount; // the DOTCOUNT value, when present
    uint64_t imageBytes = 0;
    uint32_t chunks = 0;
};

struct PrnJob {
    uint64_t size = 0;
    std::vector<PrnItem> header;
    std::vector<PrnPage> pages;
    std::vector<PrnItem> trailer;
};

PrnJob ParsePrn(std::span<const uint8_t> stream);

// Splits "@PJL SET NAME=VALUE" into its name and value; false for other lines.
bool PjlSetVariable(const std::string& line, std::string& name, std::string& value);
// The value of the first "@PJL SET name=" line among `items`, if any.
std::optional<std::string> FindPjlValue(const std::vector<PrnItem>& items, const std::string& name);
