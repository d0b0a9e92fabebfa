/*
 * Turns a decoded Raster into file bytes: PBM as a text header followed by the pixel bytes, PNG
 * through libpng writing into a vector by callback, plus a reduced gray preview. EncodePng throws
 * HostError when libpng fails; the others do not fail.
 */
#include "bitmap_files.h"

#include "host_error.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <string>

namespace {

// libpng's write callback: each chunk is appended to the vector passed as the io pointer in
// png_set_write_fn.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The output lives in memory, so there is nothing to flush.
void NoFlush(png_structp) {}

// libpng reports errors by long jump; nothing with a destructor lives in this function's
// frame between setjmp and the jump, so the jump is safe.
bool WritePng(const Raster& image, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // setjmp answers nonzero when libpng jumps back after an error; both structs are then freed
    // and false is returned.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Bilevel gives bit depth 1; any format other than Rgb24 is written as 8-bit gray.
    bool bilevel = image.format == PixelFormat::Bilevel;
    png_set_write_fn(png, out, AppendToVector, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), bilevel ? 1 : 8,
                 image.format == PixelFormat::Rgb24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (bilevel)
        png_set_invert_mono(png); // our 1 is black, PNG's 0 is
    for (int32_t y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.Row(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

// P4 also takes 1 as black, so the bytes need no inversion; the whole pixel buffer is appended, so
// the file is right only when it holds exactly height rows of (width+7)/8 bytes.
std::vector<uint8_t> EncodePbm(const Raster& bilevel) {
    std::string header =
        "P4\n" + std::to_string(bilevel.width) + " " + std::to_string(bilevel.height) + "\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), bilevel.pixels.begin(), bilevel.pixels.end());
    return out;
}

std::vector<uint8_t> EncodePng(const Raster& image) {
    std::vector<uint8_t> out;
    if (!WritePng(image, &out))
        throw HostError("cannot encode a PNG image");
    return out;
}

Raster ShrinkToGray(const Raster& bilevel, int32_t factor) {
    // Rounds up so the last partial block still gets a pixel: width 4961 at factor 4 gives 1241
    // columns, the last covering one column.
    int32_t w = (bilevel.width + factor - 1) / factor;
    int32_t h = (bilevel.height + factor - 1) / factor;
    Raster gray = MakeRaster(w, h, PixelFormat::Gray8, "preview");
    for (int32_t gy = 0; gy < h; ++gy) {
        for (int32_t gx = 0; gx < w; ++gx) {
            int32_t black = 0;
            int32_t total = 0;
            // The min bounds clip edge blocks, so total counts only real pixels and is at least 1
            // when factor is at least 1.
            for (int32_t y = gy * factor; y < std::min(bilevel.height, (gy + 1) * factor); ++y) {
                const uint8_t* row = bilevel.Row(y);
                for (int32_t x = gx * factor; x < std::min(bilevel.width, (gx + 1) * factor); ++x) {
                    // The leftmost pixel of each byte is its high bit.
                    black += (row[x >> 3] >> (7 - (x & 7))) & 1;
                    ++total;
                }
            }
            // Rounded share of white: 3 black of 16 gives 255 - (765 + 8) / 16 = 207; an all-black
            // block gives 0, an all-white one 255.
            gray.Row(gy)[gx] = static_cast<uint8_t>(255 - (black * 255 + total / 2) / total);
        }
    }
    return gray;
}
