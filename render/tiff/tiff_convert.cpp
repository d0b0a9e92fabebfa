#include "tiff/tiff_convert.h"

#include <array>
#include <cstddef>
#include <numeric>

namespace {

// ---- Expanders: packed planes to 8-bit samples ----

// 8-bit value of every source value of each depth.
constexpr std::array<uint8_t, 2> kScale1 = {0, 255};
constexpr std::array<uint8_t, 4> kScale2 = {0, 85, 170, 255};
constexpr std::array<uint8_t, 8> kScale3 = {0, 36, 73, 109, 146, 182, 219, 255};
constexpr std::array<uint8_t, 16> kScale4 = {0,   17,  34,  51,  68,  85,  102, 119,
                                             136, 153, 170, 187, 204, 221, 238, 255};

template <unsigned Depth> constexpr const uint8_t* Scale() {
    if constexpr (Depth == 1)
        return kScale1.data();
    else if constexpr (Depth == 2)
        return kScale2.data();
    else if constexpr (Depth == 3)
        return kScale3.data();
    else
        return kScale4.data();
}

// Pixels of the smallest run that fills whole bytes of a plane of this depth.
constexpr unsigned UnitPixels(unsigned depth) {
    return depth == 4 ? 2 : depth == 2 ? 4 : 8;
}

template <unsigned... Depths> constexpr unsigned GroupPixels() {
    unsigned group = 1;
    ((group = std::lcm(group, UnitPixels(Depths))), ...);
    return group;
}

// One plane's share of a group: its bytes read big-endian, so that pixel i of the group is
// the i-th field of Depth bits from the top. Only the bytes of `pixels` pixels are read.
template <unsigned Group, unsigned Depth> struct PlaneGroup {
    static constexpr unsigned kBits = Group * Depth;
    static constexpr unsigned kBytes = kBits / 8;
    uint32_t bits = 0;

    void Load(const uint8_t* src, unsigned pixels) {
        unsigned used = (pixels * Depth + 7) / 8;
        bits = 0;
        for (unsigned b = 0; b < kBytes; ++b)
            bits = (bits << 8) | (b < used ? src[b] : 0u);
    }
    uint8_t Sample(unsigned i) const {
        return Scale<Depth>()[(bits >> (kBits - Depth * (i + 1))) & ((1u << Depth) - 1)];
    }
};

// Four bytes c, m, y, k per pixel from three or four packed planes; a missing k (depth 0)
// gives k = 0.
template <unsigned C, unsigned M, unsigned Y, unsigned K>
void ExpandCmyk(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    constexpr unsigned kGroup = K == 0 ? GroupPixels<C, M, Y>() : GroupPixels<C, M, Y, K>();
    constexpr unsigned kKDepth = K == 0 ? 1 : K;
    PlaneGroup<kGroup, C> c;
    PlaneGroup<kGroup, M> m;
    PlaneGroup<kGroup, Y> y;
    PlaneGroup<kGroup, kKDepth> k;
    const uint8_t* pc = planes[0];
    const uint8_t* pm = planes[1];
    const uint8_t* py = planes[2];
    const uint8_t* pk = K == 0 ? nullptr : planes[3];
    uint8_t* out = row + size_t{4} * offset;
    for (uint32_t done = 0; done < count; done += kGroup) {
        unsigned n = count - done < kGroup ? count - done : kGroup;
        c.Load(pc, n);
        m.Load(pm, n);
        y.Load(py, n);
        if constexpr (K != 0)
            k.Load(pk, n);
        for (unsigned i = 0; i < n; ++i, out += 4) {
            out[0] = c.Sample(i);
            out[1] = m.Sample(i);
            out[2] = y.Sample(i);
            out[3] = K == 0 ? 0 : k.Sample(i);
        }
        pc += c.kBytes;
        pm += m.kBytes;
        py += y.kBytes;
        if constexpr (K != 0)
            pk += k.kBytes;
    }
}

// One gray byte per pixel from one packed plane.
template <unsigned Depth>
void ExpandGray(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    constexpr unsigned kGroup = GroupPixels<Depth>();
    PlaneGroup<kGroup, Depth> g;
    const uint8_t* src = planes[0];
    uint8_t* out = row + offset;
    for (uint32_t done = 0; done < count; done += kGroup, src += g.kBytes) {
        unsigned n = count - done < kGroup ? count - done : kGroup;
        g.Load(src, n);
        for (unsigned i = 0; i < n; ++i)
            *out++ = g.Sample(i);
    }
}

// KCMYcm6: 1-bit k, c, m, y, light c, light m. Dark and light ink give two levels each.
void ExpandKcmycm6(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    uint8_t* out = row + size_t{4} * offset;
    for (uint32_t byte = 0; byte * 8 < count; ++byte) {
        uint8_t k = planes[0][byte], c = planes[1][byte], m = planes[2][byte];
        uint8_t y = planes[3][byte], lc = planes[4][byte], lm = planes[5][byte];
        unsigned n = count - byte * 8 < 8 ? count - byte * 8 : 8;
        for (unsigned i = 0; i < n; ++i, out += 4) {
            unsigned bit = 7 - i;
            out[0] = static_cast<uint8_t>((2 * ((c >> bit) & 1) + ((lc >> bit) & 1)) * 85);
            out[1] = static_cast<uint8_t>((2 * ((m >> bit) & 1) + ((lm >> bit) & 1)) * 85);
            out[2] = kScale1[(y >> bit) & 1];
            out[3] = kScale1[(k >> bit) & 1];
        }
    }
}

// ---- Packers: spans of packed pixels merged into a row of big-endian words ----

uint32_t LoadWord(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void StoreWord(uint8_t* p, uint32_t word) {
    p[0] = static_cast<uint8_t>(word >> 24);
    p[1] = static_cast<uint8_t>(word >> 16);
    p[2] = static_cast<uint8_t>(word >> 8);
    p[3] = static_cast<uint8_t>(word);
}

// Writes span bits [0, bitCount) to row bits [bitOffset, bitOffset + bitCount). nextWord(k,
// bits) answers the k-th 32 bits of the span, reading only the source bytes behind `bits` of
// them. Whole words are stored; the first and last words keep the row's bits outside the span.
template <typename NextWord>
void PutSpan(uint8_t* row, uint64_t bitOffset, uint64_t bitCount, NextWord nextWord) {
    if (bitCount == 0)
        return;
    uint8_t* dst = row + bitOffset / 32 * 4;
    const unsigned shift = bitOffset % 32;
    const uint64_t end = shift + bitCount; // relative to the first destination word
    const uint64_t sourceWords = (bitCount + 31) / 32;
    uint32_t previous = 0;
    for (uint64_t word = 0; word * 32 < end; ++word, dst += 4) {
        uint32_t current = 0;
        if (word < sourceWords) {
            uint64_t left = bitCount - word * 32;
            current = nextWord(word, static_cast<unsigned>(left < 32 ? left : 32));
        }
        uint32_t content = shift == 0 ? current : previous << (32 - shift) | current >> shift;
        previous = current;
        uint32_t keep = 0;
        if (word == 0 && shift != 0)
            keep |= ~(0xFFFFFFFFu >> shift);
        uint64_t tail = end - word * 32;
        if (tail < 32)
            keep |= 0xFFFFFFFFu >> tail;
        uint32_t merged = keep == 0 ? content : (LoadWord(dst) & keep) | (content & ~keep);
        StoreWord(dst, merged);
    }
}

// Reads `bits` bits (1 to 32) from p into the top of a word, touching only the bytes needed.
uint32_t LoadTop(const uint8_t* p, unsigned bits) {
    uint32_t word = 0;
    for (unsigned b = 0; b < 4; ++b)
        word = word << 8 | (b * 8 < bits ? p[b] : 0u);
    return word;
}

constexpr std::array<uint32_t, 256> MakeSpread4() {
    std::array<uint32_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned j = 0; j < 8; ++j)
            if (v & (0x80u >> j))
                table[v] |= 8u << (28 - 4 * j);
    return table;
}

constexpr std::array<uint16_t, 256> MakeSpread2() {
    std::array<uint16_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned j = 0; j < 8; ++j)
            if (v & (0x80u >> j))
                table[v] = static_cast<uint16_t>(table[v] | 2u << (14 - 2 * j));
    return table;
}

