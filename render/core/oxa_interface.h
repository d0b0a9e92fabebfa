// The records that cross the host interface: band formats, bands, screening layouts, device
// information, the host's document, user, sheet and side records, and the colour data
// locations. Every offset and size is part of the binary contract and is pinned below, so the
// same header gives the same layout under g++ and mingw-w64. Pixels are packed from the most
// significant bit of each byte.
#pragma once

#include <cstddef>
#include <cstdint>

// Band format codes (OCM_FORMAT_*) used by the core; the full family lives with the
// configuration symbols.
inline constexpr uint32_t OCM_FORMAT_COLOR_BGR24 = 0x1;
inline constexpr uint32_t OCM_FORMAT_COLOR_RGB24 = 0x2;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMYK4 = 0x4B;
inline constexpr uint32_t OCM_FORMAT_GRAY8_HI = 0x1000;
inline constexpr uint32_t OCM_FORMAT_GRAY1 = 0x6000;

// One plane record inside a format descriptor.
struct OxaFormatPlane {
    uint32_t uIndex;
    uint32_t uFlags; // bit 0 is read by the TIFF dump
    uint32_t uBitsPerPixel;
    uint32_t uReserved[2];
};

// A band format: compared as 176 raw bytes.
struct OxaFormatDesc {
    uint32_t uFormat;
    uint32_t uWord2;
    uint32_t uWord3;
    uint32_t uPlanes; // at most 8
    OxaFormatPlane planes[8];
};

inline constexpr uint32_t OXA_MAX_PLANES = 8;

// Flags of OxaBandPlane::ucFlags.
inline constexpr uint8_t OXA_PLANE_SCREENED_FORMAT = 0x01; // set by OxaScreenPrepare
inline constexpr uint8_t OXA_PLANE_SCREENED_BAND = 0x02;   // set by OxaScreenBand
inline constexpr uint8_t OXA_PLANE_16BIT = 0x40;           // 16 bits per component
inline constexpr uint8_t OXA_PLANE_RGB_ORDER = 0x80;       // colour bytes red first

// One plane of a band or of a layout (40 bytes).
struct OxaBandPlane {
    uint32_t uReserved0;
    uint8_t ucBitsPerPixel;
    uint8_t ucReserved5;
    uint8_t ucFlags;
    uint8_t ucReserved7;
    uint32_t uPresent; // non-zero when the plane carries pixel data
    uint32_t uReserved12;
    int32_t iWidth;
    int32_t iRows;
    int32_t iStride; // bytes from the start of one row to the next
    uint32_t uReserved28;
    uint8_t* pData; // first row
};

// One band handed to OxaBand and the colour entries.
struct OxaBandDesc {
    uint32_t uFormat;
    int32_t iX;
    int32_t iY;
    int32_t iWidth;
    int32_t iHeight;
    uint32_t uReserved20;
    OxaBandPlane planes[OXA_MAX_PLANES]; // only the format's plane count is read
};

// The layout filled by the screening entries (336 bytes).
struct OxaBandLayout {
    uint32_t uFormat;
    int32_t iX;
    int32_t iY;
    uint32_t uPlanes;
    OxaBandPlane planes[OXA_MAX_PLANES];
};

// Flags of OxaDeviceInfo::uFlags.
inline constexpr uint32_t OXA_DEVINFO_FORMAT_AT_16 = 0x2;
inline constexpr uint32_t OXA_DEVINFO_FORMAT_AT_192 = 0x4;

// Answer to query type 5 (368 bytes).
struct OxaDeviceInfo {
    uint8_t ucFeedEdge;
    uint8_t ucDuplexMode;
    uint16_t usFromInput; // byte offset 4 of the query's input record
    uint32_t uFlags;      // OR-ed into what the caller left
    int32_t iDpiX;
    int32_t iDpiY;
    OxaFormatDesc formatWithDeviceProfile; // chosen when profile id 5 is present
    OxaFormatDesc format;                  // chosen otherwise
};

// Document record of OxaDocBeginEx; only the private job data is read.
struct OxaDocInfo {
    uint8_t reserved0[36];
    uint32_t cbPrivate;
    const uint8_t* pPrivate; // may be null
};

// Record of OxaSetUserContext.
struct OxaUserContextInfo {
    uint8_t reserved0[56];
    void* pUserContext;
};

