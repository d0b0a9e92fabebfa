/*
 * Two helpers for the TIFF benchmarks: LibtiffWriter reads the coding fields of a TIFF file once,
 * then writes any page's rows again and again with those same fields, and NewestTiff finds the
 * file to read them from. Open turns a libtiff failure into std::runtime_error, and TiffHandle
 * closes every opened file when it leaves scope, thrown exception included.
 */
#include "tiff_writer.h"

#include <tiffio.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle Open(const std::string& path, const char* mode) {
    TiffHandle tif(TIFFOpen(path.c_str(), mode));
    if (tif == nullptr)
        throw std::runtime_error(path + ": libtiff cannot open it");
    return tif;
}

} // namespace

LibtiffWriter::LibtiffWriter(const std::string& model) {
    TiffHandle tif = Open(model, "r");
    TIFF* t = tif.get();
    // TIFFGetFieldDefaulted gives libtiff's default when the model lacks a tag, so these fields
    // always get a value; photometric has no default, hence the throw below.
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip_);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression_);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bitsPerSample_);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel_);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar_);
    TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &fillOrder_);
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &resolutionUnit_);
    if (TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric_) != 1)
        throw std::runtime_error(model + ": no photometric interpretation");
    // The resolutions stay 0 when the model has none.
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &xResolution_);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &yResolution_);
}

uint64_t LibtiffWriter::Write(const BenchPage& page, const std::string& path) const {
    {
        // The block ends before file_size, so the handle is closed and libtiff has written the
        // last strip and the directory; measured inside it, the size would be of an unfinished
        // file.
        TiffHandle tif = Open(path, "w");
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, resolutionUnit_);
        // TIFFSetField is variadic and takes resolutions as double.
        TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<double>(xResolution_));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<double>(yResolution_));
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression_);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip_);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, planar_);
        TIFFSetField(t, TIFFTAG_FILLORDER, fillOrder_);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel_);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bitsPerSample_);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric_);
        // A row that fails throws out of the block; the handle still closes the file on the way
        // out.
        for (int32_t y = 0; y < page.height; ++y)
            // libtiff takes non-const rows; without a predictor it only reads them.
            if (TIFFWriteScanline(t, const_cast<uint8_t*>(page.Row(y)), static_cast<uint32_t>(y),
                                  0) != 1)
                throw std::runtime_error(path + ": row not written");
    }
    return std::filesystem::file_size(path);
}

// Compares last write times; on equal times the first entry met stays, and a folder with no ".tif"
// file answers "".
std::string NewestTiff(const std::string& folder) {
    std::string newest;
    std::filesystem::file_time_type when{};
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tif" &&
            (newest.empty() || entry.last_write_time() > when)) {
            newest = entry.path().string();
            when = entry.last_write_time();
        }
    return newest;
}
