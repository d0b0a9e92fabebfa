/*
 * Draws a fixed test page as 24-bit rows, band by band. Place takes the side's geometry, swaps the
 * content size when the side is turned and lays out a list of Elements in content dots. RenderRows
 * then fills each requested row white and asks every element, in the order it was added, to paint
 * the dots it covers, so later elements cover earlier ones. Each element answers for one dot from
 * its position alone, so any band can be drawn without drawing the rows above it. Place must run
 * before RenderRows.
 */
#include "sample_page.h"

#include "bitmap_font.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct Color {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

constexpr Color kBlack{0, 0, 0};

struct Box {
    int32_t left;
    int32_t top;
    int32_t right; // exclusive
    int32_t bottom;
};

// One mark of the page in content dots; Paint answers false where it leaves the page alone.
class Element {
  public:
    // The box is in content dots with exclusive right and bottom edges; PaintRow calls Paint only
    // for dots inside it.
    explicit Element(Box box) : box_(box) {}
    virtual ~Element() = default;
    const Box& box() const { return box_; }
    virtual bool Paint(int32_t u, int32_t v, Color& out) const = 0;

  private:
    Box box_;
};

class Fill final : public Element {
  public:
    Fill(Box box, Color color) : Element(box), color_(color) {}
    bool Paint(int32_t, int32_t, Color& out) const override {
        out = color_;
        return true;
    }

  private:
    Color color_;
};

// Text in the bitmap font; `dot` is the size of one font dot in device dots.
class Text final : public Element {
  public:
    Text(int32_t left, int32_t top, double dot, std::string text)
        : Element({left, top,
                   left + static_cast<int32_t>(std::ceil(text.size() * kGlyphAdvance * dot)),
                   top + static_cast<int32_t>(std::ceil(kGlyphHeight * dot))}),
          dot_(dot), text_(std::move(text)) {}

    bool Paint(int32_t u, int32_t v, Color& out) const override {
        // A device dot maps to a font dot by dividing by dot_. With dot_ 2.5, the device column 7
        // dots past the left edge is font column 2.
        auto col = static_cast<int32_t>((u - box().left) / dot_);
        auto row = static_cast<int32_t>((v - box().top) / dot_);
        // Each character takes kGlyphAdvance font columns. Columns from kGlyphWidth on are the gap
        // between glyphs, and rows past kGlyphHeight come from the rounded-up box.
        size_t index = static_cast<size_t>(col / kGlyphAdvance);
        int32_t x = col % kGlyphAdvance;
        if (index >= text_.size() || x >= kGlyphWidth || row >= kGlyphHeight)
            return false;
        // Glyph column x is tested with bit 0x10 >> x of its row, so column 0 is bit 4.
        if ((GlyphRows(text_[index])[row] & (0x10 >> x)) == 0)
            return false;
        out = kBlack;
        return true;
    }

  private:
    double dot_;
    std::string text_;
};

// Black lines `width` dots wide with gaps of the same width, horizontal or vertical.
class Lines final : public Element {
  public:
    Lines(Box box, int32_t width, bool horizontal)
        : Element(box), width_(width), horizontal_(horizontal) {}
    bool Paint(int32_t u, int32_t v, Color& out) const override {
        int32_t d = horizontal_ ? v - box().top : u - box().left;
        // Stripes alternate every width_ dots from the box edge: width 2 paints offsets 0 and 1
        // and skips 2 and 3.
        if ((d / width_) % 2 != 0)
            return false;
        out = kBlack;
        return true;
    }

  private:
    int32_t width_;
    bool horizontal_;
};

// A star of alternating black and white sectors: its centre shows the finest detail.
class Star final : public Element {
  public:
    Star(Box box, int32_t sectors) : Element(box), sectors_(sectors) {}
    bool Paint(int32_t u, int32_t v, Color& out) const override {
        // The radius comes from the box width alone, so the box must be square for the star to be
        // round.
        double r = (box().right - box().left) / 2.0;
        // Distances are measured from the dot's centre, hence the 0.5.
        double dx = u + 0.5 - (box().left + r);
        double dy = v + 0.5 - (box().top + r);
        if (dx * dx + dy * dy > r * r)
            return false;
        // The angle, from -pi to pi, becomes a fraction of a turn. Multiplied by 2 * sectors_ it
        // numbers the wedges, and the even ones are black, so 36 gives 72 wedges, 36 of them
        // black.
        double turn = (std::atan2(dy, dx) + std::numbers::pi) / (2 * std::numbers::pi);
        if (static_cast<int32_t>(turn * sectors_ * 2) % 2 != 0)
            return false;
        out = kBlack;
        return true;
    }

