// PDF input through poppler's C++ library. Each page is rendered at the job's resolution,
// in strips of rows as the driver asks for them, without anti-aliasing (a laser printer's
// edges are sharp; gray edges would only be screened). Pages keep their natural size when
// they fit the paper and are scaled down to fit when they do not.
#pragma once

#include "page.h"
#include "page_warnings.h"

#include <string>

// Errors poppler reports while the document opens or a page renders go to `warnings` (when
// given), naming the page.
// Messages call the file `name`.
Document LoadPdf(const std::string& path, const std::string& name, PageWarnings* warnings);
