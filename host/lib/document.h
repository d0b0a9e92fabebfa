// LoadDocument: opens an input file by its content (not its name) as PDF, PNG, PNM or TIFF
// and answers its pages; anything else, or a file that cannot be read, throws HostError.
// TIFF pages are read when they print.
#pragma once

#include "image_page.h"
#include "page.h"
#include "page_warnings.h"

#include <string>

struct DocumentOptions {
    ImageScale scale = ImageScale::Natural; // how images meet the paper
    PageWarnings* warnings = nullptr;       // where damaged PDF pages are named; may be null
};

Document LoadDocument(const std::string& path, const DocumentOptions& options = {});
