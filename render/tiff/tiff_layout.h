// TIFF sample layouts by band format: samples, bits, photometric interpretation and the
// further tags (extra samples with the Photoshop channel block, ink set, colour maps) of each
// band format the dump writes, and the scan line size and encoding the writers rely on.
#pragma once

#include <cstdint>

struct TiffFile;

// The format code a file of this band format is stored under: K1RGB24 as RGB24K1, KCMY4 as
// CMYK4; every other code unchanged.
uint32_t TiffStoredFormat(uint32_t code);

// Sets the layout tags of file->format on the open file, and stores its scan line bytes, the
// stored format code and the encoding actually used (1 full depth, 0 compact). Answers 0, or
// -4 (logged) for a code without a layout or an image too wide to hold a row.
int32_t TiffSetLayout(TiffFile* file);
