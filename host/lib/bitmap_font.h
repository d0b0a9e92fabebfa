// The sample page's own bitmap font: printable ASCII in cells of 5 x 9 font dots (7 above the
// baseline, 2 for descenders). Text is drawn by scaling font dots to device dots.
#pragma once

#include <cstdint>

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 9;
inline constexpr int kGlyphAdvance = 6; // font dots from one character to the next
inline constexpr int kLineAdvance = 11; // font dots from one line to the next

// The nine rows of the glyph for `c`, bit 4 = leftmost column; other characters draw as '?'.
const uint8_t* GlyphRows(char c);
