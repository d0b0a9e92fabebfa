/*
 * Makes the benchmarks' four 1-bit test pages and keeps each one for the life of the process.
 * TestPage locks a mutex and looks the kind up in a map. On first use it calls MakePage, which
 * reads a PBM file through ReadPbm when OXA_BENCH_PAGES is set and otherwise draws the page. Text,
 * halftone and diffused pages are all drawn with SetPixel into a BlankPage, and the last two shade
 * the same Photo ink field. BlackShare counts the set bits of any page.
 */
#include "bench_pages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace {

constexpr int32_t kWidth = 4961; // A4 at 600 dpi
constexpr int32_t kHeight = 7016;
// Each generator draws only inside this white border: rows and columns from kMargin up to the page
// size minus kMargin.
constexpr int32_t kMargin = 300;

BenchPage BlankPage() {
    BenchPage page;
    page.width = kWidth;
    page.height = kHeight;
    // (4961 + 7) / 8 = 621 bytes per row, since 4961 = 620 * 8 + 1; the last byte holds one pixel
    // and seven padding bits. Zero bytes are white.
    page.stride = (kWidth + 7) / 8;
    page.bits.assign(static_cast<size_t>(page.stride) * kHeight, 0);
    return page;
}

void SetPixel(BenchPage& page, int32_t x, int32_t y) {
    // Pixel x is bit 7 - x % 8 of byte x / 8, so x = 10 sets 0x20 in byte 1. There is no bounds
    // check, so callers must keep x and y on the page.
    page.Row(y)[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
}

// A fixed linear congruential sequence: the same pages on every machine and library.
struct Lcg {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        // The state wraps modulo 2^32, and only its top 24 bits are returned because the low bits
        // of such a sequence repeat with short periods.
        return state >> 8;
    }
};

// Text: lines of words whose glyphs are strokes of a 14-segment-like cell, 5-pixel pens.
BenchPage TextPage() {
    // The right stroke sits at x = 34 and the pen widens it to x = 38, so an advance of 42 leaves
    // a 3-pixel gap between letters.
    constexpr int32_t kGlyphWidth = 34, kGlyphHeight = 48, kAdvance = 42, kLinePitch = 84;
    constexpr int32_t kPen = 5;
    struct Stroke {
        int32_t x0, y0, x1, y1;
    };
    // Three horizontals, three verticals (left, right, middle) and the two diagonals of the cell.
    const Stroke strokes[] = {
        {0, 0, kGlyphWidth, 0},
        {0, kGlyphHeight / 2, kGlyphWidth, kGlyphHeight / 2},
        {0, kGlyphHeight, kGlyphWidth, kGlyphHeight},
        {0, 0, 0, kGlyphHeight},
        {kGlyphWidth, 0, kGlyphWidth, kGlyphHeight},
        {kGlyphWidth / 2, 0, kGlyphWidth / 2, kGlyphHeight},
        {0, 0, kGlyphWidth, kGlyphHeight},
        {kGlyphWidth, 0, 0, kGlyphHeight},
    };
    BenchPage page = BlankPage();
    Lcg random{1};
    auto drawStroke = [&](int32_t left, int32_t top, const Stroke& s) {
        // This gives one point per pixel along the longer axis, so the diagonal 34 x 48 stroke
        // takes 48 steps. No stroke has zero length, so steps is never 0.
        int32_t steps = std::max(std::abs(s.x1 - s.x0), std::abs(s.y1 - s.y0));
        for (int32_t i = 0; i <= steps; ++i) {
            int32_t x = left + s.x0 + (s.x1 - s.x0) * i / steps;
            int32_t y = top + s.y0 + (s.y1 - s.y0) * i / steps;
            // The square pen hangs below and to the right of each point, so strokes reach 4 pixels
            // past the cell; the line loop allows for this with + kPen.
            for (int32_t dy = 0; dy < kPen; ++dy)
                for (int32_t dx = 0; dx < kPen; ++dx)
                    SetPixel(page, x + dx, y + dy);
        }
    };
    for (int32_t top = kMargin; top + kGlyphHeight + kPen < kHeight - kMargin; top += kLinePitch) {
        int32_t x = kMargin;
        while (true) {
            // Each word has 2 to 9 letters. When a word would cross the right margin, the line
            // ends and that word is dropped.
            int32_t letters = 2 + static_cast<int32_t>(random.Next() % 8);
            if (x + letters * kAdvance > kWidth - kMargin)
                break;
            for (int32_t l = 0; l < letters; ++l, x += kAdvance) {
                uint32_t shape = random.Next();
                for (uint32_t s = 0; s < std::size(strokes); ++s)
                    if ((shape >> (3 * s)) % 8 < 3) // about three strokes a glyph
                        drawStroke(x, top, strokes[s]);
            }
            // One extra advance separates words.
            x += kAdvance;
        }
    }
    return page;
}