// Sheet record of OxaSheetBegin.
struct OxaSheetInfo {
    uint32_t uReserved0;
    int32_t iDpiX;
    int32_t iDpiY;
    int32_t iPaperWidth;  // thousandths of an inch
    int32_t iPaperLength; // thousandths of an inch
    int16_t sMediaSource;
    uint16_t usReserved22;
    const char* pMediaName; // NUL-terminated, may be null
    uint32_t uDocStartArg;  // handed to GsdDocStart, which ignores it
    uint32_t uReserved36;
};

// Side rectangle in pixels.
struct OxaRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Side record of OxaSideBeginEx.
struct OxaSideInfo {
    uint8_t reserved0[8];
    OxaRect rect;
};

// Kinds of QuelDataLoc::uKind.
inline constexpr uint32_t QUEL_DATALOC_MEMORY = 0;
inline constexpr uint32_t QUEL_DATALOC_RESOURCE_ID = 1;
inline constexpr uint32_t QUEL_DATALOC_FILE = 2;
inline constexpr uint32_t QUEL_DATALOC_OBJECT = 3;
inline constexpr uint32_t QUEL_DATALOC_RESOURCE_NAME = 4;

// Where a profile, world or halftone lies. Never owns what it points to.
struct QuelDataLoc {
    uint32_t uKind;
    const void* pData; // memory: bytes; resources: module; file: path; object: engine object
    union {
        uint32_t cbSize;     // memory kind: byte count (low half)
        const char* pFolder; // resource kinds: cRscDir, not read
        uint64_t u64SizeOrFolder;
    };
    const char* pSection; // resource kinds: section (resource type) name
    union {
        uintptr_t uId;     // resource by id
        const char* pName; // resource by name
        uint64_t u64Identifier;
    };
};

// Result of a profile query.
struct ProfileInfo {
    uint32_t uColorSpace; // code of the ICC data colour space
    uint32_t uChannels;
};

// Flags of CmmColor::usFlags.
inline constexpr uint16_t CMM_COLOR_16BIT = 0x1;
inline constexpr uint16_t CMM_COLOR_REVERSED = 0x2; // three components stored blue, green, red

// One colour for WorldApplyColorEx.
struct CmmColor {
    uint8_t components[16]; // up to four 8-bit or 16-bit components
    uint8_t ucCount;        // 3 or 4
    uint8_t ucReserved;
    uint16_t usFlags;
};

// Slot indices of OxaHostOps (byte offset / 8). Slots not listed keep what the host put there.
enum OxaHostOpSlot : unsigned {
    OXA_OP_DOC_RELEASE = 0,
    OXA_OP_BAND = 1,
    OXA_OP_GRAY_APPLY_COLOR = 2,
    OXA_OP_GRAY_APPLY_IMAGE = 3,
    OXA_OP_JOB_END = 8,
    OXA_OP_SIDE_END = 11,
    OXA_OP_QUERY_INFO = 12,
    OXA_OP_SHEET_END = 15,
    OXA_OP_COLOR_PROFILE_ADD = 22,
    OXA_OP_COLOR_PROFILE_REMOVE = 23,
    OXA_OP_DOC_BEGIN_EX = 24,
    OXA_OP_DOC_END = 25,
    OXA_OP_SET_USER_CONTEXT = 26,
    OXA_OP_SHEET_BEGIN = 27,
    OXA_OP_SIDE_BEGIN_EX = 29,
    OXA_OP_SCREEN_PREPARE = 31,
    OXA_OP_SCREEN_BAND = 32,
};

inline constexpr unsigned OXA_HOST_OPS_MIN_SLOTS = 33;

struct OxaState;

// The entry types of OxaHostOps, by slot.
using OxaOpPlain = int32_t (*)(OxaState*);
using OxaOpBand = int32_t (*)(OxaState*, const OxaBandDesc*);
using OxaOpGrayApplyColor = int32_t (*)(OxaState*, const void*, const uint8_t* objectKind,
                                        const void*, const uint8_t* src, uint8_t* gray);
using OxaOpGrayApplyImage = int32_t (*)(OxaState*, uint32_t objectKind, const OxaBandDesc* src,
                                        OxaBandDesc* dst);
using OxaOpQueryInfo = int32_t (*)(OxaState*, int32_t type, uint32_t cbIn, const void* in,
                                   uint32_t* cbOut, void* out);
