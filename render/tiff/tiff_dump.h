// The diagnostic TIFF dump: with bSaveTiffs on, every page side is also written as a TIFF
// file "gsm0.sht<sheet>.<side>.tif" in the output folder.
//
// OxaTiff is the dump state inside the render state (all zero until OxaTiffInitialize); it
// owns the file name pattern, one row buffer shared by all its files, the converter table and
// an optional colour profile. A TiffFile is one side's open file, from TiffCreate to
// TiffFinish. Failures are logged here and cost at most the side's file; nothing of the dump
// affects the printer stream. libtiff's own messages about a file go to the log as well, tagged
// "TIFF": its first error (after which the file is given up) and each distinct warning once.
#pragma once

#include "core/oxa_interface.h"
#include "tiff/tiff_convert.h"

#include <cstdarg>
#include <cstdint>

typedef struct tiff TIFF;

inline constexpr unsigned TIFF_NAME_SIZE = 260;
// Room for the output folder with every '%' doubled, and the name pattern.
inline constexpr unsigned TIFF_PATTERN_SIZE = 2 * TIFF_NAME_SIZE + 32;
// Distinct libtiff warnings logged for one file at the most.
inline constexpr unsigned TIFF_WARNINGS_LOGGED = 8;

struct OxaTiffOptions {
    int32_t iCompression; // index 0 to 4: none, PackBits, Deflate (old code), Deflate, LZW
    uint32_t uEncoding;   // 1: full-depth layouts; else the compact ones
    uint8_t ucFill;       // value of rows the host does not deliver; 0: the format's blank
    QuelDataLoc profile;  // profile to embed when its kind or data pointer is non-zero
};

struct OxaTiff {
    char* pPattern;
    uint32_t cbScan;
    uint8_t* pScan;
    OxaTiffOptions options;
    TiffConverters converters;
    uint8_t* pProfile;
    uint64_t cbProfile;
    void* pUserContext; // identity under which files are created; null for none
};

struct TiffFile {
    TIFF* pTiff;
    uint32_t uCompression; // the TIFF Compression value
    int32_t iRowOrigin;
    int32_t iNextRow; // TIFF row of the next row written = iNextRow - iRowOrigin
    uint32_t cbScanLine;
    uint32_t uWidth;
    uint32_t uLength;
    OxaFormatDesc format;   // code rewritten to the one its layout is stored under
    OxaTiffOptions options; // uEncoding rewritten to the layout used: 1 full depth, 0 compact
    OxaTiff* pDump;
    char cName[TIFF_NAME_SIZE];
    // libtiff's messages about the file: once it has reported an error the file is lost and
    // nothing more is written to it; the warnings logged so far, by their format.
    bool bFailed;
    const char* warned[TIFF_WARNINGS_LOGGED];
};

// Fills `folder` (TIFF_NAME_SIZE bytes) with the output folder, ending in a path separator,
// and answers it.
char* OxaTiffOutputDir(char* folder);
// Fills `pattern` (TIFF_PATTERN_SIZE bytes) with the file name pattern of the dump: the output
// folder, taken literally (each '%' doubled), then "gsm%d.sht%03d.%d.tif".
void OxaTiffPatternBuild(char* pattern);

// Sets up the dump state: options (null: LZW, fill 128), converter table, a copy of `pattern`
// and the profile the options name. Releases what an earlier initialisation left. Answers 0,
// or -3 when the pattern cannot be copied (no file can be created then).
int32_t OxaTiffInitialize(OxaTiff* dump, const char* pattern, const OxaTiffOptions* options,
                          void* userContext);
// Frees the scan buffer, the pattern and the profile, and clears the record.
void OxaTiffDeinitialize(OxaTiff* dump);

// Creates a side's file named by the pattern filled with the values after `options` (three
// ints for the dump's pattern), with the common tags and the layout of `format`. origin[1] is
// the row origin; size is width and length in pixels. Null options mean the dump state's.
// Answers the open file, or null (logged) when none could be set up.
TiffFile* TiffCreate(OxaTiff* dump, const int32_t origin[2], const int32_t dpi[2],
                     const uint32_t size[2], const OxaFormatDesc* format,
                     const OxaTiffOptions* options, ...);
// The steps of TiffCreate. TiffOpenV allocates the TiffFile, forms its name and creates the
// file; TiffSetFields stores the geometry and sets the common tags, the profile and the
// layout (0, or -4 for a format without one); TiffAssertScanBuf grows the dump's scan buffer
// to the file's scan line (1, or 0 when it cannot).
TiffFile* TiffOpenV(OxaTiff* dump, va_list values);
int32_t TiffSetFields(TiffFile* file, const int32_t origin[2], const int32_t dpi[2],
                      const uint32_t size[2], const OxaFormatDesc* format,
                      const OxaTiffOptions* options);
int32_t TiffAssertScanBuf(TiffFile* file);
// Writes the blank rows up to the image length, fixes ImageLength to the rows written, closes
// the file and frees it.
void TiffFinish(TiffFile* file);
