// Writes the library's default halftone, "VardelS.600x600.hft", to the path given as the only
// argument.
//
// The screen is a clustered dot of 106 lines per inch at 45 degrees for a 600-dpi mono laser
// printer. An electrophotographic engine does not print isolated single pixels reliably, so
// dispersed or blue-noise patterns band and drift with toner and temperature; clustered dots
// grow from the centre of each cell and stay stable. 45 degrees hides the dot rows best from
// the eye, and about 100 lpi is the usual balance between visible pattern and gray levels at
// 600 dpi.
//
// Geometry: dot centres on the lattice spanned by (4, 4) and (4, -4) pixels, a period of
// 4 * sqrt(2) pixels = 600 / 5.66 = 106 lpi, 32 pixels per dot. A 16 x 16 tile holds 8 dots.
// Each dot grows by a Euclidean spot function (round dots that meet at 50 % and then shrink
// to round holes); the 8 dots take turns in a dispersed order, so the tile has 8 x 32 = 256
// distinct steps and the screen renders 256 gray levels instead of 33.
//
// File format (.hft): "OXHT", version 1, width and height (16-bit little-endian each), then
// width x height threshold bytes 1 to 255, row by row. A pixel of ink value v is printed when
// v >= its threshold.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTile = 16;
constexpr int kLattice = 4; // half the diagonal period in pixels
constexpr int kDots = 8;
constexpr int kPixelsPerDot = kTile * kTile / kDots;

// Order in which a pixel of a dot is inked: 0 at the centre, growing outwards; beyond the
// 50 % diamond the remaining holes shrink symmetrically. x and y run from -1 to 1 across a cell.
double Spot(double x, double y) {
    double ax = std::fabs(x);
    double ay = std::fabs(y);
    if (ax + ay <= 1.0)
        return x * x + y * y;
    return 2.0 - ((1.0 - ax) * (1.0 - ax) + (1.0 - ay) * (1.0 - ay));
}

int Modulo(int value, int divisor) {
    return ((value % divisor) + divisor) % divisor;
}

struct Pixel {
    int x;
    int y;
    double spot;  // place within its dot
    double angle; // breaks ties between the symmetric pixels of a ring
    int dot;      // the dot's place in the dispersed order, 0 to 7
};

// The dispersed order of the 8 dots: the 4 x 4 ordered-dither value of each dot centre (the
// centres lie on every fourth pixel), ranked.
std::array<int, kTile / kLattice * kTile / kLattice> DotOrder() {
    constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::array<int, 16> order{};
    order.fill(-1);
    std::vector<int> sites;
    for (int cy = 0; cy < 4; ++cy)
        for (int cx = 0; cx < 4; ++cx)
            if ((cx + cy) % 2 == 1)
                sites.push_back(cy * 4 + cx);
    std::sort(sites.begin(), sites.end(),
              [&](int a, int b) { return kBayer[a / 4][a % 4] < kBayer[b / 4][b % 4]; });
    for (int rank = 0; rank < static_cast<int>(sites.size()); ++rank)
        order[sites[rank]] = rank;
    return order;
}

std::vector<Pixel> Pixels() {
    const auto order = DotOrder();
    std::vector<Pixel> pixels;
    for (int y = 0; y < kTile; ++y) {
        for (int x = 0; x < kTile; ++x) {
            // Cell coordinates: u along (4, 4), v along (4, -4), one unit per lattice step.
            double u = (x + 0.5 + y + 0.5) / (2.0 * kLattice);
            double v = (x + 0.5 - (y + 0.5)) / (2.0 * kLattice);
            double cu = std::floor(u);
            double cv = std::floor(v);
            double fx = 2.0 * (u - cu - 0.5);
            double fy = 2.0 * (v - cv - 0.5);
            int centreX = Modulo(kLattice * static_cast<int>(cu + cv + 1), kTile) / kLattice;
            int centreY = Modulo(kLattice * static_cast<int>(cu - cv), kTile) / kLattice;
            pixels.push_back(
                {x, y, Spot(fx, fy), std::atan2(fy, fx), order[centreY * 4 + centreX]});
        }
    }
    return pixels;
}

// Thresholds 1 to 255 for the 256 pixels of the tile, in inking order.
std::vector<uint8_t> Thresholds() {
    std::vector<Pixel> pixels = Pixels();
    // Rank within the dot first, so that all dots grow together; then the dot order.
    std::vector<Pixel> ring = pixels;
    std::sort(ring.begin(), ring.end(), [](const Pixel& a, const Pixel& b) {
        if (a.dot != b.dot)
            return a.dot < b.dot;
        if (a.spot != b.spot)
            return a.spot < b.spot;
        return a.angle < b.angle;
    });
    std::vector<int> step(kTile * kTile);
    for (int i = 0; i < kTile * kTile; ++i)
        step[ring[i].y * kTile + ring[i].x] = (i % kPixelsPerDot) * kDots + ring[i].dot;
    std::vector<uint8_t> thresholds(kTile * kTile);
    for (int i = 0; i < kTile * kTile; ++i)
        thresholds[i] = static_cast<uint8_t>(1 + step[i] * 255 / (kTile * kTile));
    return thresholds;
}

void Put16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.hft\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> file = {'O', 'X', 'H', 'T'};
    Put16(file, 1);
    Put16(file, kTile);
    Put16(file, kTile);
    std::vector<uint8_t> thresholds = Thresholds();
    file.insert(file.end(), thresholds.begin(), thresholds.end());
    std::FILE* out = std::fopen(argv[1], "wb");
    bool ok = out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (out == nullptr || std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
