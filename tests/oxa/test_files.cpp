/*
 * File helpers for tests. They read and write whole files, and write Raster images through
 * libpng's simplified API and through libtiff. MakePdf writes a minimal PDF, and GrayRamp makes a
 * gray test image. MakePdf numbers a catalog, a page tree, and then a page object and a content
 * stream for each page, in that order. It records each object's byte offset for the
 * cross-reference table. WriteTiff writes one directory per raster, so a list of rasters becomes a
 * multi-page TIFF.
 */
#include "test_files.h"

#include <png.h>
#include <tiffio.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The check comes after the write, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Unlike WriteFile, this throws nothing; a file that cannot be read comes back as whatever bytes
// were read, which can be none.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WritePng(const std::string& path, const Raster& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    // Rgb24 is written as RGB, and every other format as one gray byte per pixel; the stride lets
    // padded rows be read correctly.
    png.format = image.format == PixelFormat::Rgb24 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(),
                                 static_cast<png_int_32>(image.stride), nullptr))
        throw std::runtime_error("cannot write " + path);
}

void WriteTiff(const std::string& path, const std::vector<Raster>& pages) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        throw std::runtime_error("cannot write " + path);
    for (const Raster& page : pages) {
        bool bits = page.format == PixelFormat::Bilevel;
        bool rgb = page.format == PixelFormat::Rgb24;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
        // Bilevel pages use 1 bit per sample with 0 as white and CCITT Group 4; gray and RGB pages
        // use 8 bits and LZW.
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits ? 1 : 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, rgb ? 3 : 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     bits  ? PHOTOMETRIC_MINISWHITE
                     : rgb ? PHOTOMETRIC_RGB
                           : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, bits ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        for (int32_t y = 0; y < page.height; ++y)
            TIFFWriteScanline(tif, const_cast<uint8_t*>(page.Row(y)), static_cast<uint32_t>(y), 0);
        // Each written directory ends one page, and the next fields start the next page.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

std::string MakePdf(const std::vector<PdfPageSpec>& pages) {
    std::vector<std::string> objects;
    std::string kids;
    // Page i is object 3 + 2i and its content is 3 + 2i + 1; with two pages, the pages are objects
    // 3 and 5 and their contents are 4 and 6.
    size_t first = 3; // 1 catalog, 2 page tree, then a page and its content per page
    for (size_t i = 0; i < pages.size(); ++i) {
        size_t page = first + 2 * i;
        kids += std::to_string(page) + " 0 R ";
    }
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                      std::to_string(pages.size()) + " >>");
    for (size_t i = 0; i < pages.size(); ++i) {
        const PdfPageSpec& p = pages[i];
        std::ostringstream box;
        box << "0 0 " << p.width << " " << p.height;
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + box.str() + "] /Contents " +
                          std::to_string(first + 2 * i + 1) + " 0 R >>");
        // /Length counts only the content, not the newlines around it.
        objects.push_back("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" +
                          p.content + "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    // offsets[k] is the byte position of object k + 1's "obj" line, which its xref entry records.
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    // The table starts at object 0, the free-list head with generation 65535, so it has one entry
    // more than there are objects.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        // Each entry is exactly 20 bytes: a 10-digit offset, a space, a 5-digit generation, a
        // space, 'n', a space and a newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    // startxref gives the byte position of the "xref" line recorded above.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

Raster GrayRamp(int32_t width, int32_t height) {
    Raster image = MakeRaster(width, height, PixelFormat::Gray8, "ramp");
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The top-left quarter is black (0); elsewhere the value falls from 255 at x = 0 to 0
            // at x = width - 1, so width 5 gives 255, 192, 128, 64, 0.
            bool block = x < width / 4 && y < height / 4;
            image.Row(y)[x] = block ? 0 : static_cast<uint8_t>(255 - x * 255 / (width - 1));
        }
    }
    return image;
}
