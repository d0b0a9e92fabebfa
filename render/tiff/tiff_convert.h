// Pixel converters of the TIFF dump: the table TiffConverters that turns rows of the device's
// packed band formats into rows of TIFF sample layouts, filled by TiffConvertersInit.
//
// Every converter has one shape: (destination row start, pixel offset, pixel count, plane
// pointers). It changes file pixels offset to offset + count - 1 and nothing else, and reads
// from the start of each plane row only the bytes those pixels occupy. Expanders write 8-bit
// samples (four bytes c, m, y, k or one gray byte per pixel); index packers and the bit copier
// write packed pixels, most significant bits first, in whole 32-bit big-endian words merged
// with masks at the two ends of the span, so the destination row must hold whole words up to
// the span's end.
#pragma once

#include <cstdint>

using TiffConvertFn = void (*)(uint8_t* row, uint32_t offset, uint32_t count,
                               const uint8_t* const* planes);

inline constexpr unsigned TIFF_CONVERTER_SLOTS = 30;

// Slot numbers the band writers use.
enum TiffConverterSlot : unsigned {
    TIFF_CONV_CMY3 = 0,         // c, m, y 1-bit -> c, m, y, k bytes, k = 0
    TIFF_CONV_CMY6 = 1,         // 2-bit c, m, y
    TIFF_CONV_CMY9 = 2,         // 3-bit c, m, y
    TIFF_CONV_CMY12 = 3,        // 4-bit c, m, y
    TIFF_CONV_CMYK4 = 4,        // 1-bit c, m, y, k
    TIFF_CONV_C2M2Y1K1 = 5,     // 2-bit c, m; 1-bit y, k
    TIFF_CONV_C2M2Y2K1 = 6,     // 2-bit c, m, y; 1-bit k
    TIFF_CONV_CMYK8 = 7,        // 2-bit c, m, y, k
    TIFF_CONV_CMYK12 = 8,       // 3-bit c, m, y, k
    TIFF_CONV_C4M4Y2K2 = 9,     // 4-bit c, m; 2-bit y, k
    TIFF_CONV_CMYK16 = 10,      // 4-bit c, m, y, k
    TIFF_CONV_KCMYCM6 = 11,     // 1-bit k, c, m, y, light c, light m
    TIFF_CONV_GRAY2 = 13,       // 2-bit gray -> one byte
    TIFF_CONV_GRAY3 = 14,       // 3-bit gray
    TIFF_CONV_GRAY4 = 15,       // 4-bit gray
    TIFF_CONV_CMY3_INDEX = 20,  // 1-bit c, m, y -> 4-bit index 8c + 4m + 2y
    TIFF_CONV_CMYK4_INDEX = 21, // 1-bit c, m, y, k -> 4-bit index 8c + 4m + 2y + k
    TIFF_CONV_KX2_INDEX = 23,   // 1-bit black, colour -> 2-bit index 2k + colour
    TIFF_CONV_BITS1 = 24,       // 1-bit pixels copied
    TIFF_CONV_BITS4 = 25,       // 4-bit pixels copied
    TIFF_CONV_BITS2 = 26,       // 2-bit pixels copied
};

// Slots no writer calls stay null.
struct TiffConverters {
    TiffConvertFn slots[TIFF_CONVERTER_SLOTS];
};

void TiffConvertersInit(TiffConverters* table);

// Copies bitCount bits from the start of src into row from bit bitOffset on; every other bit
// of the row keeps its value.
void TiffPackBits(uint8_t* row, uint64_t bitOffset, uint64_t bitCount, const uint8_t* src);