// The photo: ink from 0 (white) to 1 (black), smooth areas with some fine texture, made of
// terms that depend on x, y and x + y alone so that they are computed once per column,
// row and diagonal.
class Photo {
  public:
    // diagonals_ has kWidth + kHeight entries, enough for the largest x + y of kWidth + kHeight -
    // 2.
    Photo() : columns_(kWidth), rows_(kHeight), diagonals_(kWidth + kHeight) {
        for (int32_t x = 0; x < kWidth; ++x)
            columns_[x] = {std::sin(x / 700.0), std::sin(x / 23.0)};
        for (int32_t y = 0; y < kHeight; ++y)
            rows_[y] = {std::cos(y / 900.0), std::sin(y / 31.0)};
        for (int32_t d = 0; d < kWidth + kHeight; ++d)
            diagonals_[d] = 0.15 * std::sin(d / 260.0);
    }
    double Ink(int32_t x, int32_t y) const {
        // The terms range from 0.32 - 0.48 = -0.16 to 0.32 + 0.48 = 0.80. The clamp therefore only
        // lifts negative ink to white, and no pixel goes fully black.
        double v = 0.32 + 0.25 * columns_[x].slow * rows_[y].slow + diagonals_[x + y] +
                   0.08 * columns_[x].fast * rows_[y].fast;
        return std::clamp(v, 0.0, 1.0);
    }

  private:
    struct Terms {
        double slow, fast;
    };
    std::vector<Terms> columns_;
    std::vector<Terms> rows_;
    std::vector<double> diagonals_;
};

// Clustered dots on a 45-degree screen, 8 pixels from dot to dot along the axes.
BenchPage HalftonePage() {
    constexpr int32_t kPeriod = 8;
    double spot[kPeriod];
    for (int32_t i = 0; i < kPeriod; ++i)
        spot[i] = std::cos(2 * std::numbers::pi * i / kPeriod);
    Photo photo;
    BenchPage page = BlankPage();
    for (int32_t y = kMargin; y < kHeight - kMargin; ++y)
        for (int32_t x = kMargin; x < kWidth - kMargin; ++x) {
            // Using x + y and x - y puts the cells on diagonals. The sum of two cosines plus 2,
            // divided by 4, lands in [0, 1]. Adding kHeight keeps x - y non-negative for the
            // modulo.
            double threshold =
                (spot[(x + y) % kPeriod] + spot[(x - y + kHeight) % kPeriod] + 2) / 4;
            if (photo.Ink(x, y) > threshold)
                SetPixel(page, x, y);
        }
    return page;
}

// Floyd-Steinberg error diffusion, serpentine, of the same photo.
BenchPage DiffusedPage() {
    Photo photo;
    BenchPage page = BlankPage();
    const int32_t left = kMargin, right = kWidth - kMargin;
    // Each row's error buffer has a guard cell at each end and is indexed by x + 1, so spill to x
    // - 1 or x + 1 never leaves the buffer.
    std::vector<double> error(static_cast<size_t>(kWidth) + 2), next(error.size());
    for (int32_t y = kMargin; y < kHeight - kMargin; ++y) {
        std::fill(next.begin(), next.end(), 0.0);
        // Even rows run left to right and odd rows right to left. The sign of step mirrors the
        // kernel to match.
        const bool forward = (y % 2) == 0;
        const int32_t step = forward ? 1 : -1;
        for (int32_t i = 0; i < right - left; ++i) {
            int32_t x = forward ? left + i : right - 1 - i;
            double want = photo.Ink(x, y) + error[x + 1];
            double got = want >= 0.5 ? 1.0 : 0.0;
            if (got != 0)
                SetPixel(page, x, y);
            double e = want - got;
            // Weights 7, 3, 5 and 1 sixteenths sum to one, so all error moves on: 7/16 goes to the
            // next pixel of this row, and the rest to the row below, behind, under and ahead.
            error[x + 1 + step] += e * 7 / 16;
            next[x + 1 - step] += e * 3 / 16;
            next[x + 1] += e * 5 / 16;
            next[x + 1 + step] += e * 1 / 16;
        }
        // The filled next row becomes the current one; the old row is zeroed at the top of the
        // loop before reuse.
        std::swap(error, next);
    }
    return page;
}

