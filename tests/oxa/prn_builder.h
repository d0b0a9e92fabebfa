// Test helpers that write printer streams without the plug-in: pages are T.85-coded by
// jbig-kit's own encoder and framed as the plug-in frames them, and every piece can be left
// out or broken on purpose. Also: deterministic test bitmaps.
#pragma once

#include "raster.h"

#include <cstdint>
#include <string>
#include <vector>

// One T.85 image of a Bilevel raster, coded by jbig-kit with its default options.
std::vector<uint8_t> EncodeT85(const Raster& image);

// A bitmap with text-like strokes and a halftone-like area, width not a multiple of 8.
Raster TestBitmap(int32_t width, int32_t height, uint32_t seed);

class PrnBuilder {
  public:
    PrnBuilder& Uel();
    PrnBuilder& Line(const std::string& text); // CR LF is added
    PrnBuilder& Raw(const std::string& bytes);
    PrnBuilder& Chunk(const std::vector<uint8_t>& data, size_t from, size_t length);
    // A whole page: PAGESTATUS=START, PAPERWIDTH, PAPERLENGTH, the image in chunks of at most
    // `chunkSize` bytes, DATATYPE, DOTCOUNT and PAGESTATUS=END.
    PrnBuilder& Page(const Raster& image, size_t chunkSize = 32768);
    // The plug-in's job header and job end around `pages`.
    static std::string Job(const std::vector<Raster>& pages);

    const std::string& bytes() const { return bytes_; }
    std::vector<uint8_t> data() const { return {bytes_.begin(), bytes_.end()}; }

  private:
    std::string bytes_;
};
