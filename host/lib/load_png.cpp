#include "host_error.h"
#include "image_loaders.h"

#include <png.h>

#include <cstring>

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The resolution in the pHYs chunk, when it is given in pixels per metre; the chunks are
// walked up to the image data, where pHYs must have come.
ImageView PngView(const std::vector<uint8_t>& bytes) {
    ImageView view;
    constexpr double kInchesPerMetre = 0.0254;
    for (size_t at = 8; bytes.size() - at >= 12;) {
        uint32_t length = BigEndian32(&bytes[at]);
        const uint8_t* type = &bytes[at + 4];
        if (std::memcmp(type, "IDAT", 4) == 0 || length > bytes.size() - at - 12)
            break;
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9 && bytes[at + 16] == 1) {
            view.xdpi = BigEndian32(&bytes[at + 8]) * kInchesPerMetre;
            view.ydpi = BigEndian32(&bytes[at + 12]) * kInchesPerMetre;
            break;
        }
        at += size_t{length} + 12;
    }
    return view;
}

} // namespace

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
    if (std::string breach = ImageLimitBreach(png.width, png.height,
                                              uint64_t{png.width} * png.height * (color ? 3 : 1));
        !breach.empty()) {
        png_image_free(&png);
        throw HostError(name + ": " + breach);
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
    image.view = PngView(bytes);
    return {SimplestForm(std::move(image))};
}
