// The benchmarks' test pages: A4 at 600 dpi, 1 bit per pixel (4961 x 7016), rows packed from
// the most significant bit with 1 = black. Four kinds: a text page, a halftoned photo, the
// same photo error-diffused, and a blank page. When the environment variable
// OXA_BENCH_PAGES names a folder, the pages are read from its text.pbm, halftone.pbm,
// diffused.pbm and blank.pbm (raw PBM, as bench/compare.sh makes them with ghostscript);
// otherwise they are drawn here, deterministically, with the same mix of content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct BenchPage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0; // bytes from one row to the next: the whole bytes of a row
    std::vector<uint8_t> bits;

    uint8_t* Row(int32_t y) { return bits.data() + static_cast<size_t>(y) * stride; }
    const uint8_t* Row(int32_t y) const { return bits.data() + static_cast<size_t>(y) * stride; }
};

enum class PageKind { Text, Halftone, Diffused, Blank };

inline constexpr PageKind kAllPageKinds[] = {PageKind::Text, PageKind::Halftone, PageKind::Diffused,
                                             PageKind::Blank};

const char* PageKindName(PageKind kind);
// The page of that kind, made or read once per process and kept. Throws std::runtime_error
// when OXA_BENCH_PAGES is set and its file cannot be read.
const BenchPage& TestPage(PageKind kind);
// Reads a raw PBM (P4) file; throws std::runtime_error on any fault.
BenchPage ReadPbm(const std::string& path);
// Share of black pixels, 0 to 1.
double BlackShare(const BenchPage& page);
