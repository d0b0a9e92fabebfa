// OxaState: the render state, one per Initialize, zero-filled at creation and owned by the
// plug-in until Terminate. The host holds it only as an opaque pointer.
#pragma once

#include "color/cmm.h"
#include "config/config.h"
#include "core/oxa_interface.h"
#include "stream/gsd.h"
#include "tiff/tiff_dump.h"

#include <cstdint>

struct OxaState {
    OxaConfig config;
    int32_t iSide; // 1-based side number within the document
    void* pUserContext;
    char cCfgFile[OXA_PATH_SIZE];
    char cCfgSect[OXA_PATH_SIZE];
    OxaFormatDesc format;
    uint32_t uSheetsDone;
    uint32_t uSidesDone;
    uint32_t uSheetSidesDone;
    OxaRect sideRect;
    int32_t iPaperWidth; // thousandths of an inch
    int32_t iPaperLength;
    int32_t iDpiX;
    int32_t iDpiY;
    int32_t iPaperWidthPx;
    int32_t iPaperLengthPx;
    void* pHostContext;
    int16_t sMediaSource;
    char cMediaName[38];
    void* hHalftone;
    TiffFile* pTiffFile;
    OxaTiff tiff;
    OxaTiffOptions tiffOptions; // filled at every document begin
    OxaCmm cmm;
    GsdStream stream;
    uint16_t grayTables[3][256];
    uint32_t uDotCount;
    uint32_t uDataType;
    uint32_t uNewSide;
};
