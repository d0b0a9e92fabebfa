// What the host provides: its service table OxaHostServices, a size-prefixed block of function
// pointers at fixed byte offsets (colour engine, halftone sets and screening, JBIG encoder,
// output write, log sink), and the resource directory through which a POSIX module handle
// names the library's own resources. Handles are opaque; results are 0 for success.
#pragma once

#include "core/oxa_interface.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct OxaCmm;

// Output room callback handed to the JBIG encoder: first called with *data null, then with
// the count of bytes written into the current chunk whenever more room is needed, and once
// more at the end of the page.
using OxaChunkOutputFn = void (*)(void* context, uint8_t** data, uint32_t* count);

// Colour engine (byte offsets 0x20 to 0x80).
using OxaCeInit = void* (*)(OxaCmm* cmm);
using OxaCeDeinit = void (*)(void* handle);
using OxaCeProfileDestroy = void (*)(void* profile);
using OxaCeProfileLoad = int32_t (*)(void* handle, const QuelDataLoc* loc, void** profile);
using OxaCeProfileQuery = int32_t (*)(void* handle, const QuelDataLoc* loc, ProfileInfo* info);
using OxaCeApplyColor = int32_t (*)(void* world, const void* src, void* dst);
using OxaCeApplyColorEx = int32_t (*)(void* world, const CmmColor* src, CmmColor* dst,
                                      uint32_t flags);
using OxaCeApplyImage = int32_t (*)(void* world, const OxaBandDesc* src, OxaBandDesc* dst);
using OxaCeApplyImageEx = int32_t (*)(void* world, const OxaBandDesc* src, OxaBandDesc* dst,
                                      uint32_t flags);
using OxaCeWorldCreate = int32_t (*)(void* handle, const QuelDataLoc* out, uint32_t intent,
                                     uint32_t flags, void* fifth, void** world);
using OxaCeWorldCreateEx = int32_t (*)(void* handle, const QuelDataLoc* in,
                                       const QuelDataLoc* out, uint32_t intent, uint32_t flags,
                                       void** world);
using OxaCeWorldDestroy = void (*)(void* world);
using OxaCeWorldLoad = int32_t (*)(void* handle, const QuelDataLoc* loc, void** world);

// Halftone sets and screening (byte offsets 0xB8 to 0xD8).
using OxaHtCreate = void* (*)();
using OxaHtFree = void (*)(void* set);
using OxaHtLoad = int32_t (*)(void* set, const QuelDataLoc* loc, const OxaFormatDesc* format,
                              uint32_t planes, void* workArea);
using OxaHtLayoutFromBand = int32_t (*)(void* set, void* hostContext, const OxaBandDesc* band,
                                        OxaBandLayout* layout);
using OxaHtLayoutForFormat = int32_t (*)(void* set, void* hostContext, const int32_t* geometry,
                                         OxaBandLayout* layout);

// JBIG encoder (byte offsets 0xE0 to 0x100).
using OxaJbigFree = void (*)(void* encoder);
using OxaJbigCreate = void* (*)(uint32_t bitsPerLine, uint32_t zero, OxaChunkOutputFn output,
                                void* context);
using OxaJbigEncodeLines = int32_t (*)(void* encoder, const uint8_t* firstLine,
                                       uint32_t lineCount, int32_t stride);
using OxaJbigStartPage = int32_t (*)(void* encoder, const uint32_t* widthHeight,
                                     uint32_t height);
using OxaJbigFinish = void (*)(void* encoder);

// Output write and log sink (byte offsets 0x110, 0x118).
using OxaOutputWrite = int32_t (*)(void* hostContext, const uint8_t* bytes, uint32_t length);
using OxaLogSink = void (*)(int32_t level, const char* tag, const char* format, va_list args);