// Byte value -> eight 4-bit fields (8 for a set bit), or eight 2-bit fields (2 for a set bit).
constexpr std::array<uint32_t, 256> kSpread4 = MakeSpread4();
constexpr std::array<uint16_t, 256> kSpread2 = MakeSpread2();

// 4-bit indices of eight pixels: plane j contributes bit 3 - j of every index.
template <unsigned Planes>
void PackIndex4(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    PutSpan(row, uint64_t{4} * offset, uint64_t{4} * count, [planes](uint64_t k, unsigned) {
        uint32_t word = 0;
        for (unsigned j = 0; j < Planes; ++j)
            word |= kSpread4[planes[j][k]] >> j;
        return word;
    });
}

// 2-bit indices 2 * black + colour, sixteen pixels (two bytes of each plane) per word.
void PackIndex2(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    PutSpan(row, uint64_t{2} * offset, uint64_t{2} * count, [planes](uint64_t k, unsigned bits) {
        const uint8_t* black = planes[0] + 2 * k;
        const uint8_t* colour = planes[1] + 2 * k;
        uint32_t high = kSpread2[black[0]] | kSpread2[colour[0]] >> 1;
        uint32_t low = bits > 16 ? kSpread2[black[1]] | kSpread2[colour[1]] >> 1 : 0u;
        return high << 16 | low;
    });
}

