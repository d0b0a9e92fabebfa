// Platform services of the TIFF dump: the output folder, the identity a dump file is created
// under, and the creation of the file.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct tiff TIFF;
typedef struct TIFFOpenOptions TIFFOpenOptions;

// Fills `folder` (`size` bytes) with the folder the dump writes to, ending in a path
// separator. A configured folder that does not fit is not used; the default is used instead.
void PlatformTiffOutputDir(char* folder, size_t size);

// Makes `identity` (the host's user context value: a user's access token) the calling thread's
// identity until PlatformTiffRevertIdentity, so that a file is created with that user's rights.
// `saved` receives what PlatformTiffRevertIdentity needs to give the thread back the identity
// it had before, which may be the host's own impersonation. Answers 0 or the error code; on
// failure the thread's identity is unchanged. Where the platform has no such identity, it
// answers 0.
uint32_t PlatformTiffImpersonate(void* identity, void** saved);
void PlatformTiffRevertIdentity(void* saved);

// Creates the file `name` for writing, or truncates an existing file, and opens it with libtiff
// for writing with `options` (its message handlers). The dump's files hold users' documents
// under predictable names. POSIX creates them readable by their owner only and refuses a
// symbolic link at the name, or an existing file that another user owns or that has more than
// one link; Windows refuses a reparse point (symbolic link, junction) and a file with more
// than one name (a hard link), and truncates only a file it accepted. Answers the libtiff
// handle (TIFFClose closes the file) or null.
TIFF* PlatformTiffCreate(const char* name, TIFFOpenOptions* options);
