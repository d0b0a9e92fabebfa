// LoadDocument: opens an input file by its content (not its name) as PDF, PNG, PNM or TIFF
// and answers its pages; anything else, or a file that cannot be read, throws HostError.
// TIFF pages are read when they print. Messages call the file by its name (standard input is
// read from a copy with a name of its own).
#pragma once

#include "image_page.h"
#include "page.h"
#include "page_warnings.h"

#include <string>

struct DocumentOptions {
    ImageScale scale = ImageScale::Natural; // how images meet the paper
    PageWarnings* warnings = nullptr;       // where damaged PDF pages are named; may be null
    std::string name;                       // how messages call the file; empty: its path
};

Document LoadDocument(const std::string& path, const DocumentOptions& options = {});
