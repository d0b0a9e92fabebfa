/*
 * Reads TIFF pages through libtiff into bilevel, gray or RGB rasters. Opening a file scans every
 * directory once and records its size, bilevel flag, orientation and resolution. Each libtiff
 * error message is kept for HostError, and libtiff's own allocations are capped. Read selects a
 * directory and picks one of three paths: 1-bit strip pages as packed scan lines, 8-bit chunky
 * gray or RGB as byte scan lines, and everything else through the RGBA reader laid over white.
 * TiffFile forwards to a Reader it owns.
 */
#include "host_error.h"
#include "image_loaders.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {

// libtiff reports through this handler instead of printing; the first error is kept.
int KeepError(TIFF*, void* userData, const char*, const char* format, va_list args) {
    // Only the first error is formatted, truncated to 511 characters; returning 1 reports it as
    // handled.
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

// These deleters let unique_ptr close the file and end the RGBA reader on every way out, thrown
// errors included.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

struct RgbaImageEnd {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// Pixels per inch from a resolution tag and its unit; 0 when the file gives no physical size.
double PixelsPerInch(float value, uint16_t unit) {
    // !(value > 0) also rejects NaN. An unknown unit or RESUNIT_NONE gives 0. For example, 118.11
    // per centimetre gives 118.11 * 2.54 = 300 dpi.
    if (!(value > 0))
        return 0;
    if (unit == RESUNIT_INCH)
        return value;
    if (unit == RESUNIT_CENTIMETER)
        return value * 2.54;
    return 0;
}

} // namespace

// The directory fields a page is read by.
struct TiffPageFormat {
    uint16_t bits = 1;
    uint16_t samples = 1;
    // Photometric is read with plain TIFFGetField, so a page without the tag keeps min-is-white.
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    bool tiled = false;

    bool Gray() const {
        return samples == 1 &&
               (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    }
    // Gray or RGB bytes that scan lines deliver as they are.
    bool ScanlineBytes() const {
        // Tiled, planar, palette, 16-bit or alpha pages fail this test and go to the RGBA reader.
        return bits == 8 && !tiled && planar == PLANARCONFIG_CONTIG &&
               (Gray() || (samples == 3 && photometric == PHOTOMETRIC_RGB));
    }
};

class TiffFile::Reader {
  public:
    Reader(const std::string& path, const std::string& name) : name_(name) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &error_);
        TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
        // No single allocation of libtiff's own may pass what an image may take.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kRasterMaxBytes));
        tif_.reset(TIFFOpenExt(path.c_str(), "r", options));
        TIFFOpenOptionsFree(options);
        if (!tif_)
            Fail("not a readable TIFF image");
        // Header throws when a page breaks the size limits. TIFFReadDirectory returns 1 while it
        // moves on to another directory, and a failing read leaves its message in error_, which is
        // checked after the loop.
        do {
            headers_.push_back(Header());
        } while (TIFFReadDirectory(tif_.get()) == 1);
        if (!error_.empty())
            Fail("corrupt TIFF directory");
    }

    const std::vector<ImageHeader>& Pages() const { return headers_; }

    Raster Read(size_t index) {
        std::string page = "page " + std::to_string(index + 1);
        if (TIFFSetDirectory(tif_.get(), static_cast<tdir_t>(index)) != 1)
            Fail(page + ": corrupt TIFF directory");
        const ImageHeader& header = headers_[index];
        // The format is read again because it belongs to the directory just selected.
        TiffPageFormat format = Format();
        auto width = static_cast<uint32_t>(header.width);
        auto height = static_cast<uint32_t>(header.height);
        Raster image;
        if (format.Gray() && format.bits == 1 && !format.tiled)
            image = ReadBilevel(width, height, format, page);
        else if (format.ScanlineBytes())
            image = ReadScanlineBytes(width, height, format, page);
        else
            image = ReadRgba(width, height, format.Gray(), page);
        image.view = header.view;
        return SimplestForm(std::move(image));
    }

  private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw HostError(name_ + ": " + what + (error_.empty() ? "" : " (" + error_ + ")"));
    }

    TiffPageFormat Format() const {
        TiffPageFormat f;
        TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_BITSPERSAMPLE, &f.bits);
        TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_SAMPLESPERPIXEL, &f.samples);
        TIFFGetField(tif_.get(), TIFFTAG_PHOTOMETRIC, &f.photometric);
        TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_PLANARCONFIG, &f.planar);
        f.tiled = TIFFIsTiled(tif_.get()) != 0;
        return f;
    }

    // What the current directory says of its page, without reading a pixel.
    ImageHeader Header() const {
        uint32_t width = 0;
        uint32_t height = 0;
        uint16_t orientation = ORIENTATION_TOPLEFT;
        uint16_t unit = RESUNIT_INCH;
        float xres = 0;
        float yres = 0;
        TIFFGetField(tif_.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif_.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_ORIENTATION, &orientation);
        TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetField(tif_.get(), TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tif_.get(), TIFFTAG_YRESOLUTION, &yres);
        // Only the dimensions are judged here, with the byte count given as 0.
        std::string breach = ImageLimitBreach(width, height, 0);
        if (!breach.empty())
            Fail("page " + std::to_string(headers_.size() + 1) + ": " + breach);
        TiffPageFormat format = Format();
        ImageHeader header;
        header.width = static_cast<int32_t>(width);
        header.height = static_cast<int32_t>(height);
        header.bilevel = format.Gray() && format.bits == 1;
        header.view.orientation = orientation;
        header.view.xdpi = PixelsPerInch(xres, unit);
        header.view.ydpi = PixelsPerInch(yres, unit);
        return header;
    }

    Raster NewRaster(uint32_t width, uint32_t height, PixelFormat format,
                     const std::string& page) const {
        return MakeRaster(static_cast<int32_t>(width), static_cast<int32_t>(height), format,
                          name_ + ": " + page);
    }

    void ReadScanline(uint8_t* row, uint32_t y, size_t bytes) {
        // Matching libtiff's scan line size to the stride first ensures a read stays within the
        // row.
        if (static_cast<size_t>(TIFFScanlineSize(tif_.get())) != bytes)
            Fail("unexpected scan line size");
        if (TIFFReadScanline(tif_.get(), row, y, 0) < 0)
            Fail("corrupt image data");
    }

    Raster ReadBilevel(uint32_t width, uint32_t height, const TiffPageFormat& format,
                       const std::string& page) {
        Raster image = NewRaster(width, height, PixelFormat::Bilevel, page);
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = image.Row(static_cast<int32_t>(y));
            ReadScanline(row, y, image.stride);
            // Set bits mean black, as in min-is-white data, so min-is-black rows are inverted. Pad
            // bits are cleared after the inversion; at width 13, the last byte keeps 0xFF00 >> 5 =
            // 0xF8.
            if (format.photometric == PHOTOMETRIC_MINISBLACK) {
                for (size_t i = 0; i < image.stride; ++i)
                    row[i] = static_cast<uint8_t>(~row[i]);
            }
            if (width % 8 != 0)
                row[image.stride - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
        }
        return image;
    }

    // 8-bit gray and RGB, a scan line at a time straight into the raster.
    Raster ReadScanlineBytes(uint32_t width, uint32_t height, const TiffPageFormat& format,
                             const std::string& page) {
        Raster image =
            NewRaster(width, height, format.Gray() ? PixelFormat::Gray8 : PixelFormat::Rgb24, page);
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = image.Row(static_cast<int32_t>(y));
            ReadScanline(row, y, image.stride);
            // Gray is kept with 0 as black, so min-is-white samples become 255 - v; RGB rows stay
            // as read.
            if (format.photometric == PHOTOMETRIC_MINISWHITE) {
                for (size_t i = 0; i < image.stride; ++i)
                    row[i] = static_cast<uint8_t>(255 - row[i]);
            }
        }
        return image;
    }

    // Everything else goes through libtiff's RGBA reader a strip or a row of tiles at a time;
    // gray pages stay gray. The RGBA buffer counts against the image's limit with the raster.
    Raster ReadRgba(uint32_t width, uint32_t height, bool gray, const std::string& page) {
        char message[1024] = "";
        TIFFRGBAImage rgbaImage{};
        if (TIFFRGBAImageOK(tif_.get(), message) != 1 ||
            TIFFRGBAImageBegin(&rgbaImage, tif_.get(), 0, message) != 1)
            Fail(page + ": cannot decode page (" + message + ")");
        std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&rgbaImage);
        // Rows in stored order: the page applies the orientation when it samples the image.
        rgbaImage.req_orientation = rgbaImage.orientation;
        uint32_t chunk = height;
        if (TIFFIsTiled(tif_.get()))
            TIFFGetField(tif_.get(), TIFFTAG_TILELENGTH, &chunk);
        else
            TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_ROWSPERSTRIP, &chunk);
        // A missing, zero or oversized row count is clamped into 1..height. For example, libtiff's
        // default of 2^32-1 on a 1000-row page gives one 1000-row chunk.
        chunk = std::clamp<uint32_t>(chunk, 1, height);
        PixelFormat format = gray ? PixelFormat::Gray8 : PixelFormat::Rgb24;
        // For example, 256-row strips on a 2000-pixel-wide page need 256 * 2000 * 4 = 2048000
        // buffer bytes, which are added to the raster's bytes for the limit check.
        uint64_t buffer = uint64_t{chunk} * width * 4;
        std::string breach = ImageLimitBreach(
            width, height,
            RasterRowBytes(static_cast<int32_t>(width), format) * uint64_t{height} + buffer);
        if (!breach.empty())
            Fail(page + ": " + breach);
        Raster image = NewRaster(width, height, format, page);
        std::vector<uint32_t> rgba(static_cast<size_t>(chunk) * width);
        for (uint32_t top = 0; top < height; top += chunk) {
            uint32_t rows = std::min(chunk, height - top);
            rgbaImage.row_offset = static_cast<int>(top);
            rgbaImage.col_offset = 0;
            if (TIFFRGBAImageGet(&rgbaImage, rgba.data(), width, rows) != 1)
                Fail(page + ": cannot decode page");
            for (uint32_t y = 0; y < rows; ++y)
                OverWhite(rgba.data() + static_cast<size_t>(y) * width, width, gray,
                          image.Row(static_cast<int32_t>(top + y)));
        }
        return image;
    }

    // One row of RGBA pixels laid over white into gray or RGB bytes.
    static void OverWhite(const uint32_t* src, uint32_t width, bool gray, uint8_t* row) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t a = TIFFGetA(src[x]);
            auto over = [a](uint32_t c) {
                // Alpha 255 keeps c and alpha 0 gives white. c = 0 with alpha 128 gives (0 + 255 *
                // 127 + 127) / 255 = 127.
                return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
            };
            if (gray) {
                // Gray pages take the red channel, because the RGBA reader repeats a gray level in
                // all three colours.
                row[x] = over(TIFFGetR(src[x]));
            } else {
                row[x * 3] = over(TIFFGetR(src[x]));
                row[x * 3 + 1] = over(TIFFGetG(src[x]));
                row[x * 3 + 2] = over(TIFFGetB(src[x]));
            }
        }
    }

    std::string name_;
    std::string error_;
    // tif_ is declared after error_, so the file is closed before error_ is destroyed and a
    // message from TIFFClose still has a target.
    std::unique_ptr<TIFF, TiffCloser> tif_;
    std::vector<ImageHeader> headers_;
};

TiffFile::TiffFile(const std::string& path, const std::string& name)
    : reader_(std::make_unique<Reader>(path, name)) {}
TiffFile::~TiffFile() = default;

const std::vector<ImageHeader>& TiffFile::Pages() const {
    return reader_->Pages();
}

Raster TiffFile::Read(size_t page) {
    return reader_->Read(page);
}
