// Decodes a whole printer stream into page files: DIR/page-NNN.pbm and DIR/page-NNN.png for
// each page's first plane, page-NNN-planeK.* for further planes. The stream is checked as
// `oxa inspect` checks it (framing first, then each page before its files are written).
// Page files of an earlier run in DIR are removed first, so none can pass for this run's.
// Answers the number of pages; throws HostError naming `name` and the offset of a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

size_t DecodePagesToFiles(std::span<const uint8_t> stream, const std::string& name,
                          const std::string& dir);
