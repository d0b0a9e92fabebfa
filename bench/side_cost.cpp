// Runs one measured step once, after a warm-up run of the same step on a blank page of the same
// size (the one-time costs: encoders made, library calls bound, buffers touched), so that
// callgrind counts the step's instructions alone:
//
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*MeasuredStep*'
//            oxa_side_cost plugin text
//
// Steps: plugin (one side through OxaBand, the reference host's JBIG service), bare (jbig-kit's
// T.85 encoder alone, same settings), dotcount (DotCountPlane over the page in 128-row bands;
// dotcount-avx512, dotcount-avx2, dotcount-popcnt and dotcount-portable on that path), memcpy (the
// page's bytes copied once), plugin-tiff (plugin with the TIFF dump on) and libtiff (libtiff alone
// writing the page's rows with the fields of the dump's file). TIFF files go to OXA_BENCH_TIFF_DIR
// or a new folder under /tmp. The page is text, halftone, diffused, blank or a raw PBM file. Prints
// the output bytes and, for plugin, the plug-in's peak memory (heap pool).
#include "bench_pages.h"
#include "side_runner.h"
#include "tiff_writer.h"

#include "core/dot_count.h"
#include "support/mem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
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
        {"dotcount-avx512", DotCounter::Avx512},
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

// The folder TIFF files go to: OXA_BENCH_TIFF_DIR, else a new one under /tmp.
std::string TiffFolder() {
    if (const char* folder = std::getenv("OXA_BENCH_TIFF_DIR"); folder != nullptr && *folder != 0)
        return folder;
    char name[] = "/tmp/oxa_side_cost.XXXXXX";
    if (mkdtemp(name) == nullptr)
        throw std::runtime_error("no folder for the TIFF files");
    return name;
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
    if (mode == "plugin-tiff") {
        const std::string folder = TiffFolder();
        PluginJob job(folder.c_str());
        job.PrintSide(blank);
        size_t bytes = MeasuredStep([&] { return job.PrintSide(page); });
        std::printf(
            "plugin-tiff side_bytes=%zu tiff_bytes=%llu\n", bytes,
            static_cast<unsigned long long>(std::filesystem::file_size(NewestTiff(folder))));
        return 0;
    }
    if (mode == "libtiff") {
        // The fields come from a side the dump writes first, outside the measured step.
        const std::string folder = TiffFolder();
        {
            PluginJob job(folder.c_str());
            job.PrintSide(blank);
        }
        const LibtiffWriter writer(NewestTiff(folder));
        const std::string path = folder + "/libtiff.tif";
        writer.Write(blank, path);
        uint64_t bytes = MeasuredStep([&] { return writer.Write(page, path); });
        std::printf("libtiff tiff_bytes=%llu\n", static_cast<unsigned long long>(bytes));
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
        std::fprintf(
            stderr,
            "usage: %s "
            "plugin|plugin-tiff|libtiff|bare|dotcount[-avx512|-avx2|-popcnt|-portable]|memcpy "
            "PAGE\n",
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
