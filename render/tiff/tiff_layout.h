// TIFF sample layouts: samples, bits, photometric interpretation and the further tags (extra
// samples with the Photoshop channel block, ink set, colour maps) of a dump file, and the scan
// line size and encoding the writers rely on. Which band format takes which layout is a column
// of the format table (tiff_formats.h).
#pragma once

#include <cstdint>

struct TiffFile;
struct TiffLayout;

// The layouts, named by what a file holds.
extern const TiffLayout TIFF_LAYOUT_RGB;          // 8-bit r, g, b
extern const TiffLayout TIFF_LAYOUT_RGB_COMPACT;  // the same, for the compact encoding
extern const TiffLayout TIFF_LAYOUT_RGB_BLACK;    // r, g, b and a spot channel "Black"
extern const TiffLayout TIFF_LAYOUT_RGB48;        // 16-bit r, g, b
extern const TiffLayout TIFF_LAYOUT_CMYK;         // 8-bit c, m, y, k
extern const TiffLayout TIFF_LAYOUT_CMYK64;       // 16-bit c, m, y, k
extern const TiffLayout TIFF_LAYOUT_CMYK_INDEX;   // 4-bit index of one-bit inks
extern const TiffLayout TIFF_LAYOUT_LAB;          // 8-bit CIELab
extern const TiffLayout TIFF_LAYOUT_KR2;          // 2-bit index of black and red
extern const TiffLayout TIFF_LAYOUT_KG2;          // ... and green
extern const TiffLayout TIFF_LAYOUT_KB2;          // ... and blue
extern const TiffLayout TIFF_LAYOUT_GRAY8;        // 8-bit gray, white or black is zero by plane
extern const TiffLayout TIFF_LAYOUT_GRAY1;        // likewise, 1-bit
extern const TiffLayout TIFF_LAYOUT_GRAY16;       // likewise, 16-bit
extern const TiffLayout TIFF_LAYOUT_TAG4;         // 4-bit index of tag planes
extern const TiffLayout TIFF_LAYOUT_TAG2;         // 2-bit index of tag planes
extern const TiffLayout TIFF_LAYOUT_DIFF;         // 8-bit index of differences
extern const TiffLayout TIFF_LAYOUT_CMYK_DIFF;    // 8-bit index of two 4-bit CMYK values
extern const TiffLayout TIFF_LAYOUT_ONE_BIT_DIFF; // 4-bit index of two one-bit pictures

// Sets the layout tags of file->format on the open file, and stores its scan line bytes, the
// stored format code and the encoding actually used (1 full depth, 0 compact). Answers 0, or
// -4 (logged) for a code without a layout or an image too wide to hold a row.
int32_t TiffSetLayout(TiffFile* file);
