// LoadDocument: opens an input file by its content (not its name) as PDF, PNG, PNM or TIFF
// and answers its pages; anything else, or a file that cannot be read, throws HostError.
#pragma once

#include "page.h"

#include <string>

Document LoadDocument(const std::string& path);