struct OxaHostServices {
    uint64_t cbSize; // bytes the host filled in
    void* unused08[3];
    OxaCeInit ceInit;
    OxaCeDeinit ceDeinit;
    OxaCeProfileDestroy ceProfileDestroy;
    OxaCeProfileLoad ceProfileLoad;
    OxaCeProfileQuery ceProfileQuery;
    OxaCeApplyColor ceApplyColor;
    OxaCeApplyColorEx ceApplyColorEx;
    OxaCeApplyImage ceApplyImage;
    OxaCeApplyImageEx ceApplyImageEx;
    OxaCeWorldCreate ceWorldCreate;
    OxaCeWorldCreateEx ceWorldCreateEx;
    OxaCeWorldDestroy ceWorldDestroy;
    OxaCeWorldLoad ceWorldLoad;
    void* unused88[6];
    OxaHtCreate htCreate;
    OxaHtFree htFree;
    OxaHtLoad htLoad;
    OxaHtLayoutFromBand htLayoutFromBand;
    OxaHtLayoutForFormat htLayoutForFormat;
    OxaJbigFree jbigFree;
    OxaJbigCreate jbigCreate;
    OxaJbigEncodeLines jbigEncodeLines;
    OxaJbigStartPage jbigStartPage;
    OxaJbigFinish jbigFinish;
    void* unused108;
    OxaOutputWrite outputWrite;
    OxaLogSink logSink;
    void* unused120[6];
};

// Initialize copies at most this many bytes of the host's block.
inline constexpr size_t OXA_HOST_SERVICES_MAX_COPY = 336;

static_assert(offsetof(OxaHostServices, ceInit) == 0x20);
static_assert(offsetof(OxaHostServices, ceDeinit) == 0x28);
static_assert(offsetof(OxaHostServices, ceProfileDestroy) == 0x30);
static_assert(offsetof(OxaHostServices, ceProfileLoad) == 0x38);
static_assert(offsetof(OxaHostServices, ceProfileQuery) == 0x40);
static_assert(offsetof(OxaHostServices, ceApplyColor) == 0x48);
static_assert(offsetof(OxaHostServices, ceApplyColorEx) == 0x50);
static_assert(offsetof(OxaHostServices, ceApplyImage) == 0x58);
static_assert(offsetof(OxaHostServices, ceApplyImageEx) == 0x60);
static_assert(offsetof(OxaHostServices, ceWorldCreate) == 0x68);
static_assert(offsetof(OxaHostServices, ceWorldCreateEx) == 0x70);
static_assert(offsetof(OxaHostServices, ceWorldDestroy) == 0x78);
static_assert(offsetof(OxaHostServices, ceWorldLoad) == 0x80);
static_assert(offsetof(OxaHostServices, htCreate) == 0xB8);
static_assert(offsetof(OxaHostServices, htFree) == 0xC0);
static_assert(offsetof(OxaHostServices, htLoad) == 0xC8);
static_assert(offsetof(OxaHostServices, htLayoutFromBand) == 0xD0);
static_assert(offsetof(OxaHostServices, htLayoutForFormat) == 0xD8);
static_assert(offsetof(OxaHostServices, jbigFree) == 0xE0);
static_assert(offsetof(OxaHostServices, jbigCreate) == 0xE8);
static_assert(offsetof(OxaHostServices, jbigEncodeLines) == 0xF0);
static_assert(offsetof(OxaHostServices, jbigStartPage) == 0xF8);
static_assert(offsetof(OxaHostServices, jbigFinish) == 0x100);
static_assert(offsetof(OxaHostServices, outputWrite) == 0x110);
static_assert(offsetof(OxaHostServices, logSink) == 0x118);
static_assert(sizeof(OxaHostServices) == OXA_HOST_SERVICES_MAX_COPY);

// On POSIX a module handle is the address of the library's resource directory: the host's
// services resolve resource data locations through it, as a Windows host uses FindResourceA.
inline constexpr uint32_t OXA_RESOURCE_DIR_MAGIC = 0x5253584F; // "OXSR"
inline constexpr uint32_t OXA_RESOURCE_DIR_VERSION = 1;

struct OxaResourceEntry {
    const char* pSection;
    const char* pName; // null for a resource named by integer id
    uintptr_t uId;
    const uint8_t* pBytes;
    uint64_t cbSize;
};

struct OxaResourceDir {
    uint32_t uMagic;
    uint32_t uVersion;
    uint32_t uCount;
    uint32_t uReserved;
    const OxaResourceEntry* pEntries;
};

static_assert(sizeof(OxaResourceEntry) == 40);
static_assert(sizeof(OxaResourceDir) == 24);
