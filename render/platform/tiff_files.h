// Platform services of the TIFF dump: the output folder and the creation of a dump file.
#pragma once

#include <cstddef>

typedef struct tiff TIFF;

// Fills `folder` (`size` bytes) with the folder the dump writes to, ending in a path
// separator. A configured folder that does not fit is not used; the default is used instead.
void PlatformTiffOutputDir(char* folder, size_t size);

// Creates the file `name` for writing, or truncates an existing regular file, without
// following a symbolic link at the name and without giving others write access, and opens it
// with libtiff for writing. `identity` names the user the file is created for (null: the
// caller's own). Answers the libtiff handle (TIFFClose closes the file) or null.
TIFF* PlatformTiffCreate(const char* name, void* identity);
