// Gray conversion: three weighted lookup tables (red 74, green 155, blue 27; the weights sum to
// 256) that fold the job's contrast and brightness curve into every entry, rebuilt at each
// document begin. OxaGrayApplyColor and OxaGrayApplyImage (core/entries.h) turn blue-green-red
// pixels into ink values with them: 255 - ((red[R] + green[G] + blue[B]) >> 8), so white gives
// no ink and black 255.
#pragma once

#include <cstdint>

inline constexpr unsigned GRAY_TABLE_RED = 0;
inline constexpr unsigned GRAY_TABLE_GREEN = 1;
inline constexpr unsigned GRAY_TABLE_BLUE = 2;

// Contrast and brightness run usefully from -50 to 50; 0 and 0 give the identity curve.
void GrayTablesInit(uint16_t tables[3][256], int16_t contrast, int16_t brightness);

// The ink value of one blue-green-red pixel.
uint8_t GrayInk(const uint16_t tables[3][256], const uint8_t* bgr);