  private:
    int32_t sectors_;
};

// A continuous horizontal ramp between two colours.
class Ramp final : public Element {
  public:
    Ramp(Box box, Color from, Color to) : Element(box), from_(from), to_(to) {}
    bool Paint(int32_t u, int32_t, Color& out) const override {
        // t runs from 0 at the first column to 1 at the last, and max(1.0, ...) keeps a one-dot
        // box from dividing by zero. For example, white to black across 11 dots at column 5 gives
        // t 0.5 and 127.5, rounded to 128.
        double t = (u - box().left) / std::max(1.0, box().right - box().left - 1.0);
        auto mix = [t](uint8_t a, uint8_t b) {
            // a and b are promoted to int, so (b - a) may be negative without wrapping.
            return static_cast<uint8_t>(std::lround(a + (b - a) * t));
        };
        out = {mix(from_.r, to_.r), mix(from_.g, to_.g), mix(from_.b, to_.b)};
        return true;
    }

  private:
    Color from_;
    Color to_;
};

// A photo-like picture: sky with a sun, mountains, a lake with ripples and a shaded ball,
// with a fine grain. Smooth tones and soft edges in colour, computed from the position alone;
// what depends on the column only (the mountains' outline and light, the ripples' phase) is
// computed once per column.
class Photo final : public Element {
  public:
    explicit Photo(Box box) : Element(box) {
        // There is one table entry per column, indexed in Paint by u - box.left.
        auto w = static_cast<size_t>(box.right - box.left);
        ridge_.resize(w);
        light_.resize(w);
        rippleSin_.resize(w);
        rippleCos_.resize(w);
        for (size_t i = 0; i < w; ++i) {
            double s = (static_cast<double>(i) + 0.5) / static_cast<double>(w);
            ridge_[i] = Ridge(s);
            // Light comes from the ridge's slope just to the right: where the outline descends
            // toward the right, toward the sun, the slope is lit more, within 0.35 to 1.1.
            light_[i] = std::clamp(0.75 + (Ridge(s + 0.002) - ridge_[i]) * 120.0, 0.35, 1.1);
            rippleSin_[i] = std::sin(s * 30.0);
            rippleCos_[i] = std::cos(s * 30.0);
        }
    }

    bool Paint(int32_t u, int32_t v, Color& out) const override {
        double w = box().right - box().left;
        double h = box().bottom - box().top;
        auto column = static_cast<size_t>(u - box().left);
        // s and t are the dot centre's fractions of the box width and height, from 0 to 1.
        double s = (u - box().left + 0.5) / w;
        double t = (v - box().top + 0.5) / h;
        double rgb[3];
        // Scene paints the landscape first, and Ball then overwrites the dots it covers.
        Scene(column, s, t, w / h, rgb);
        Ball(s, t, w / h, rgb);
        // The grain runs from -5 to +5 and depends only on the dot's position, so a dot gets the
        // same value in any band.
        double grain = (Hash(u, v) - 0.5) * 10.0;
        out = {Clamp(rgb[0] + grain), Clamp(rgb[1] + grain), Clamp(rgb[2] + grain)};
        return true;
    }

  private:
    static uint8_t Clamp(double x) {
        // Adds 0.5 and truncates, then clamps to 0-255, so channels pushed out of range by the
        // grain or the glow still fit a byte.
        return static_cast<uint8_t>(std::clamp(static_cast<int>(x + 0.5), 0, 255));
    }

    static double Hash(int32_t u, int32_t v) {
        // Mixes both coordinates into 32 bits by multiplying, xoring and shifting; only the low 16
        // bits are used, scaled to 0-1.
        uint32_t h =
            static_cast<uint32_t>(u) * 0x9E3779B1u ^ static_cast<uint32_t>(v) * 0x85EBCA77u;
        h ^= h >> 15;
        h *= 0xC2B2AE3Du;
        h ^= h >> 13;
        return (h & 0xFFFF) / 65535.0;
    }

