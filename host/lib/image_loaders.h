// Decoders of the raster input formats. Each answers the file's images in order (PNM and
// TIFF files may hold several) or throws HostError naming the file and what is wrong with it.
// Gray images that hold only pure black and white come back Bilevel.
#pragma once

#include "raster.h"

#include <cstdint>
#include <string>
#include <vector>

// PBM, PGM, PPM in plain (P1-P3) and raw (P4-P6) form; several images may follow each other.
std::vector<Raster> LoadPnm(const std::vector<uint8_t>& bytes, const std::string& name);
// PNG of any colour type and depth; transparency is laid over white.
std::vector<Raster> LoadPng(const std::vector<uint8_t>& bytes, const std::string& name);
// Every directory (page) of a TIFF file; messages call it `name`.
std::vector<Raster> LoadTiff(const std::string& path, const std::string& name);
inline std::vector<Raster> LoadTiff(const std::string& path) {
    return LoadTiff(path, path);
}
