#include "image_page.h"

#include "placement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One axis of the sampling: source index pair and the weight of the second (0 to 256).
struct Tap {
    int32_t i0;
    int32_t i1;
    int32_t f;
};

// Taps for `count` side dots along an axis that covers `source` pixels at `scale`. `mirror`
// runs the source backwards (the quarter turn of a landscape page).
std::vector<Tap> MakeTaps(int32_t count, int32_t source, double scale, bool mirror, bool nearest) {
    std::vector<Tap> taps(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        double c = (i + 0.5) / scale - (nearest ? 0.0 : 0.5);
        Tap t{};
        if (nearest) {
            t.i0 = std::clamp(static_cast<int32_t>(std::floor(c)), 0, source - 1);
            t.i1 = t.i0;
        } else {
            c = std::clamp(c, 0.0, static_cast<double>(source - 1));
            t.i0 = static_cast<int32_t>(std::floor(c));
            t.i1 = std::min(t.i0 + 1, source - 1);
            t.f = static_cast<int32_t>(std::lround((c - t.i0) * 256.0));
        }
        if (mirror) {
            t.i0 = source - 1 - t.i0;
            t.i1 = source - 1 - t.i1;
        }
        taps[static_cast<size_t>(i)] = t;
    }
    return taps;
}

// ORs the first `count` bits of `source` into `row` from bit `offset` on (both packed from the
// most significant bit); the bits of `row` from `offset` on must be 0.
void CopyBits(uint8_t* row, int32_t offset, const uint8_t* source, int32_t count) {
    const auto full = static_cast<size_t>(count / 8);
    const unsigned rest = static_cast<unsigned>(count % 8);
    const auto last = static_cast<uint8_t>(rest != 0 ? source[full] & (0xFF00u >> rest) : 0);
    uint8_t* out = row + offset / 8;
    const unsigned shift = static_cast<unsigned>(offset % 8);
    if (shift == 0) {
        std::memcpy(out, source, full);
        if (rest != 0)
            out[full] = last;
        return;
    }
    for (size_t i = 0; i < full; ++i) {
        out[i] |= static_cast<uint8_t>(source[i] >> shift);
        out[i + 1] = static_cast<uint8_t>(source[i] << (8 - shift));
    }
    if (rest != 0) {
        out[full] |= static_cast<uint8_t>(last >> shift);
        if (rest + shift > 8)
            out[full + 1] = static_cast<uint8_t>(last << (8 - shift));
    }
}

int32_t Lerp(int32_t a, int32_t b, int32_t f) {
    return a + (((b - a) * f) >> 8);
}

// Where the stored pixels go when the image is shown upright, one row per TIFF orientation:
// whether the shown x runs down the stored columns, and whether the stored x and y run
// backwards.
struct Orientation {
    bool transposed;
    bool flipX;
    bool flipY;
};

constexpr Orientation kOrientations[8] = {
    {false, false, false}, // 1: first row at the top, first column at the left
    {false, true, false},  // 2: top, right
    {false, true, true},   // 3: bottom, right
    {false, false, true},  // 4: bottom, left
    {true, false, false},  // 5: left, top
    {true, false, true},   // 6: right, top
    {true, true, true},    // 7: right, bottom
    {true, true, false},   // 8: left, bottom
};

Orientation OrientationOf(const ImageView& view) {
    return kOrientations[view.orientation >= 1 && view.orientation <= 8 ? view.orientation - 1 : 0];
}

// One axis of the page's box: the stored axis it runs along, and whether backwards.
struct AxisMap {
    bool alongY;
    bool reversed;
};

// The shown image's x and y axes as stored axes.
std::pair<AxisMap, AxisMap> ShownAxes(const ImageView& view) {
    Orientation o = OrientationOf(view);
    return {{o.transposed, o.transposed ? o.flipY : o.flipX},
            {!o.transposed, o.transposed ? o.flipX : o.flipY}};
}

bool HasResolution(const ImageView& view) {
    return view.xdpi >= 1 && view.ydpi >= 1;
}

// Content units per stored pixel along each stored axis: inches when the resolution is
// known, else pixels.
double Unit(const ImageView& view, bool alongY) {
    if (!HasResolution(view))
        return 1.0;
    return 1.0 / (alongY ? view.ydpi : view.xdpi);
}

// The shown image's width and height in content units.
std::pair<double, double> ShownSize(int32_t width, int32_t height, const ImageView& view) {
    auto [x, y] = ShownAxes(view);
    auto extent = [&](const AxisMap& a) {
        return (a.alongY ? height : width) * Unit(view, a.alongY);
    };
    return {extent(x), extent(y)};
}

class ImagePage final : public PageContent {
  public:
    ImagePage(Raster image, ImageScale scale) : image_(std::move(image)), scale_(scale) {}

    bool IsBilevel() const override { return image_.format == PixelFormat::Bilevel; }
    bool IsLandscape() const override {
        auto [w, h] = ShownSize(image_.width, image_.height, image_.view);
        return w > h;
    }
    uint8_t ObjectKinds() const override { return kObjectImage; }

