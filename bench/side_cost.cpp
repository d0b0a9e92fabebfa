// Runs one measured step once, after a warm-up run of the same step on a blank page of the same
// size (the one-time costs: encoders made, library calls bound, buffers touched), so that
// callgrind counts the step's instructions alone:
//
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*MeasuredStep*'
//            oxa_side_cost plugin text
//
// Steps: plugin (one side through OxaBand, the reference host's JBIG service), bare (jbig-kit's
// T.85 encoder alone, same settings), dotcount (DotCountPlane over the page in 128-row bands;
// dotcount-avx2, dotcount-popcnt and dotcount-portable on that path), memcpy (the page's bytes
// copied once). The page is text, halftone, diffused, blank or a raw
// PBM file. Prints the output bytes and, for plugin, the plug-in's peak memory (heap pool).
#include "bench_pages.h"
#include "side_runner.h"

#include "core/dot_count.h"
#include "support/mem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace {

BenchPage LoadPage(const std::string& name) {
    for (PageKind kind : kAllPageKinds)
        if (name == PageKindName(kind))
            return TestPage(kind);
    return ReadPbm(name);
}

// The counting path a step names: "dotcount" is DotCountPlane's own choice.
bool PathOf(const std::string& mode, DotCounter* counter) {
    static const std::pair<const char*, DotCounter> kPaths[] = {
        {"dotcount-avx2", DotCounter::Avx2},
        {"dotcount-popcnt", DotCounter::Popcnt},
        {"dotcount-portable", DotCounter::Portable}};
    for (const auto& [name, path] : kPaths)
        if (mode == name) {
            *counter = path;
            return true;
        }
    return false;
}

uint64_t CountBands(BenchPage& page, const DotCounter* counter) {
    uint64_t dots = 0;
    for (int32_t y = 0; y < page.height; y += kBandRows) {
        OxaBandPlane plane{};
        plane.uPresent = 1;
        plane.iWidth = page.width;
        plane.iRows = std::min(kBandRows, page.height - y);
        plane.iStride = page.stride;
        plane.pData = page.Row(y);
        dots += counter != nullptr ? DotCountPlaneWith(*counter, &plane) : DotCountPlane(&plane);
    }
    return dots;
}

template <typename Fn> [[gnu::noinline]] auto MeasuredStep(Fn step) {
    return step();
}

int Run(const std::string& mode, BenchPage page) {
    BenchPage blank = page;
    std::fill(blank.bits.begin(), blank.bits.end(), 0);
    if (mode == "plugin") {
        MemHeapActivate();
        MemSetThreadPool(MemHeapPool());
        size_t bytes = 0;
        {
            PluginJob job;
            job.PrintSide(blank);
            bytes = MeasuredStep([&] { return job.PrintSide(page); });
        }
        MemPoolStats stats = MemGetStats(MemHeapPool());
        std::printf("plugin side_bytes=%zu peak_memory=%llu\n", bytes,
                    static_cast<unsigned long long>(stats.peak));
        return 0;
    }
    if (mode == "bare") {
        BareEncoder encoder;
        encoder.Encode(blank);
        size_t bytes = MeasuredStep([&] { return encoder.Encode(page); });
        std::printf("bare bie_bytes=%zu\n", bytes);
        return 0;
    }
    if (DotCounter path = DotCounter::Portable; mode == "dotcount" || PathOf(mode, &path)) {
        const DotCounter* counter = mode == "dotcount" ? nullptr : &path;
        if (counter != nullptr && !DotCounterRuns(path)) {
            std::fprintf(stderr, "this processor does not run %s\n", mode.c_str());
            return 3;
        }
        CountBands(blank, counter);
        uint64_t dots = MeasuredStep([&] { return CountBands(page, counter); });
        std::printf("%s dots=%llu\n", mode.c_str(), static_cast<unsigned long long>(dots));
        return 0;
    }
    if (mode == "memcpy") {
        std::vector<uint8_t> target(page.bits.size());
        std::memcpy(target.data(), page.bits.data(), target.size());
        MeasuredStep([&] { return std::memcpy(target.data(), page.bits.data(), target.size()); });
        std::printf("memcpy bytes=%zu\n", target.size());
        return 0;
    }
    std::fprintf(stderr, "unknown step '%s'\n", mode.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: %s plugin|bare|dotcount[-avx2|-popcnt|-portable]|memcpy PAGE\n",
                     argv[0]);
        return 2;
    }
    try {
        return Run(argv[1], LoadPage(argv[2]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
