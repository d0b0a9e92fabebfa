// Decoders of the raster input formats. Each answers the file's images in order (PNM and
// TIFF files may hold several) or throws HostError naming the file and what is wrong with it.
// Gray images that hold only pure black and white come back Bilevel. Rows come in the order
// the file stores them; the image's view says how they are meant to be shown.
#pragma once

#include "raster.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// PBM, PGM, PPM in plain (P1-P3) and raw (P4-P6) form; several images may follow each other.
// Opening reads the file through once, one image's raster at a time, to find where each
// image starts and to refuse a broken file before it prints; Read decodes one image again.
class PnmFile {
  public:
    PnmFile(std::vector<uint8_t> bytes, std::string name);
    const std::vector<ImageHeader>& Pages() const { return headers_; }
    Raster Read(size_t page) const;

  private:
    std::vector<uint8_t> bytes_;
    std::string name_;
    std::vector<size_t> starts_;
    std::vector<ImageHeader> headers_;
};
// PNG of any colour type and depth; transparency is laid over white. Its resolution comes
// from the pHYs chunk. PngHeader reads only what comes before the pixels.
Raster LoadPng(const std::vector<uint8_t>& bytes, const std::string& name);
ImageHeader PngHeader(const std::vector<uint8_t>& bytes, const std::string& name);

// A TIFF file read a page (directory) at a time: Pages answers what every directory says,
// read when the file is opened; Read decodes one page, holding no more than its raster (and
// for the formats decoded through libtiff's RGBA reader a strip or row of tiles in RGBA).
class TiffFile {
  public:
    // Messages call the file `name`.
    TiffFile(const std::string& path, const std::string& name);
    explicit TiffFile(const std::string& path) : TiffFile(path, path) {}
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;
    const std::vector<ImageHeader>& Pages() const;
    Raster Read(size_t page);

  private:
    class Reader;
    std::unique_ptr<Reader> reader_;
};
