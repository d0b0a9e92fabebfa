// LoadDocument: opens an input file by its content (not its name) as PDF, PNG, PNM or TIFF
// and answers its pages; anything else, or a file that cannot be read, throws HostError.
// Messages call the file `name` (standard input is read from a copy with a name of its own).
#pragma once

#include "page.h"

#include <string>

Document LoadDocument(const std::string& path, const std::string& name);
inline Document LoadDocument(const std::string& path) {
    return LoadDocument(path, path);
}
