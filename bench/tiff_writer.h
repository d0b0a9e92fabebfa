// libtiff alone writing a page's rows, with the coding fields of a TIFF file that the
// plug-in's dump wrote: the yardstick of what the dump adds to libtiff's own work.
#pragma once

#include "bench_pages.h"

#include <cstdint>
#include <string>

class LibtiffWriter {
  public:
    // Reads the fields of `model`; throws std::runtime_error when it cannot.
    explicit LibtiffWriter(const std::string& model);
    // Writes every row of `page` to `path` with TIFFWriteScanline: the file's size. Throws
    // std::runtime_error on failure.
    uint64_t Write(const BenchPage& page, const std::string& path) const;

  private:
    uint32_t rowsPerStrip_ = 0;
    uint16_t compression_ = 0;
    uint16_t photometric_ = 0;
    uint16_t bitsPerSample_ = 0;
    uint16_t samplesPerPixel_ = 0;
    uint16_t planar_ = 0;
    uint16_t fillOrder_ = 0;
    uint16_t resolutionUnit_ = 0;
    float xResolution_ = 0;
    float yResolution_ = 0;
};

// The newest file of `folder` whose name ends in ".tif", or "" when there is none.
std::string NewestTiff(const std::string& folder);