    static double Ridge(double s) {
        // The three sines add up to at most 0.125, so the ridge stays between about 0.295 and
        // 0.545 of the height.
        return 0.42 + 0.07 * std::sin(6.5 * s + 0.3) + 0.04 * std::sin(17.0 * s + 1.1) +
               0.015 * std::sin(43.0 * s + 2.0);
    }

    // `aspect` (width / height) keeps the sun round.
    static void Sky(double s, double t, double aspect, double* rgb) {
        // The sky brightens from the top down to t = 0.62 and stays flat below that.
        double k = std::clamp(t / 0.62, 0.0, 1.0);
        rgb[0] = 40 + 170 * k;
        rgb[1] = 90 + 135 * k;
        rgb[2] = 175 + 70 * k;
        double dx = s - 0.74;
        // Dividing by aspect turns the height fraction into width units, so distances count the
        // same both ways.
        double dy = (t - 0.2) / aspect;
        double d2 = dx * dx + dy * dy;
        if (d2 > 0.06)
            return; // the glow has faded to nothing
        double glow = std::exp(-d2 / 0.006);
        // The sun's disc has a radius of 0.04 of the width, and the glow fades as exp(-d2/0.006).
        // Each channel moves toward 255 by the larger of the two.
        double sun = d2 < 0.0016 ? 1.0 : 0.0;
        for (int c = 0; c < 3; ++c)
            rgb[c] += (255 - rgb[c]) * std::max(sun, 0.55 * glow);
    }

    void Scene(size_t column, double s, double t, double aspect, double* rgb) const {
        constexpr double kShore = 0.64;
        double ridge = ridge_[column];
        if (t < ridge) {
            Sky(s, t, aspect, rgb);
        } else if (t < kShore) {
            // Mountains: darker with depth, lit from the sun's side, snow on the high peaks.
            double depth = (t - ridge) / (kShore - ridge);
            double light = light_[column];
            // There is snow only where the peak rises above t = 0.39. The snow band covers 60% of
            // the way from the peak down to 0.39, so a ridge at 0.33 has snow down to t = 0.366.
            double snow = t - ridge < (0.39 - ridge) * 0.6 ? 1.0 : 0.0;
            rgb[0] = (95 - 40 * depth) * light + snow * 120;
            rgb[1] = (110 - 35 * depth) * light + snow * 110;
            rgb[2] = (85 - 30 * depth) * light + snow * 120;
        } else {
            // The lake mirrors the sky, darker and rippled: sin(400 t + 30 s) by parts.
            double ripple =
                std::sin(t * 400.0) * rippleCos_[column] + std::cos(t * 400.0) * rippleSin_[column];
            // The lake reflects the sky about the shore, stretched 1.6 times and shifted slightly
            // by the ripple.
            double mirror = kShore - (t - kShore) * 1.6 + 0.004 * ripple;
            Sky(s, std::max(0.0, mirror), aspect, rgb);
            // The water darkens with distance from the shore, starting from 0.62 at the shore
            // line.
            double dim = 0.62 - 0.25 * (t - kShore);
            for (int c = 0; c < 3; ++c)
                rgb[c] *= dim;
        }
    }

    // A red ball on the shore, lit from the upper right.
    static void Ball(double s, double t, double aspect, double* rgb) {
        // dx is scaled by aspect so that the radius of 0.2 of the height is the same across; the
        // ball is centred at s 0.24, t 0.74.
        double dx = (s - 0.24) * aspect / 0.2;
        double dy = (t - 0.74) / 0.2;
        double d2 = dx * dx + dy * dy;
        if (d2 >= 1.0)
            return;
        double dz = std::sqrt(1.0 - d2);
        // dz completes a point on a unit sphere, and lambert is its dot product with the light
        // direction, with negative values cut to zero.
        double lambert = std::max(0.0, 0.55 * dx - 0.6 * dy + 0.58 * dz);
        double l2 = lambert * lambert;
        double l8 = l2 * l2 * l2 * l2;
        double highlight = l8 * l8 * l8; // lambert^24: a small bright spot
        // The unlit side keeps 0.15 of the colour; the ball replaces the landscape colours
        // outright.
        double shade = 0.15 + 0.85 * lambert;
        rgb[0] = 205 * shade + 50 * highlight;
        rgb[1] = 40 * shade + 215 * highlight;
        rgb[2] = 35 * shade + 220 * highlight;
    }

    std::vector<double> ridge_;
    std::vector<double> light_;
    std::vector<double> rippleSin_;
    std::vector<double> rippleCos_;
};

