// Raster: an image held in memory, row by row. Bilevel rows are packed from the most
// significant bit with 1 = black (ink); Gray8 rows have 0 = black and 255 = white; Rgb24 rows
// hold red, green, blue bytes. The size is bounded (page_limits.h) so that no input can ask for
// an absurd allocation: MakeRaster throws HostError beyond it.
#pragma once

#include "page_limits.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class PixelFormat { Bilevel, Gray8, Rgb24 };

// How an image is meant to be shown, as its file says.
struct ImageView {
    double xdpi = 0; // pixels per inch along a row and down a column; 0 when not known
    double ydpi = 0;
    int orientation = 1; // TIFF orientation 1-8: where the first row and column lie
};

// What is known of an image before its pixels are read.
struct ImageHeader {
    int32_t width = 0; // as stored, before the orientation turns it
    int32_t height = 0;
    bool bilevel = false;
    ImageView view;
};

struct Raster {
    int32_t width = 0;
    int32_t height = 0;
    PixelFormat format = PixelFormat::Gray8;
    size_t stride = 0;
    std::vector<uint8_t> pixels;
    ImageView view;

    uint8_t* Row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * stride; }
    const uint8_t* Row(int32_t y) const { return pixels.data() + static_cast<size_t>(y) * stride; }
};

// Bytes of one row of `width` pixels in `format`.
size_t RasterRowBytes(int32_t width, PixelFormat format);
// A zero-filled raster (white for Bilevel, black for the others). `what` names the image in
// the error message when the size is out of bounds.
Raster MakeRaster(int32_t width, int32_t height, PixelFormat format, const std::string& what);
// True when every pixel of a Gray8 raster is 0 or 255: such a page loses nothing as 1 bit.
bool IsBlackAndWhite(const Raster& gray);
// Bilevel when a Gray8 image holds only black and white, else the image unchanged.
Raster SimplestForm(Raster image);
// Packs a black-and-white Gray8 raster into Bilevel (0 becomes a black dot).
Raster GrayToBilevel(const Raster& gray);
// Number of black dots in a Bilevel raster (pad bits beyond the width are not counted).
uint64_t CountBlackDots(const Raster& bilevel);
