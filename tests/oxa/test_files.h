// Test inputs written by the tests themselves (in a TempDir): PNG, TIFF and PDF files made with
// libpng, libtiff and a small PDF writer of our own.
#pragma once

#include "raster.h"
#include "support/temp_dir.h"

#include <string>
#include <vector>

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// A PNG of a Gray8 or Rgb24 raster.
void WritePng(const std::string& path, const Raster& image);
// A TIFF with one page per raster (Bilevel pages min-is-white, the others gray or RGB).
void WriteTiff(const std::string& path, const std::vector<Raster>& pages);

// A PDF page: its size in points and its content stream (PDF graphics operators).
struct PdfPageSpec {
    double width;
    double height;
    std::string content;
};
// A PDF document with these pages, cross-reference table and all.
std::string MakePdf(const std::vector<PdfPageSpec>& pages);

// A gray ramp from white at the left to black at the right, with a black top-left block.
Raster GrayRamp(int32_t width, int32_t height);