BenchPage MakePage(PageKind kind) {
    // A set but empty variable counts as unset. ReadPbm's exceptions pass through TestPage to the
    // caller.
    if (const char* folder = std::getenv("OXA_BENCH_PAGES"); folder != nullptr && *folder != 0)
        return ReadPbm(std::string(folder) + "/" + PageKindName(kind) + ".pbm");
    switch (kind) {
    case PageKind::Text:
        return TextPage();
    case PageKind::Halftone:
        return HalftonePage();
    case PageKind::Diffused:
        return DiffusedPage();
    case PageKind::Blank:
        // Blank, and any value outside the enum, falls through to the blank page.
        break;
    }
    return BlankPage();
}

// Skips white space and comments of a PNM header, then reads a decimal number.
int32_t ReadHeaderNumber(std::istream& in) {
    // Comment lines are skipped whole, up to 1 MiB each, as is any white space before the number.
    for (int c = in.peek(); c != EOF; c = in.peek()) {
        if (c == '#')
            in.ignore(1 << 20, '\n');
        else if (std::isspace(c))
            in.get();
        else
            break;
    }
    int64_t value = -1;
    in >> value;
    // This rejects text that is not a number, zero, negatives and anything over 100000.
    if (!in || value <= 0 || value > 100000)
        throw std::runtime_error("bad PBM header");
    return static_cast<int32_t>(value);
}

} // namespace

// These names are also the PBM file names MakePage reads and the page names LoadPage accepts.
const char* PageKindName(PageKind kind) {
    switch (kind) {
    case PageKind::Text:
        return "text";
    case PageKind::Halftone:
        return "halftone";
    case PageKind::Diffused:
        return "diffused";
    case PageKind::Blank:
        break;
    }
    return "blank";
}

// The lock is held during creation, so each kind is made at most once even with concurrent
// callers. unique_ptr keeps the address fixed, so returned references stay valid as the map grows.
// If MakePage throws, the entry stays null and the next call retries.
const BenchPage& TestPage(PageKind kind) {
    static std::mutex lock;
    static std::map<PageKind, std::unique_ptr<BenchPage>> pages;
    std::lock_guard<std::mutex> hold(lock);
    auto& page = pages[kind];
    if (page == nullptr)
        page = std::make_unique<BenchPage>(MakePage(kind));
    return *page;
}

BenchPage ReadPbm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '4')
        throw std::runtime_error(path + ": not a raw PBM file");
    BenchPage page;
    page.width = ReadHeaderNumber(in);
    page.height = ReadHeaderNumber(in);
    page.stride = (page.width + 7) / 8;
    // Only the single byte after the height is consumed, so a comment after the height is not
    // allowed.
    in.get(); // the one white-space byte before the pixels
    page.bits.resize(static_cast<size_t>(page.stride) * page.height);
    // Exactly stride * height bytes are read; any bytes after them are ignored.
    if (!in.read(reinterpret_cast<char*>(page.bits.data()),
                 static_cast<std::streamsize>(page.bits.size())))
        throw std::runtime_error(path + ": PBM file too short");
    return page;
}

double BlackShare(const BenchPage& page) {
    uint64_t dots = 0;
    for (int32_t y = 0; y < page.height; ++y)
        for (int32_t x = 0; x < page.width; ++x)
            dots += (page.Row(y)[x / 8] >> (7 - x % 8)) & 1u;
    return static_cast<double>(dots) / (static_cast<double>(page.width) * page.height);
}
