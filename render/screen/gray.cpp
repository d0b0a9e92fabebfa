/*
 * Builds three weighted lookup tables that turn blue-green-red pixels into one-byte ink through a
 * contrast and brightness curve, then applies them to single colors and to image bands.
 * GrayTablesInit must fill the state's grayTables before either apply entry runs, since both read
 * them directly.
 */
#include "screen/gray.h"

#include "core/data_type.h"
#include "core/entries.h"
#include "core/state.h"

#include <cmath>
#include <cstddef>

namespace {

// The weights sum to 256, so an all-255 pixel sums to 65280 and shifts down to 255. The largest
// entry, 155 * 255 = 39525, still fits 16 bits.
constexpr uint16_t kWeights[3] = {74, 155, 27};

// The exponent of the brightness curve: below 1 lightens, above 1 darkens.
double BrightnessExponent(int16_t brightness) {
    // Maps -50..50 onto -1..1 and stretches it. Brightness 0 gives g 0 and exponent 1; brightness
    // 50 gives g near 1000 and an exponent of about 1/1001.
    double g = (brightness + 50) * 0.01 * 2.0 - 1.0;
    g = g / (1.001 - std::fabs(g));
    return g >= 0 ? 1.0 / (g + 1.0) : 1.0 - g;
}

// The steepness of the contrast curve around the middle: positive steepens, negative flattens.
double ContrastFactor(int16_t contrast) {
    double c = (contrast + 50) * 0.01 * 2.0 - 1.0;
    return c / (1.001 - std::fabs(c));
}

// Level i/255 is raised to the exponent, moved to -1..1, bent by c, then scaled back to 0..255 and
// rounded. With exponent 1 and c 0, i 128 gives e about 0.0039, y = e, and 128 again.
uint32_t CurveValue(int i, double exponent, double c) {
    double e = std::pow(i * 0.00392156862745098, exponent) * 2.0 - 1.0;
    double y = c > 0 ? (c + 1.0) * e / (std::fabs(e) * c + 1.0)
                     : e / ((1.0 - std::fabs(e)) * std::fabs(c) + 1.0);
    return static_cast<uint32_t>((y + 1.0) * 255.0 * 0.5 + 0.5);
}

void SetEntry(uint16_t tables[3][256], int i, uint32_t f) {
    for (unsigned t = 0; t < 3; ++t)
        tables[t][i] = static_cast<uint16_t>(kWeights[t] * f);
}

} // namespace

void GrayTablesInit(uint16_t tables[3][256], int16_t contrast, int16_t brightness) {
    double exponent = BrightnessExponent(brightness);
    double c = ContrastFactor(contrast);
    // The ends are pinned so that black and white keep full ink and no ink whatever the curve.
    SetEntry(tables, 0, 0);
    for (int i = 1; i <= 254; ++i)
        SetEntry(tables, i, CurveValue(i, exponent, c));
    SetEntry(tables, 255, 255);
}

uint8_t GrayInk(const uint16_t tables[3][256], const uint8_t* bgr) {
    uint32_t sum = tables[GRAY_TABLE_RED][bgr[2]] + tables[GRAY_TABLE_GREEN][bgr[1]] +
                   tables[GRAY_TABLE_BLUE][bgr[0]];
    return static_cast<uint8_t>(255 - (sum >> 8));
}

int32_t OxaGrayApplyColor(OxaState* state, const void*, const uint8_t* objectKind, const void*,
                          const uint8_t* src, uint8_t* gray) {
    // A null kind is noted as 0, and the pixel is still converted.
    OxaDataTypeNote(state, objectKind != nullptr ? *objectKind : 0);
    if (src != nullptr && gray != nullptr)
        *gray = GrayInk(state->grayTables, src);
    return 0;
}

int32_t OxaGrayApplyImage(OxaState* state, uint32_t objectKind, const OxaBandDesc* src,
                          OxaBandDesc* dst) {
    OxaDataTypeNote(state, static_cast<uint8_t>(objectKind));
    if (src == nullptr || dst == nullptr)
        return 0;
    const OxaBandPlane& in = src->planes[0];
    const OxaBandPlane& out = dst->planes[0];
    if (in.pData == nullptr || out.pData == nullptr)
        return 0;
    // The source pointer advances 3 bytes for BGR24 and 4 otherwise; after each row, remainder
    // skips the source padding up to its stride.
    ptrdiff_t step = src->uFormat == OCM_FORMAT_COLOR_BGR24 ? 3 : 4;
    ptrdiff_t remainder = in.iStride - ptrdiff_t{in.ucBitsPerPixel / 8} * src->iWidth;
    // Only plane 0 of each descriptor is read and written, and output rows advance by their own
    // stride.
    bool wide = out.ucBitsPerPixel != 8;
    const uint8_t* pixel = in.pData;
    uint8_t* row = out.pData;
    for (int32_t y = 0; y < src->iHeight; ++y, row += out.iStride) {
        uint8_t* target = row;
        for (int32_t x = 0; x < src->iWidth; ++x, pixel += step) {
            uint8_t ink = GrayInk(state->grayTables, pixel);
            *target++ = ink;
            if (wide)
                *target++ = ink; // the 16-bit word ink * 257
        }
        pixel += remainder;
    }
    return 0;
}