    void Place(const SideGeometry& side) override {
        side_ = side;
        auto [w, h] = ShownSize(image_.width, image_.height, image_.view);
        bool physical = HasResolution(image_.view) && scale_ == ImageScale::Natural;
        box_ = FitContent(w, h, physical ? side.dpi : 1.0, !physical, side);
        // A quarter turn counter-clockwise: the side's x runs down the shown image and its y
        // backwards along it.
        auto [shownX, shownY] = ShownAxes(image_.view);
        AxisMap sideX = side.rotate ? shownY : shownX;
        AxisMap sideY = side.rotate ? AxisMap{shownX.alongY, !shownX.reversed} : shownY;
        transposed_ = sideX.alongY;
        bool nearest = IsBilevel();
        alongX_ = Taps(box_.width, sideX, nearest);
        alongY_ = Taps(box_.height, sideY, nearest);
        // A 1-bit page at its own size (the usual 1-bit input) has its rows copied whole.
        copyRows_ = IsBilevel() && !transposed_ && box_.width == image_.width;
        for (int32_t lx = 0; copyRows_ && lx < box_.width; ++lx)
            copyRows_ = alongX_[static_cast<size_t>(lx)].i0 == lx;
    }

    void RenderRows(int32_t y, int32_t rows, uint8_t* out, size_t stride) override {
        size_t rowBytes = IsBilevel() ? static_cast<size_t>(side_.width + 7) / 8
                                      : static_cast<size_t>(side_.width) * 3;
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* row = out + static_cast<size_t>(r) * stride;
            std::memset(row, IsBilevel() ? 0x00 : 0xFF, rowBytes);
            int32_t ly = y + r - box_.top;
            if (ly < 0 || ly >= box_.height)
                continue;
            if (IsBilevel())
                RenderBilevelRow(alongY_[static_cast<size_t>(ly)], row);
            else
                RenderColorRow(alongY_[static_cast<size_t>(ly)], row);
        }
    }

  private:
    std::vector<Tap> Taps(int32_t count, const AxisMap& axis, bool nearest) const {
        return MakeTaps(count, axis.alongY ? image_.height : image_.width,
                        box_.scale * Unit(image_.view, axis.alongY), axis.reversed, nearest);
    }

    void RenderBilevelRow(const Tap& ty, uint8_t* row) const {
        if (copyRows_) {
            CopyBits(row, box_.left, image_.Row(ty.i0), box_.width);
            return;
        }
        for (int32_t lx = 0; lx < box_.width; ++lx) {
            const Tap& tx = alongX_[static_cast<size_t>(lx)];
            int32_t sx = transposed_ ? ty.i0 : tx.i0;
            int32_t sy = transposed_ ? tx.i0 : ty.i0;
            if ((image_.Row(sy)[sx >> 3] & (0x80u >> (sx & 7))) != 0) {
                int32_t x = box_.left + lx;
                row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            }
        }
    }

    // Channel `c` of source pixel (x, y); gray images answer their one channel.
    int32_t Channel(int32_t x, int32_t y, int32_t c) const {
        const uint8_t* p = image_.Row(y);
        return image_.format == PixelFormat::Gray8 ? p[x] : p[x * 3 + c];
    }

    void RenderColorRow(const Tap& ty, uint8_t* row) const {
        for (int32_t lx = 0; lx < box_.width; ++lx) {
            const Tap& tx = alongX_[static_cast<size_t>(lx)];
            const Tap& xs = transposed_ ? ty : tx;
            const Tap& ys = transposed_ ? tx : ty;
            uint8_t* bgr = row + static_cast<size_t>(box_.left + lx) * 3;
            for (int32_t c = 0; c < 3; ++c) {
                int32_t top = Lerp(Channel(xs.i0, ys.i0, c), Channel(xs.i1, ys.i0, c), xs.f);
                int32_t bottom = Lerp(Channel(xs.i0, ys.i1, c), Channel(xs.i1, ys.i1, c), xs.f);
                bgr[2 - c] = static_cast<uint8_t>(Lerp(top, bottom, ys.f));
            }
        }
    }

    Raster image_;
    ImageScale scale_;
    SideGeometry side_;
    Placement box_;
    std::vector<Tap> alongX_;
    std::vector<Tap> alongY_;
    bool transposed_ = false;
    bool copyRows_ = false;
};

class LoadedWhenPlacedPage final : public PageContent {
  public:
    LoadedWhenPlacedPage(const ImageHeader& header, ImageScale scale, std::function<Raster()> load)
        : header_(header), scale_(scale), load_(std::move(load)) {}

    bool IsBilevel() const override { return page_ ? page_->IsBilevel() : header_.bilevel; }
    bool IsLandscape() const override {
        auto [w, h] = ShownSize(header_.width, header_.height, header_.view);
        return w > h;
    }
    uint8_t ObjectKinds() const override { return kObjectImage; }

    void Place(const SideGeometry& side) override {
        if (!page_)
            page_ = std::make_unique<ImagePage>(load_(), scale_);
        page_->Place(side);
        sideHeight_ = side.height;
    }

    void RenderRows(int32_t y, int32_t rows, uint8_t* out, size_t stride) override {
        page_->RenderRows(y, rows, out, stride);
        if (y + rows >= sideHeight_)
            page_.reset();
    }

  private:
    ImageHeader header_;
    ImageScale scale_;
    std::function<Raster()> load_;
    std::unique_ptr<ImagePage> page_;
    int32_t sideHeight_ = 0;
};

} // namespace

std::unique_ptr<PageContent> MakeImagePage(const ImageHeader& header, ImageScale scale,
                                           std::function<Raster()> load) {
    return std::make_unique<LoadedWhenPlacedPage>(header, scale, std::move(load));
}
