// The band formats the TIFF dump writes: their codes (beside those the core names), and the
// format table, one row per format carrying everything the dump does differently for it: the
// TIFF layout of its file and the plan of its rows for each encoding, and the writer that finds
// its planes by the band's code where one does. Nothing else in the dump decides by format.
#pragma once

#include "core/oxa_interface.h"
#include "tiff/tiff_rows.h"

#include <cstdint>

inline constexpr uint32_t OCM_FORMAT_COLOR_RGB32 = 0x3;
inline constexpr uint32_t OCM_FORMAT_COLOR_BGR32 = 0x4;
inline constexpr uint32_t OCM_FORMAT_COLOR_RGB24K1 = 0x5;
inline constexpr uint32_t OCM_FORMAT_COLOR_K1RGB24 = 0x6;
inline constexpr uint32_t OCM_FORMAT_COLOR_RGB48 = 0x7;
inline constexpr uint32_t OCM_FORMAT_COLOR_RGB24P = 0x8;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMY24 = 0x20;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMY24P_HI = 0x21;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMY6 = 0x22;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMY3 = 0x23;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMY9 = 0x24;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMY12 = 0x25;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMYK32 = 0x40;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMYK32P_HI = 0x41;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMYK16 = 0x42;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMYK12 = 0x43;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMYK8 = 0x44;
inline constexpr uint32_t OCM_FORMAT_COLOR_C4M4Y2K2 = 0x45;
inline constexpr uint32_t OCM_FORMAT_COLOR_C2M2Y2K1 = 0x46;
inline constexpr uint32_t OCM_FORMAT_COLOR_C2M2Y1K1 = 0x47;
inline constexpr uint32_t OCM_FORMAT_COLOR_CcMmYK6 = 0x48;
inline constexpr uint32_t OCM_FORMAT_COLOR_KCMYcm6 = 0x49;
inline constexpr uint32_t OCM_FORMAT_COLOR_KCMY4 = 0x4A;
inline constexpr uint32_t OCM_FORMAT_COLOR_KCMY32P_HI = 0x4C;
inline constexpr uint32_t OCM_FORMAT_COLOR_KCMYCM48P_HI = 0x4D;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMYK64 = 0x4E;
inline constexpr uint32_t OCM_FORMAT_COLOR_CIELAB24 = 0x100;
inline constexpr uint32_t OCM_FORMAT_COLOR_KR2 = 0x200;
inline constexpr uint32_t OCM_FORMAT_COLOR_KG2 = 0x201;
inline constexpr uint32_t OCM_FORMAT_COLOR_KB2 = 0x202;
inline constexpr uint32_t OCM_FORMAT_GRAY8_LO = 0x2000;
inline constexpr uint32_t OCM_FORMAT_GRAY4 = 0x3000;
inline constexpr uint32_t OCM_FORMAT_GRAY3 = 0x4000;
inline constexpr uint32_t OCM_FORMAT_GRAY2 = 0x5000;
inline constexpr uint32_t OCM_FORMAT_GRAY16_HI = 0x7000;
inline constexpr uint32_t OCM_FORMAT_GRAY16_LO = 0x8000;
inline constexpr uint32_t OCM_FORMAT_TAG24 = 0x100000;
inline constexpr uint32_t OCM_FORMAT_TAG4 = 0x200000;
inline constexpr uint32_t OCM_FORMAT_TAG2 = 0x300000;
inline constexpr uint32_t OCM_FORMAT_FLAG_DIFF = 0x10000000;

// Interleaved 32-bit blue, green, red and black; the format has no symbolic name.
inline constexpr uint32_t TIFF_FORMAT_BGRK32 = 31;

struct TiffFile;
struct TiffLayout;

using TiffWriterFn = int32_t (*)(TiffFile* file, const OxaBandDesc* band);

struct TiffFormatRow {
    uint32_t code;
    uint32_t storedAs;             // the code its file is stored under; 0: its own
    const TiffLayout* layout[2];   // [0] compact encoding, [1] full depth
    TiffRowPlan plan[2];           // likewise
    TiffWriterFn planeIdentifying; // the writer that checks the code first; null: none
};

// The row of a band format code, or null for a code the dump does not write.
const TiffFormatRow* TiffFindFormat(uint32_t code);

// The format code a file of this band format is stored under: K1RGB24 as RGB24K1, KCMY4 as
// CMYK4; every other code unchanged.
uint32_t TiffStoredFormat(uint32_t code);
