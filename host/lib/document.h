// LoadDocument: opens an input file by its content (not its name) as PDF, PNG, PNM or TIFF
// and answers its pages; anything else, or a file that cannot be read, throws HostError.
// TIFF pages are read when they print; `scale` says how images meet the paper.
#pragma once

#include "image_page.h"
#include "page.h"

#include <string>

Document LoadDocument(const std::string& path, ImageScale scale = ImageScale::Natural);
