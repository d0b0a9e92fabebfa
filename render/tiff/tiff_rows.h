// Row plans of the TIFF dump's band writers: how the rows of a band become rows of its file,
// either through a converter of the dump's table or through one of the row builders here for
// the byte-oriented formats (which have the converters' shape), with the planes it reads and
// the flags that place the band in the file row.
#pragma once

#include "tiff/tiff_convert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tiffrows {

// ---- Row builders ----

template <unsigned Bytes>
void CopyBytes(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    std::memcpy(row + size_t{Bytes} * offset, planes[0], size_t{Bytes} * count);
}

constexpr int kZero = -1;

// Interleaved source bytes rearranged: file byte j of a pixel is source byte Order[j] of it,
// or 0 for kZero.
template <unsigned SrcStep, int... Order>
void Swizzle(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    constexpr int kOrder[] = {Order...};
    constexpr unsigned kOutStep = sizeof...(Order);
    uint8_t* out = row + size_t{kOutStep} * offset;
    const uint8_t* src = planes[0];
    for (uint32_t i = 0; i < count; ++i, out += kOutStep, src += SrcStep)
        for (unsigned j = 0; j < kOutStep; ++j)
            out[j] = kOrder[j] == kZero ? 0 : src[kOrder[j]];
}

// One byte of each of N planes per pixel.
template <unsigned N>
void Interleave(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    uint8_t* out = row + size_t{N} * offset;
    for (uint32_t i = 0; i < count; ++i)
        for (unsigned j = 0; j < N; ++j)
            *out++ = planes[j][i];
}

// Ink planes where 0 is full ink: c, m, y (and k) inverted; three planes give k = 0.
template <unsigned N>
void InvertPlanes(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    uint8_t* out = row + size_t{4} * offset;
    for (uint32_t i = 0; i < count; ++i, out += 4) {
        for (unsigned j = 0; j < N; ++j)
            out[j] = static_cast<uint8_t>(255 - planes[j][i]);
        if (N == 3)
            out[3] = 0;
    }
}

inline uint8_t TagChannel(unsigned a, unsigned b) {
    return static_cast<uint8_t>(255 - std::min(a + b, 255u));
}

// Tags t0, t1, t2 shown as red, green and blue on white; overlapping tags darken.
inline void TagColours(uint8_t* row, uint32_t offset, uint32_t count,
                       const uint8_t* const* planes) {
    uint8_t* out = row + size_t{3} * offset;
    const uint8_t* src = planes[0];
    for (uint32_t i = 0; i < count; ++i, out += 3, src += 3) {
        out[0] = TagChannel(src[1], src[2]);
        out[1] = TagChannel(src[0], src[2]);
        out[2] = TagChannel(src[0], src[1]);
    }
}

// planes[0] colour (r, g, b bytes), planes[1] black bits; either may be absent (null).
inline bool BlackBit(const uint8_t* black, uint32_t i) {
    return black != nullptr && (black[i / 8] >> (7 - i % 8) & 1) != 0;
}

inline void FillRgb(uint8_t* out, const uint8_t* colour, uint32_t i, bool black) {
    if (black)
        std::memset(out, 0, 3);
    else if (colour != nullptr)
        std::memcpy(out, colour + size_t{3} * i, 3);
    else
        std::memset(out, 255, 3);
}

// Full depth: r, g, b and a fourth sample that is 0 where black is set.
inline void RgbBlackSample(uint8_t* row, uint32_t offset, uint32_t count,
                           const uint8_t* const* planes) {
    const uint8_t* colour = planes[0];
    const uint8_t* black = planes[1];
    uint8_t* out = row + size_t{4} * offset;
    for (uint32_t i = 0; i < count; ++i, out += 4) {
        bool k = BlackBit(black, i);
        if (colour != nullptr)
            std::memcpy(out, colour + size_t{3} * i, 3);
        else
            std::memset(out, black != nullptr ? 0 : 255, 3);
        out[3] = k ? 0 : 255;
    }
}

// Compact: black where the black bit is set, the colour elsewhere.
inline void RgbOverBlack(uint8_t* row, uint32_t offset, uint32_t count,
                         const uint8_t* const* planes) {
    if (planes[1] == nullptr && planes[0] != nullptr) {
        CopyBytes<3>(row, offset, count, planes);
        return;
    }
    uint8_t* out = row + size_t{3} * offset;
    for (uint32_t i = 0; i < count; ++i, out += 3)
        FillRgb(out, planes[0], i, BlackBit(planes[1], i));
}

// ---- Plans ----

enum PlanFlags : uint8_t {
    kDirect = 1,         // full-width band rows already have the file's layout
    kBlankEachRow = 2,   // a narrow band's row is blanked before every row, not once
    kAtRowStart = 4,     // pixels go to the start of the row whatever the band's x
    kEvenStride = 8,     // the source advances by its stride rounded down to even
    kOptionalPlanes = 16 // a null plane is an absent plane, not a bad band
};

constexpr int8_t kNoSlot = -1;
constexpr unsigned kMaxPlanes = 6;

struct RowPlan {
    TiffConvertFn build = nullptr; // own builder, or
    int8_t slot = kNoSlot;         // a converter of the dump's table
    uint8_t planes = 1;
    uint8_t flags = 0;
    uint8_t order[kMaxPlanes] = {0, 1, 2, 3, 4, 5}; // band plane of each builder plane
};

constexpr RowPlan Slot(unsigned slot, uint8_t planes, uint8_t flags = 0) {
    RowPlan plan;
    plan.slot = static_cast<int8_t>(slot);
    plan.planes = planes;
    plan.flags = flags;
    return plan;
}

constexpr RowPlan Build(TiffConvertFn build, uint8_t planes = 1, uint8_t flags = 0) {
    RowPlan plan;
    plan.build = build;
    plan.planes = planes;
    plan.flags = flags;
    return plan;
}

constexpr uint8_t kDiffFlags = kDirect | kAtRowStart;

// `plan` reading builder plane j from band plane order[j].
constexpr RowPlan InOrder(RowPlan plan, uint8_t a, uint8_t b, uint8_t c = 2, uint8_t d = 3) {
    plan.order[0] = a;
    plan.order[1] = b;
    plan.order[2] = c;
    plan.order[3] = d;
    return plan;
}

} // namespace tiffrows

using TiffRowPlan = tiffrows::RowPlan;
