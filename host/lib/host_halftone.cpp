/*
 * Keeps one threshold tile per set, parsed from the bytes HostLocationRead yields, and uses it to
 * describe and fill 1-bit screened bands. HostHalftoneCreate allocates an empty set.
 * HostHalftoneLoad checks that the band format is bitonal, parses the tile, and only on success
 * records the format code and plane count. The two layout entries and HostHalftoneScreen treat a
 * set with an empty threshold vector as not loaded, so a successful load must come before them.
 */
#include "host_halftone.h"

#include "host_location.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 10;
constexpr uint16_t kVersion = 1;
constexpr uint16_t kMaxSide = 1024;

struct HalftoneSet {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> thresholds;
    uint32_t format = 0; // the band format it was loaded for
    uint32_t planes = 0;
};

uint16_t Little16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The file size must equal the header plus width x height exactly, so short or trailing data is
// refused; for example, an 8 x 8 tile needs exactly 74 bytes. A zero threshold is refused because
// a zero would match every ink value, white (0) included. Width and height are stored only after
// the thresholds are copied.
int32_t Parse(const uint8_t* data, size_t size, HalftoneSet* set) {
    if (size < kHeaderSize || std::memcmp(data, "OXHT", 4) != 0 || Little16(data + 4) != kVersion)
        return OXA_E_INPUT;
    uint16_t width = Little16(data + 6);
    uint16_t height = Little16(data + 8);
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        size != kHeaderSize + size_t{width} * height)
        return OXA_E_INPUT;
    const uint8_t* tile = data + kHeaderSize;
    for (size_t i = 0; i < size_t{width} * height; ++i)
        if (tile[i] == 0)
            return OXA_E_INPUT;
    try {
        set->thresholds.assign(tile, tile + size_t{width} * height);
    } catch (const std::bad_alloc&) {
        return OXA_E_NO_MEMORY;
    }
    set->width = width;
    set->height = height;
    return 0;
}

// The plane count must match the format's and lie in 1 to OXA_MAX_PLANES; FillLayout relies on
// that bound when it indexes layout->planes.
bool BitonalFormat(const OxaFormatDesc* format, uint32_t planes) {
    if (format == nullptr || planes < 1 || planes > OXA_MAX_PLANES || planes != format->uPlanes)
        return false;
    for (uint32_t i = 0; i < planes; ++i)
        if (format->planes[i].uBitsPerPixel != 1)
            return false;
    return true;
}

// A created but never loaded set has no thresholds. A successful Parse always leaves at least one,
// since width and height are at least 1.
const HalftoneSet* Loaded(const void* set) {
    const auto* halftone = static_cast<const HalftoneSet*>(set);
    return halftone != nullptr && !halftone->thresholds.empty() ? halftone : nullptr;
}

// Rounds the bit width up to whole 32-bit words, computed in 64 bits so widths near INT32_MAX do
// not overflow; for example, width 100 gives 131 / 32 = 4 words, which is 16 bytes.
int32_t RowBytes(int32_t width) {
    return static_cast<int32_t>((int64_t{width} + 31) / 32 * 4);
}

void FillLayout(const HalftoneSet& set, int32_t width, int32_t rows, uint8_t planeFlag,
                OxaBandLayout* layout) {
    layout->uPlanes = set.planes;
    for (uint32_t i = 0; i < set.planes; ++i) {
        OxaBandPlane& plane = layout->planes[i];
        plane.ucBitsPerPixel = 1;
        plane.ucFlags = planeFlag;
        plane.uPresent = 1;
        plane.iWidth = width;
        plane.iRows = rows;
        plane.iStride = RowBytes(width);
    }
}

// C++ % keeps the dividend's sign, so a negative remainder is shifted up; for example, position -3
// with period 8 gives -3 and then 5. This lets negative page positions still index the tile.
uint32_t Wrap(int64_t position, uint32_t period) {
    int64_t rest = position % period;
    return static_cast<uint32_t>(rest < 0 ? rest + period : rest);
}

} // namespace

void* HostHalftoneCreate() {
    return new (std::nothrow) HalftoneSet;
}

void HostHalftoneFree(void* set) {
    delete static_cast<HalftoneSet*>(set);
}

