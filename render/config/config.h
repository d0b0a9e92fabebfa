// OxaConfig: the plug-in's settings record, at the start of every render state. Defaults come
// from ConfigSetDefaults, then the INI section named at Initialize, then the host's private
// job data at every document begin.
#pragma once

#include <cstdint>

inline constexpr unsigned OCM_OBJECT_IMAGE = 0;
inline constexpr unsigned OCM_OBJECT_TEXT = 1;
inline constexpr unsigned OCM_OBJECT_GRAPHICS = 2;
inline constexpr unsigned OCM_OBJECT_IMAGE_GRAY = 3;
inline constexpr unsigned OCM_OBJECT_COUNT = 4;

inline constexpr unsigned OXA_PATH_SIZE = 260;

struct OxaSize {
    int32_t cx;
    int32_t cy;
};

struct OxaConfig {
    OxaSize szDpi;
    uint32_t bCmm;
    uint32_t uFormat;
    uint32_t ulCaps;
    uint32_t uFeedEdge;
    uint8_t ucDuplexMode;
    uint32_t ulMediaFlags;
    uint32_t ulOptions;
    uint32_t ulManDuplexFlags;
    int16_t sManDuplexBin;
    int16_t sContrast;
    int16_t sBrightness;
    uint32_t bErrDiff;
    uint32_t uTransMode;
    uint32_t uTransROP;
    uint32_t uBrushScaleDpi;
    uint32_t uPenScaleDpi;
    uint32_t uCompression;
    uint32_t uEncoding;
    uint32_t uIntents[OCM_OBJECT_COUNT];
    uint32_t bK[OCM_OBJECT_COUNT];
    char cHalftone[OXA_PATH_SIZE];
    char cProfile[OXA_PATH_SIZE];
    uint32_t bIgnWcs;
    uint32_t bIgnoreOEM;
    uint32_t bSaveTiffs;
    uint32_t bEmbedProfile;
    int32_t iQuality;
    char cMedia[32];
    char cCmmModule[OXA_PATH_SIZE];
    uint32_t bUseCw;
    char cRscDir[OXA_PATH_SIZE];
    int32_t iData1;
    int32_t iData2;
    int32_t iData3;
    int32_t iData4;
    uint32_t bRasterTrapping;
    int32_t dmCollate;
    int32_t dmCopies;
    int32_t sMediaTypeIndex;
    int32_t sFrontCover;
    int32_t sBackCover;
    int32_t sFrontBin;
    int32_t sBackBin;
    int32_t sFrontMediaIndex;
    int32_t sBackMediaIndex;
    int32_t sOrientation;
    char sUserName[OXA_PATH_SIZE];
    int32_t sHold;
    char szHoldKey[OXA_PATH_SIZE];
    int32_t sSection;
    char szSectionKey[OXA_PATH_SIZE];
    int32_t sDuplex;
    int32_t dmColor;
    int32_t dmPaper;
    int32_t sScale;
    int32_t sBookletPrint;
};

// Stores the defaults of a new render state into a zero-filled record.
void ConfigSetDefaults(OxaConfig* config);
