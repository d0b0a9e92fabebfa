// PDF input through poppler's C++ library. Each page is rendered at the job's resolution,
// in strips of rows as the driver asks for them, without anti-aliasing (a laser printer's
// edges are sharp; gray edges would only be screened). Pages keep their natural size when
// they fit the paper and are scaled down to fit when they do not.
#pragma once

#include "page.h"

#include <string>

// Messages call the file `name`.
Document LoadPdf(const std::string& path, const std::string& name);
