/*
 * Creates, sizes and inspects Raster images. MakeRaster checks the size against the page limits
 * before allocating, and the helpers turn black-and-white Gray8 into packed Bilevel and count its
 * black dots.
 */
#include "raster.h"

#include "host_error.h"

#include <algorithm>
#include <bit>

size_t RasterRowBytes(int32_t width, PixelFormat format) {
    auto w = static_cast<size_t>(width);
    switch (format) {
    case PixelFormat::Bilevel:
        // Rounded up to whole bytes: 10 pixels take 2 bytes.
        return (w + 7) / 8;
    case PixelFormat::Gray8:
        return w;
    case PixelFormat::Rgb24:
        return w * 3;
    }
    return w;
}

Raster MakeRaster(int32_t width, int32_t height, PixelFormat format, const std::string& what) {
    // Negative sizes count as zero in the byte total. The product is taken in 64 bits, so it
    // cannot wrap before ImageLimitBreach sees it; a non-empty answer is the error text.
    std::string breach = ImageLimitBreach(width, height,
                                          RasterRowBytes(std::max(width, 0), format) *
                                              uint64_t{static_cast<uint32_t>(std::max(height, 0))});
    if (!breach.empty())
        throw HostError(what + ": " + breach);
    Raster raster;
    raster.width = width;
    raster.height = height;
    raster.format = format;
    raster.stride = RasterRowBytes(width, format);
    raster.pixels.assign(raster.stride * static_cast<size_t>(height), 0);
    return raster;
}

bool IsBlackAndWhite(const Raster& gray) {
    for (int32_t y = 0; y < gray.height; ++y) {
        const uint8_t* row = gray.Row(y);
        // Only the first width bytes of each row are tested, which for Gray8 is the whole row.
        if (!std::all_of(row, row + gray.width, [](uint8_t v) { return v == 0 || v == 255; }))
            return false;
    }
    return true;
}

Raster SimplestForm(Raster image) {
    if (image.format == PixelFormat::Gray8 && IsBlackAndWhite(image)) {
        Raster bilevel = GrayToBilevel(image);
        // The new raster comes with a default view, so the original's resolution and orientation
        // are copied across.
        bilevel.view = image.view;
        return bilevel;
    }
    return image;
}

Raster GrayToBilevel(const Raster& gray) {
    Raster out = MakeRaster(gray.width, gray.height, PixelFormat::Bilevel, "image");
    for (int32_t y = 0; y < gray.height; ++y) {
        const uint8_t* src = gray.Row(y);
        uint8_t* dst = out.Row(y);
        for (int32_t x = 0; x < gray.width; ++x) {
            // Only 0 sets a bit, and any other value stays white; pixel 10 sets bit 0x20 of byte
            // 1.
            if (src[x] == 0)
                dst[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        }
    }
    return out;
}

uint64_t CountBlackDots(const Raster& bilevel) {
    uint64_t dots = 0;
    size_t fullBytes = static_cast<size_t>(bilevel.width) / 8;
    unsigned rest = static_cast<unsigned>(bilevel.width) % 8;
    // Keeps the top rest bits of the last byte: with rest 3, 0xFF00 >> 3 is 0x1FE0, truncated to
    // 0xE0, so pad bits never count.
    auto lastMask = static_cast<uint8_t>(0xFF00u >> rest);
    for (int32_t y = 0; y < bilevel.height; ++y) {
        const uint8_t* row = bilevel.Row(y);
        for (size_t i = 0; i < fullBytes; ++i)
            dots += static_cast<uint64_t>(std::popcount(row[i]));
        if (rest != 0)
            dots += static_cast<uint64_t>(
                std::popcount(static_cast<uint8_t>(row[fullBytes] & lastMask)));
    }
    return dots;
}
