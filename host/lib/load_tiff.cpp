#include "host_error.h"
#include "image_loaders.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {

// libtiff reports through this handler instead of printing; the first error is kept.
int KeepError(TIFF*, void* userData, const char*, const char* format, va_list args) {
    auto* message = static_cast<std::string*>(userData);
    if (message->empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        *message = text;
    }
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

class TiffReader {
  public:
    TiffReader(const std::string& path, const std::string& name) : name_(name) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &error_);
        TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
        tif_.reset(TIFFOpenExt(path.c_str(), "r", options));
        TIFFOpenOptionsFree(options);
        if (!tif_)
            Fail("not a readable TIFF image");
    }

    std::vector<Raster> ReadPages() {
        std::vector<Raster> pages;
        do {
            pages.push_back(SimplestForm(ReadPage(static_cast<int>(pages.size()) + 1)));
        } while (TIFFReadDirectory(tif_.get()) == 1);
        if (!error_.empty())
            Fail("corrupt TIFF directory");
        return pages;
    }

  private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw HostError(name_ + ": " + what + (error_.empty() ? "" : " (" + error_ + ")"));
    }

    Raster ReadPage(int number) {
        uint32_t width = 0;
        uint32_t height = 0;
        uint16_t bits = 1;
        uint16_t samples = 1;
        uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tif_.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif_.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif_.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        std::string what = name_ + ": page " + std::to_string(number);
        if (width > static_cast<uint32_t>(kRasterMaxSide) ||
            height > static_cast<uint32_t>(kRasterMaxSide))
            Fail("page " + std::to_string(number) + " is too large");
        bool gray = samples == 1 && (photometric == PHOTOMETRIC_MINISWHITE ||
                                     photometric == PHOTOMETRIC_MINISBLACK);
        if (gray && bits == 1 && !TIFFIsTiled(tif_.get()))
            return ReadBilevel(width, height, photometric == PHOTOMETRIC_MINISBLACK, what);
        return ReadRgba(width, height, gray, what);
    }

    Raster ReadBilevel(uint32_t width, uint32_t height, bool invert, const std::string& what) {
        Raster image = MakeRaster(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                  PixelFormat::Bilevel, what);
        if (static_cast<size_t>(TIFFScanlineSize(tif_.get())) != image.stride)
            Fail("unexpected scan line size");
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = image.Row(static_cast<int32_t>(y));
            if (TIFFReadScanline(tif_.get(), row, y, 0) < 0)
                Fail("corrupt image data");
            if (invert) {
                for (size_t i = 0; i < image.stride; ++i)
                    row[i] = static_cast<uint8_t>(~row[i]);
            }
            if (width % 8 != 0)
                row[image.stride - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
        }
        return image;
    }

    // Everything else goes through libtiff's RGBA reader; gray pages stay gray.
    Raster ReadRgba(uint32_t width, uint32_t height, bool gray, const std::string& what) {
        Raster image = MakeRaster(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                  gray ? PixelFormat::Gray8 : PixelFormat::Rgb24, what);
        std::vector<uint32_t> rgba(static_cast<size_t>(width) * height);
        if (TIFFReadRGBAImageOriented(tif_.get(), width, height, rgba.data(), ORIENTATION_TOPLEFT,
                                      0) == 0)
            Fail("cannot decode page");
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = image.Row(static_cast<int32_t>(y));
            const uint32_t* src = rgba.data() + static_cast<size_t>(y) * width;
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t a = TIFFGetA(src[x]);
                auto over = [a](uint32_t c) {
                    return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
                };
                if (gray) {
                    row[x] = over(TIFFGetR(src[x]));
                } else {
                    row[x * 3] = over(TIFFGetR(src[x]));
                    row[x * 3 + 1] = over(TIFFGetG(src[x]));
                    row[x * 3 + 2] = over(TIFFGetB(src[x]));
                }
            }
        }
        return image;
    }

    std::string name_;
    std::string error_;
    std::unique_ptr<TIFF, TiffCloser> tif_;
};

} // namespace

std::vector<Raster> LoadTiff(const std::string& path, const std::string& name) {
    return TiffReader(path, name).ReadPages();
}
