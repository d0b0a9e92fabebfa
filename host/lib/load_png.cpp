#include "host_error.h"
#include "image_loaders.h"

#include <png.h>

#include <cstring>

std::vector<Raster> LoadPng(const std::vector<uint8_t>& bytes, const std::string& name) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    auto fail = [&](const char* what) -> HostError {
        std::string message = name + ": " + what + " (" + png.message + ")";
        png_image_free(&png);
        return HostError(message);
    };
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        throw fail("not a readable PNG image");
    bool color = (png.format & PNG_FORMAT_FLAG_COLOR) != 0;
    png.format = color ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    if (png.width > static_cast<png_uint_32>(kRasterMaxSide) ||
        png.height > static_cast<png_uint_32>(kRasterMaxSide)) {
        png_image_free(&png);
        throw HostError(name + ": image size " + std::to_string(png.width) + " x " +
                        std::to_string(png.height) + " is out of range");
    }
    Raster image;
    try {
        image = MakeRaster(static_cast<int32_t>(png.width), static_cast<int32_t>(png.height),
                           color ? PixelFormat::Rgb24 : PixelFormat::Gray8, name);
    } catch (...) {
        png_image_free(&png);
        throw;
    }
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&png, &white, image.pixels.data(),
                               static_cast<png_int_32>(image.stride), nullptr))
        throw fail("corrupt PNG image");
    png_image_free(&png);
    return {SimplestForm(std::move(image))};
}
