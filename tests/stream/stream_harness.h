// Test harness for the printer stream: a GsdStream whose host writes and log lines are
// recorded. The process-wide service copy is pointed at the recorder for the test and restored
// afterwards; tests add the JBIG services they need to g_HostServices.
#pragma once

#include "core/host_copy.h"
#include "stream/gsd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct RecordedLog {
    int32_t level;
    std::string tag;
    std::string text;
};

class StreamHarness : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // From the `nth` host write on (1-based), writes fail with `code`.
    void FailWritesFrom(uint32_t nth, int32_t code) {
        failFrom_ = nth;
        failCode_ = code;
    }
    bool HasLog(const std::string& tag, const std::string& text) const;
    std::string Text() const { return std::string(written.begin(), written.end()); }
    void ClearWritten() {
        written.clear();
        writeSizes.clear();
    }

    GsdStream stream{};
    OutputBuffer* out = &stream.output;
    std::vector<uint8_t> written;     // bytes the host accepted, in order
    std::vector<uint32_t> writeSizes; // one entry per accepted host write
    uint32_t writeCalls = 0;          // every call, failed ones too
    std::vector<RecordedLog> logs;

  private:
    static int32_t Write(void* hostContext, const uint8_t* bytes, uint32_t length);
    static void Log(int32_t level, const char* tag, const char* format, va_list args);

    OxaHostServices saved_{};
    uint32_t failFrom_ = 0;
    int32_t failCode_ = 0;
};

// A one-plane, one-bit-per-pixel format like the one documents print with.
OxaFormatDesc Gray1Format(uint32_t planes = 1, uint32_t bitsPerPixel = 1);

// One band plane over `rows` rows of `stride` bytes at `data` (null: a plane without data).
OxaBandPlane BandPlane(uint8_t* data, int32_t width, int32_t rows, int32_t stride);