using OxaOpColorProfileAdd = int32_t (*)(OxaState*, uint32_t id, uint32_t cb, const uint8_t* bytes);
using OxaOpColorProfileRemove = int32_t (*)(OxaState*, uint32_t id);
using OxaOpDocBeginEx = int32_t (*)(OxaState*, const OxaDocInfo*);
using OxaOpSetUserContext = int32_t (*)(OxaState*, const OxaUserContextInfo*);
using OxaOpSheetBegin = int32_t (*)(OxaState*, const OxaSheetInfo*);
using OxaOpSideBeginEx = int32_t (*)(OxaState*, const OxaSideInfo*);
using OxaOpScreenPrepare = int32_t (*)(OxaState*, uint32_t format, const int32_t* geometry,
                                       OxaBandLayout* layout);
using OxaOpScreenBand = int32_t (*)(OxaState*, const OxaBandDesc*, OxaBandLayout* layout);

// The host's operation table: pointer-sized slots, at least OXA_HOST_OPS_MIN_SLOTS of them.
struct OxaHostOps {
    void* slots[OXA_HOST_OPS_MIN_SLOTS];
};

static_assert(sizeof(OxaFormatPlane) == 20);
static_assert(offsetof(OxaFormatDesc, uPlanes) == 12);
static_assert(offsetof(OxaFormatDesc, planes) == 16);
static_assert(sizeof(OxaFormatDesc) == 176);

static_assert(offsetof(OxaBandPlane, ucBitsPerPixel) == 4);
static_assert(offsetof(OxaBandPlane, ucFlags) == 6);
static_assert(offsetof(OxaBandPlane, uPresent) == 8);
static_assert(offsetof(OxaBandPlane, iWidth) == 16);
static_assert(offsetof(OxaBandPlane, iRows) == 20);
static_assert(offsetof(OxaBandPlane, iStride) == 24);
static_assert(offsetof(OxaBandPlane, pData) == 32);
static_assert(sizeof(OxaBandPlane) == 40);

static_assert(offsetof(OxaBandDesc, iX) == 4);
static_assert(offsetof(OxaBandDesc, iY) == 8);
static_assert(offsetof(OxaBandDesc, iWidth) == 12);
static_assert(offsetof(OxaBandDesc, iHeight) == 16);
static_assert(offsetof(OxaBandDesc, planes) == 24);

static_assert(offsetof(OxaBandLayout, uPlanes) == 12);
static_assert(offsetof(OxaBandLayout, planes) == 16);
static_assert(sizeof(OxaBandLayout) == 336);

static_assert(offsetof(OxaDeviceInfo, ucDuplexMode) == 1);
static_assert(offsetof(OxaDeviceInfo, usFromInput) == 2);
static_assert(offsetof(OxaDeviceInfo, uFlags) == 4);
static_assert(offsetof(OxaDeviceInfo, iDpiX) == 8);
static_assert(offsetof(OxaDeviceInfo, iDpiY) == 12);
static_assert(offsetof(OxaDeviceInfo, formatWithDeviceProfile) == 16);
static_assert(offsetof(OxaDeviceInfo, format) == 192);
static_assert(sizeof(OxaDeviceInfo) == 368);

static_assert(offsetof(OxaDocInfo, cbPrivate) == 36);
static_assert(offsetof(OxaDocInfo, pPrivate) == 40);
static_assert(offsetof(OxaUserContextInfo, pUserContext) == 56);
static_assert(sizeof(OxaUserContextInfo) == 64);

static_assert(offsetof(OxaSheetInfo, iDpiX) == 4);
static_assert(offsetof(OxaSheetInfo, iDpiY) == 8);
static_assert(offsetof(OxaSheetInfo, iPaperWidth) == 12);
static_assert(offsetof(OxaSheetInfo, iPaperLength) == 16);
static_assert(offsetof(OxaSheetInfo, sMediaSource) == 20);
static_assert(offsetof(OxaSheetInfo, pMediaName) == 24);
static_assert(offsetof(OxaSheetInfo, uDocStartArg) == 32);
static_assert(offsetof(OxaSideInfo, rect) == 8);
static_assert(sizeof(OxaRect) == 16);

static_assert(offsetof(QuelDataLoc, pData) == 8);
static_assert(offsetof(QuelDataLoc, cbSize) == 16);
static_assert(offsetof(QuelDataLoc, pSection) == 24);
static_assert(offsetof(QuelDataLoc, uId) == 32);
static_assert(sizeof(QuelDataLoc) == 40);

static_assert(sizeof(ProfileInfo) == 8);
static_assert(offsetof(CmmColor, ucCount) == 16);
static_assert(offsetof(CmmColor, usFlags) == 18);
static_assert(sizeof(CmmColor) == 20);

static_assert(sizeof(OxaHostOps) == 33 * 8);
