// A test fixture for the colour-management code of this test program: its fake host is
// initialised, and this program's own copy of the plug-in's service table is pointed at the
// fake host's, so that log lines of internals called directly land in the fake host too.
#pragma once

#include "color/cmm.h"
#include "core/host_copy.h"
#include "support/fake_host.h"
#include "support/mem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ColorTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(host_.Initialize(""), 0);
        UseServices();
        host_.ClearLogs();
    }
    void TearDown() override { MemSetFailAt(0); }

    // Call after changing host_.services().
    void UseServices() { HostServicesCopy(&host_.services()); }

    // "tag: text" of every line logged at `level`.
    std::vector<std::string> Lines(int32_t level) const {
        std::vector<std::string> lines;
        for (const LogLine& line : host_.logs())
            if (line.level == level)
                lines.push_back(line.tag + ": " + line.text);
        return lines;
    }

    // Initialises `cmm` with the "WINDOWS_ICM" backend active and clears the log.
    void ActivateWindowsIcm(OxaCmm* cmm) {
        OxaCmmInit(cmm);
        uint32_t useCw = 1;
        ASSERT_EQ(OxaCmmModuleActivate(cmm, "WINDOWS_ICM", &useCw), 1);
        host_.ClearLogs();
    }

    // Makes the `n`-th allocation from now fail.
    static void FailAllocation(uint32_t n) {
        MemResetAllocationCount();
        MemSetFailAt(n);
    }

    FakeHost host_;
};
