// One page side coded two ways with the same jbig-kit settings, for the benchmarks: through
// the plug-in (OxaSideBeginEx, OxaBand for every band of 128 rows, OxaSideEnd, with the
// reference host's JBIG service and an output write into memory), and through jbig-kit's
// T.85 encoder alone, writing into a buffer. Bands point into the page itself, as a host's
// band buffer would; nothing is copied on the way in.
#pragma once

#include "bench_pages.h"

#include "core/oxa_interface.h"
#include "host/host_services.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// An A4 600-dpi job in JBIG mode, begun on construction (Initialize, document and sheet
// begin) and ended on destruction. With a folder, the plug-in's TIFF dump is on and writes
// every side there (OXA_OUTPUT_DIR is set for it). Throws std::runtime_error when the plug-in
// refuses a step.
class PluginJob {
  public:
    explicit PluginJob(const char* tiffFolder = nullptr);
    ~PluginJob();
    PluginJob(const PluginJob&) = delete;
    PluginJob& operator=(const PluginJob&) = delete;

    // Prints `page` as one side: the bytes the side added to the printer stream. OxaBand
    // clears the pad bits of the page's rows in place.
    size_t PrintSide(BenchPage& page);

  private:
    static int32_t Write(void* hostContext, const uint8_t* bytes, uint32_t length);
    int32_t Call(int32_t rc, const char* what) const;

    OxaHostServices services_{};
    OxaHostOps ops_{};
    OxaState* state_ = nullptr;
    std::vector<uint8_t> stream_;
};

// jbig-kit's T.85 encoder with the reference host's settings; its output goes into a buffer
// kept between pages.
class BareEncoder {
  public:
    // Codes `page`: the bytes of its BIE.
    size_t Encode(const BenchPage& page);

  private:
    static void Store(unsigned char* bytes, size_t length, void* self);
    void Grow(size_t size);

    std::vector<uint8_t> output_;
    uint8_t* data_ = nullptr; // output_'s bytes and size, kept at hand for Store
    size_t room_ = 0;
    size_t used_ = 0;
};

inline constexpr int32_t kBandRows = 128;
