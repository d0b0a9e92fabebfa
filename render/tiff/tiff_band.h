// TIFF band writers: every band of a side goes, row by row, into the side's open TiffFile in
// the file's sample layout. Rows the host never delivers become blank rows and the parts of a
// row outside a narrow band blank pixels, so the file has one row per page row in page order.
#pragma once

#include "core/oxa_interface.h"

#include <cstdint>

struct TiffFile;

// Writes one band with the writer of its format code. Answers 0; -1 when a plane-identifying
// writer meets a code it does not know; -4 (logged) for a band that cannot be placed (negative
// x, a missing plane); -10 for a code without a writer (nothing written) or a band of another
// format than the file's (logged, nothing written).
int32_t OxaTiffBand(TiffFile* file, const OxaBandDesc* band);

// The writers that find their planes by the band's code: RGB24K1 (5) and K1RGB24 (6);
// CMYK32P_HI (65) and KCMY32P_HI (76); KCMY4 (74) and CMYK4 (75). Results as OxaTiffBand.
int32_t OxaTiffBandRGB24K1Like(TiffFile* file, const OxaBandDesc* band);
int32_t OxaTiffBandCMYK32pHiLike(TiffFile* file, const OxaBandDesc* band);
int32_t OxaTiffBandCMYK4Like(TiffFile* file, const OxaBandDesc* band);

// Writes `count` blank rows.
void TiffPadRows(TiffFile* file, uint32_t count);
// Fills the scan buffer with the blank value of the next row; writes nothing.
void TiffBlankRow(TiffFile* file);
