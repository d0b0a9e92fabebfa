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

int32_t Lerp(int32_t a, int32_t b, int32_t f) {
    return a + (((b - a) * f) >> 8);
}

class ImagePage final : public PageContent {
  public:
    explicit ImagePage(Raster image) : image_(std::move(image)) {}

    bool IsBilevel() const override { return image_.format == PixelFormat::Bilevel; }
    bool IsLandscape() const override { return image_.width > image_.height; }
    uint8_t ObjectKinds() const override { return kObjectImage; }

    void Place(const SideGeometry& side) override {
        side_ = side;
        box_ = FitContent(image_.width, image_.height, 1.0, true, side);
        bool nearest = IsBilevel();
        // Along the side's x the source runs along its x (upright) or down its rows (turned);
        // along the side's y it runs down its rows or backwards along its x.
        alongX_ = MakeTaps(box_.width, side.rotate ? image_.height : image_.width, box_.scale,
                           false, nearest);
        alongY_ = MakeTaps(box_.height, side.rotate ? image_.width : image_.height, box_.scale,
                           side.rotate, nearest);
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
    void RenderBilevelRow(const Tap& ty, uint8_t* row) const {
        for (int32_t lx = 0; lx < box_.width; ++lx) {
            const Tap& tx = alongX_[static_cast<size_t>(lx)];
            int32_t sx = side_.rotate ? ty.i0 : tx.i0;
            int32_t sy = side_.rotate ? tx.i0 : ty.i0;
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
            const Tap& xs = side_.rotate ? ty : tx;
            const Tap& ys = side_.rotate ? tx : ty;
            uint8_t* bgr = row + static_cast<size_t>(box_.left + lx) * 3;
            for (int32_t c = 0; c < 3; ++c) {
                int32_t top = Lerp(Channel(xs.i0, ys.i0, c), Channel(xs.i1, ys.i0, c), xs.f);
                int32_t bottom = Lerp(Channel(xs.i0, ys.i1, c), Channel(xs.i1, ys.i1, c), xs.f);
                bgr[2 - c] = static_cast<uint8_t>(Lerp(top, bottom, ys.f));
            }
        }
    }

    Raster image_;
    SideGeometry side_;
    Placement box_;
    std::vector<Tap> alongX_;
    std::vector<Tap> alongY_;
};

} // namespace

std::unique_ptr<PageContent> MakeImagePage(Raster image) {
    return std::make_unique<ImagePage>(std::move(image));
}
