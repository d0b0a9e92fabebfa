/*
 * Decodes a PNG held in memory through libpng's simplified API into a gray or RGB raster, with any
 * transparency laid over white. The image's size is checked against the shared limits before
 * anything is decoded. PngHeader builds a reader only to read the header, while LoadPng builds one
 * and decodes. The resolution comes from a separate walk over the raw chunks.
 */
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
    // Chunks start after the 8-byte signature. Each one is a 4-byte length, a 4-byte type, its
    // data and a 4-byte CRC, which is where the 12 bytes besides the length come from. A length
    // that runs past the end stops the walk.
    for (size_t at = 8; bytes.size() - at >= 12;) {
        uint32_t length = BigEndian32(&bytes[at]);
        const uint8_t* type = &bytes[at + 4];
        if (std::memcmp(type, "IDAT", 4) == 0 || length > bytes.size() - at - 12)
            break;
        // pHYs holds two 4-byte pixel counts and a unit byte, where 1 means per metre. For
        // example, 2835 per metre gives 2835 * 0.0254 = 72.0 dpi.
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9 && bytes[at + 16] == 1) {
            view.xdpi = BigEndian32(&bytes[at + 8]) * kInchesPerMetre;
            view.ydpi = BigEndian32(&bytes[at + 12]) * kInchesPerMetre;
            break;
        }
        at += size_t{length} + 12;
    }
    return view;
}

// libpng's simplified reader over a file's bytes; the image's size is checked against the
// limits before anything is decoded.
class PngReader {
  public:
    PngReader(const std::vector<uint8_t>& bytes, const std::string& name) : name_(name) {
        // The simplified API expects a zeroed structure with its version set before begin_read.
        std::memset(&png_, 0, sizeof png_);
        png_.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&png_, bytes.data(), bytes.size()))
            Fail("not a readable PNG image");
        color_ = (png_.format & PNG_FORMAT_FLAG_COLOR) != 0;
        // Because the requested format has no alpha, libpng composes any transparency over the
        // background given to finish_read, here white.
        png_.format = color_ ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
        std::string breach = ImageLimitBreach(
            png_.width, png_.height, uint64_t{png_.width} * png_.height * (color_ ? 3 : 1));
        if (!breach.empty())
            throw HostError(name + ": " + breach);
        header_.width = static_cast<int32_t>(png_.width);
        header_.height = static_cast<int32_t>(png_.height);
        header_.view = PngView(bytes);
    }
    ~PngReader() { png_image_free(&png_); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    const ImageHeader& Header() const { return header_; }

    Raster Read() {
        Raster image = MakeRaster(header_.width, header_.height,
                                  color_ ? PixelFormat::Rgb24 : PixelFormat::Gray8, name_);
        png_color white{255, 255, 255};
        if (!png_image_finish_read(&png_, &white, image.pixels.data(),
                                   static_cast<png_int_32>(image.stride), nullptr))
            Fail("corrupt PNG image");
        image.view = header_.view;
        return SimplestForm(std::move(image));
    }

  private:
    [[noreturn]] void Fail(const char* what) const {
        throw HostError(name_ + ": " + what + " (" + png_.message + ")");
    }

    std::string name_;
    png_image png_;
    bool color_ = false;
    ImageHeader header_;
};

} // namespace

ImageHeader PngHeader(const std::vector<uint8_t>& bytes, const std::string& name) {
    return PngReader(bytes, name).Header();
}

Raster LoadPng(const std::vector<uint8_t>& bytes, const std::string& name) {
    return PngReader(bytes, name).Read();
}