class SamplePage final : public PageContent {
  public:
    explicit SamplePage(std::vector<std::string> settings) : settings_(std::move(settings)) {}

    bool IsBilevel() const override { return false; }
    bool IsLandscape() const override { return false; }
    uint8_t ObjectKinds() const override { return kObjectText | kObjectGraphics | kObjectImage; }

    void Place(const SideGeometry& side) override {
        side_ = side;
        // A turned side swaps the content's width and height.
        contentWidth_ = side.rotate ? side.height : side.width;
        contentHeight_ = side.rotate ? side.width : side.height;
        // Place may be called again, and clearing keeps elements of the earlier layout from
        // painting.
        elements_.clear();
        Layout();
    }

    void RenderRows(int32_t y, int32_t rows, uint8_t* out, size_t stride) override {
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* row = out + static_cast<size_t>(r) * stride;
            // Writes three bytes per dot across side_.width, so the caller's buffer must hold that
            // much per row.
            std::fill(row, row + static_cast<size_t>(side_.width) * 3, 0xFF);
            for (const auto& element : elements_)
                PaintRow(*element, y + r, row);
        }
    }

  private:
    // Paints the part of `element` that lies on side row `y`. Upright, the row is a content
    // row; turned a quarter counter-clockwise, it is content column (content width - 1 - y).
    void PaintRow(const Element& element, int32_t y, uint8_t* row) const {
        const Box& b = element.box();
        // For example, turned with a content width of 5000, side row 0 is content column 4999.
        int32_t fixed = side_.rotate ? contentWidth_ - 1 - y : y;
        int32_t fixedLow = side_.rotate ? b.left : b.top;
        int32_t fixedHigh = side_.rotate ? b.right : b.bottom;
        if (fixed < fixedLow || fixed >= fixedHigh)
            return;
        // Dots along the row are clipped both to the side width and to the box, so Paint only sees
        // dots inside.
        int32_t from = std::max(0, side_.rotate ? b.top : b.left);
        int32_t to = std::min(side_.width, side_.rotate ? b.bottom : b.right);
        Color color{};
        for (int32_t x = from; x < to; ++x) {
            bool painted =
                side_.rotate ? element.Paint(fixed, x, color) : element.Paint(x, fixed, color);
            if (painted) {
                uint8_t* bgr = row + static_cast<size_t>(x) * 3;
                // Bytes are stored in blue, green, red order.
                bgr[0] = color.b;
                bgr[1] = color.g;
                bgr[2] = color.r;
            }
        }
    }

    int32_t Dots(double points) const {
        // For example, 36 points at 600 dpi are 300 dots.
        return static_cast<int32_t>(std::lround(points * side_.dpi / 72.0));
    }

    // Text of `size` points with its top `top` points from the page's top edge.
    void AddText(double left, double top, double size, std::string text) {
        // The font dot grows with the size and the resolution: at 600 dpi, 24-point text gets 20
        // device dots per font dot.
        elements_.push_back(std::make_unique<Text>(
            Dots(left), Dots(top), size / 10.0 * side_.dpi / 72.0, std::move(text)));
    }

    void Add(std::unique_ptr<Element> element) { elements_.push_back(std::move(element)); }

    Box PointBox(double left, double top, double width, double height) const {
        return {Dots(left), Dots(top), Dots(left + width), Dots(top + height)};
    }

    // The layout, in points from the top left corner of the content: 36-point margins, a
    // 540 x 720 point area that fits A4 and Letter.
    void Layout() {
        // The frame is 2 dots wide at 600 dpi and never less than 1.
        int32_t frame = std::max(1, side_.dpi / 300);
        // The frame sits 18 points in from the content edges, half the text margin.
        int32_t m = Dots(18);
        Add(std::make_unique<Fill>(Box{m, m, contentWidth_ - m, m + frame}, kBlack));
        Add(std::make_unique<Fill>(
            Box{m, contentHeight_ - m - frame, contentWidth_ - m, contentHeight_ - m}, kBlack));
        Add(std::make_unique<Fill>(Box{m, m, m + frame, contentHeight_ - m}, kBlack));
        Add(std::make_unique<Fill>(
            Box{contentWidth_ - m - frame, m, contentWidth_ - m, contentHeight_ - m}, kBlack));

        AddText(36, 36, 24, "oxa sample page");
        AddText(36, 64, 9,
                "Text, fine lines, gray levels and pictures, as the printer will print them.");

        double y = 84;
        for (int size : {4, 5, 6, 7, 8, 10, 12, 14, 18}) {
            AddText(36, y, size,
                    std::to_string(size) + " pt  Sphinx of black quartz, judge my vow.");
            // Each line takes 15% more than its size, so the sizes from 4 to 18 use about 96.6
            // points.
            y += size * 1.15;
        }

        // Star and lines start 10 points below the type samples, grays 138 points below them, and
        // the picture and the settings below that; the order of adding is also the painting order.
        LinesAndStar(y + 10);
        Grays(y + 148);
        Add(std::make_unique<Photo>(PointBox(36, y + 262, 300, 260)));
        Settings(350, y + 262);
        AddText(36, 756, 7,
                "Drawn dot by dot at " + std::to_string(side_.dpi) +
                    " dpi by the oxa reference host; everything here went through "
                    "the plug-in.");
    }

    void LinesAndStar(double top) {
        Add(std::make_unique<Star>(PointBox(36, top, 120, 120), 36));
        AddText(36, top + 124, 7, "star: 72 sectors");
        // Four columns 50 points apart, from 176 to 326.
        double x = 176;
        for (int32_t width = 1; width <= 4; ++width) {
            Add(std::make_unique<Lines>(PointBox(x, top, 40, 55), width, true));
            Add(std::make_unique<Lines>(PointBox(x, top + 65, 40, 55), width, false));
            AddText(x, top + 124, 7, std::to_string(width) + " dot" + (width > 1 ? "s" : ""));
            x += 50;
        }
        AddText(376, top, 8, "Lines and gaps of 1, 2, 3 and 4");
        AddText(376, top + 11, 8, "dots, across and down. At 600 dpi");
        AddText(376, top + 22, 8, "a 1-dot line is 42 micrometres.");
        Add(std::make_unique<Fill>(PointBox(376, top + 40, 160, 1), kBlack));
        // The second rule is exactly one dot tall at any resolution; the first is one point,
        // rounded to dots.
        Add(std::make_unique<Fill>(Box{Dots(376), Dots(top + 50), Dots(536), Dots(top + 50) + 1},
                                   kBlack));
        AddText(376, top + 56, 7, "a 1-point rule and a 1-dot rule");
    }

    void Grays(double top) {
        constexpr int kSteps = 21;
        // Patches of 540/21, about 25.7 points each, fill the 540-point width.
        double step = 540.0 / kSteps;
        for (int i = 0; i < kSteps; ++i) {
            // Level i is 255 minus i * 12.75, rounded: i = 10 gives 127 and is labelled 50%.
            auto level = static_cast<uint8_t>(255 - std::lround(i * 255.0 / (kSteps - 1)));
            Add(std::make_unique<Fill>(PointBox(36 + i * step, top, step, 28),
                                       Color{level, level, level}));
            AddText(36 + i * step + 2, top + 31, 5, std::to_string(i * 5) + "%");
        }
        Add(std::make_unique<Ramp>(PointBox(36, top + 42, 540, 14), Color{255, 255, 255}, kBlack));
        const Color kInks[] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                               {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
        const char* kNames[] = {"red", "green", "blue", "cyan", "magenta", "yellow"};
        for (int i = 0; i < 6; ++i) {
            double y = top + 62 + i * 8;
            // The colour ramps start at 66 points, leaving room for the name at 36.
            Add(std::make_unique<Ramp>(PointBox(66, y, 510, 7), Color{255, 255, 255}, kInks[i]));
            AddText(36, y + 1, 5, kNames[i]);
        }
    }

    void Settings(double left, double top) {
        AddText(left, top, 10, "This job");
        double y = top + 14;
        // Prints one line per setting, 9 points apart, in the given order.
        for (const std::string& line : settings_) {
            AddText(left, y, 7, line);
            y += 9;
        }
    }

    std::vector<std::string> settings_;
    SideGeometry side_;
    int32_t contentWidth_ = 0;
    int32_t contentHeight_ = 0;
    std::vector<std::unique_ptr<Element>> elements_;
};

} // namespace

// The settings are printed on the page as given, one per line.
std::unique_ptr<PageContent> MakeSamplePage(std::vector<std::string> settings) {
    return std::make_unique<SamplePage>(std::move(settings));
}
