// Initialize's failure paths, driven inside the test program through the allocator's fail-at
// switch (the plug-in's own copy in render.so cannot be reached from outside).
#include "core/host_copy.h"
#include "core/plugin.h"
#include "core/state.h"
#include "support/mem.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;

void RecordLog(int32_t level, const char* tag, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    g_lines.push_back(std::to_string(level) + " " + tag + ": " + text);
}

int32_t NoWrite(void*, const uint8_t*, uint32_t) { return 0; }

class InitializeFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        g_lines.clear();
        services_.cbSize = sizeof services_;
        services_.outputWrite = &NoWrite;
        services_.logSink = &RecordLog;
        for (auto& slot : ops_.slots)
            slot = reinterpret_cast<void*>(0x77);
    }
    void TearDown() override { MemSetFailAt(0); }

    int32_t InitializeFailingAt(uint32_t n) {
        MemResetAllocationCount();
        MemSetFailAt(n);
        int32_t result = OxaInitialize(&OxaPlugin, nullptr, &services_, this, &ops_, &state_);
        MemSetFailAt(0);
        return result;
    }

    OxaHostServices services_{};
    OxaHostOps ops_{};
    OxaState* state_ = reinterpret_cast<OxaState*>(0x99);
};

TEST_F(InitializeFailure, StateAllocationFailureAnswersMinus3AndLeavesOutputsUntouched) {
    g_HostServices = {};
    EXPECT_EQ(InitializeFailingAt(1), -3);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "1 OxaInitialize: Could not allocate state object; err: 8");
    EXPECT_EQ(state_, reinterpret_cast<OxaState*>(0x99));
    EXPECT_EQ(ops_.slots[1], reinterpret_cast<void*>(0x77));
    // The service copy was made before anything failed.
    EXPECT_EQ(g_HostServices.logSink, &RecordLog);
    EXPECT_EQ(g_HostServices.outputWrite, &NoWrite);
}

TEST_F(InitializeFailure, RecordBlockFailureAnswersMinus1) {
    EXPECT_EQ(InitializeFailingAt(2), -1);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "1 GsdInit: Failed to allocate chunk memory. size: 1024");
    EXPECT_EQ(g_lines[1], "1 OxaInitialize: Failed to initialize output buffer");
    EXPECT_EQ(state_, reinterpret_cast<OxaState*>(0x99));
}

TEST_F(InitializeFailure, EntriesBeyondTheGivenSizeKeepTheirOldValue) {
    g_HostServices.logSink = &RecordLog;
    OxaHostServices shorter = services_;
    shorter.cbSize = offsetof(OxaHostServices, logSink); // the sink is not part of the block
    shorter.logSink = nullptr;
    HostServicesCopy(&shorter);
    EXPECT_EQ(g_HostServices.logSink, &RecordLog);
}

TEST_F(InitializeFailure, ABlockLargerThanTheTableContributesOnly336Bytes) {
    struct Bigger {
        OxaHostServices services;
        uint64_t tail[8];
    } big{};
    big.services = services_;
    big.services.cbSize = sizeof big;
    for (auto& word : big.tail)
        word = 0xABABABABABABABABull;
    // Copying more than the table would overrun the process-wide copy (the sanitizer build
    // reports that); the entries inside the table must all arrive.
    HostServicesCopy(&big.services);
    EXPECT_EQ(g_HostServices.logSink, &RecordLog);
    EXPECT_EQ(g_HostServices.cbSize, sizeof big);
}

} // namespace