template <unsigned Depth>
void CopyPixels(uint8_t* row, uint32_t offset, uint32_t count, const uint8_t* const* planes) {
    TiffPackBits(row, uint64_t{Depth} * offset, uint64_t{Depth} * count, planes[0]);
}

} // namespace

void TiffPackBits(uint8_t* row, uint64_t bitOffset, uint64_t bitCount, const uint8_t* src) {
    PutSpan(row, bitOffset, bitCount,
            [src](uint64_t k, unsigned bits) { return LoadTop(src + 4 * k, bits); });
}

void TiffConvertersInit(TiffConverters* table) {
    *table = {};
    TiffConvertFn* s = table->slots;
    s[TIFF_CONV_CMY3] = ExpandCmyk<1, 1, 1, 0>;
    s[TIFF_CONV_CMY6] = ExpandCmyk<2, 2, 2, 0>;
    s[TIFF_CONV_CMY9] = ExpandCmyk<3, 3, 3, 0>;
    s[TIFF_CONV_CMY12] = ExpandCmyk<4, 4, 4, 0>;
    s[TIFF_CONV_CMYK4] = ExpandCmyk<1, 1, 1, 1>;
    s[TIFF_CONV_C2M2Y1K1] = ExpandCmyk<2, 2, 1, 1>;
    s[TIFF_CONV_C2M2Y2K1] = ExpandCmyk<2, 2, 2, 1>;
    s[TIFF_CONV_CMYK8] = ExpandCmyk<2, 2, 2, 2>;
    s[TIFF_CONV_CMYK12] = ExpandCmyk<3, 3, 3, 3>;
    s[TIFF_CONV_C4M4Y2K2] = ExpandCmyk<4, 4, 2, 2>;
    s[TIFF_CONV_CMYK16] = ExpandCmyk<4, 4, 4, 4>;
    s[TIFF_CONV_KCMYCM6] = ExpandKcmycm6;
    s[TIFF_CONV_GRAY2] = ExpandGray<2>;
    s[TIFF_CONV_GRAY3] = ExpandGray<3>;
    s[TIFF_CONV_GRAY4] = ExpandGray<4>;
    s[TIFF_CONV_CMY3_INDEX] = PackIndex4<3>;
    s[TIFF_CONV_CMYK4_INDEX] = PackIndex4<4>;
    s[TIFF_CONV_KX2_INDEX] = PackIndex2;
    s[TIFF_CONV_BITS1] = CopyPixels<1>;
    s[TIFF_CONV_BITS4] = CopyPixels<4>;
    s[TIFF_CONV_BITS2] = CopyPixels<2>;
}
