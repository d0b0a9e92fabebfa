// OxaTiff: the diagnostic TIFF dump state of a render state.
#pragma once

#include <cstdint>

struct OxaTiffOptions {
    int32_t iCompression;
    uint32_t uEncoding;
    uint8_t ucFill;
};

struct OxaTiff {
    char* pPattern;
    uint32_t cbScan;
    uint8_t* pScan;
    OxaTiffOptions options;
};

struct TiffFile;

// Releases the dump state.
void OxaTiffDeinitialize(OxaTiff* tiff);