// The format is checked before anything is read, so an unsupported format touches no file or
// resource.
int32_t HostHalftoneLoad(void* set, const QuelDataLoc* loc, const OxaFormatDesc* format,
                         uint32_t planes, void*) {
    auto* halftone = static_cast<HalftoneSet*>(set);
    if (halftone == nullptr)
        return OXA_E_INPUT;
    if (!BitonalFormat(format, planes))
        return OXA_E_NOT_SUPPORTED;
    HostBytes bytes;
    int32_t result = HostLocationRead(loc, &bytes);
    if (result == 0)
        result = Parse(bytes.data, bytes.size, halftone);
    if (result == 0) {
        halftone->format = format->uFormat;
        halftone->planes = planes;
    }
    return result;
}

// Position and format come from the band itself. The memset clears every field FillLayout leaves
// alone, pData among them.
int32_t HostHalftoneLayoutFromBand(void* set, void*, const OxaBandDesc* band,
                                   OxaBandLayout* layout) {
    const HalftoneSet* halftone = Loaded(set);
    if (halftone == nullptr)
        return OXA_E_FAIL;
    if (band == nullptr || layout == nullptr)
        return OXA_E_INPUT;
    std::memset(layout, 0, sizeof *layout);
    layout->uFormat = band->uFormat;
    layout->iX = band->iX;
    layout->iY = band->iY;
    FillLayout(*halftone, band->iWidth, band->iHeight, OXA_PLANE_SCREENED_BAND, layout);
    return 0;
}

// Here the format code is the one recorded at load time, and geometry[0] and geometry[1] give the
// width and row count.
int32_t HostHalftoneLayoutForFormat(void* set, void*, const int32_t* geometry,
                                    OxaBandLayout* layout) {
    const HalftoneSet* halftone = Loaded(set);
    if (halftone == nullptr)
        return OXA_E_FAIL;
    if (geometry == nullptr || layout == nullptr)
        return OXA_E_INPUT;
    std::memset(layout, 0, sizeof *layout);
    layout->uFormat = halftone->format;
    FillLayout(*halftone, geometry[0], geometry[1], OXA_PLANE_SCREENED_FORMAT, layout);
    return 0;
}

// Screens the ink rows against the tile, tracking the tile column incrementally instead of taking
// a modulo for each pixel.
int32_t HostHalftoneScreen(const void* set, int32_t x0, int32_t y0, const uint8_t* ink,
                           int32_t inkStride, int32_t width, int32_t rows, uint8_t* bits,
                           int32_t bitsStride) {
    const HalftoneSet* halftone = Loaded(set);
    if (halftone == nullptr)
        return OXA_E_FAIL;
    if (ink == nullptr || bits == nullptr || width < 0 || rows < 0)
        return OXA_E_INPUT;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* source = ink + ptrdiff_t{y} * inkStride;
        uint8_t* target = bits + ptrdiff_t{y} * bitsStride;
        // Only the bytes covering `width` bits are cleared before dots are ORed in; stride padding
        // beyond them is left untouched.
        std::memset(target, 0, static_cast<size_t>((int64_t{width} + 7) / 8));
        const uint8_t* tileRow = halftone->thresholds.data() +
                                 size_t{Wrap(int64_t{y0} + y, halftone->height)} * halftone->width;
        // The column starts at x0 wrapped by the tile width and then wraps on its own; for
        // example, width 4 with x0 = 6 visits columns 2, 3, 0, 1 and so on.
        uint32_t column = Wrap(x0, halftone->width);
        for (int32_t x = 0; x < width; ++x) {
            // Pixel x sets mask 0x80 >> (x % 8) in byte x / 8; for example, x = 10 sets 0x20 in
            // byte 1.
            if (source[x] >= tileRow[column])
                target[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
            if (++column == halftone->width)
                column = 0;
        }
    }
    return 0;
}

void HostHalftoneFillServices(OxaHostServices* services) {
    services->htCreate = HostHalftoneCreate;
    services->htFree = HostHalftoneFree;
    services->htLoad = HostHalftoneLoad;
    services->htLayoutFromBand = HostHalftoneLayoutFromBand;
    services->htLayoutForFormat = HostHalftoneLayoutForFormat;
}
