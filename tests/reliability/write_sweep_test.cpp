// The host write failure sweep: the representative job runs once to count its output write
// calls k, then once for every i from 1 to k with the i-th call failing. The first error code
// sticks, the host is not called again, the bytes taken before the failure are exactly the
// job's, every side that ends after the failure answers -6, every other entry answers as
// without the failure, and the job still ends and terminates cleanly.
#include "reliability/representative_job.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace {

constexpr int32_t kWriteError = 28; // the host's disk is full

// What an entry of the job (as it ran without the failure) answers when the host's write fails
// at `failingCall`. A side end answers -6 when the stream failed before its own closing lines
// went out: its last write call is the flush of those lines, whose failure only later sides
// can report.
int32_t ExpectedResult(const JobStep& step, uint32_t failingCall) {
    if (step.name == "OxaSideEnd" && failingCall < step.writesAfter)
        return -6;
    return 0;
}

TEST(WriteSweep, EveryHostWriteFailingInTurnSticksAndStopsAllWriting) {
    JobFolder folder;
    JobRun baseline;
    {
        FaultHost host;
        baseline = RunRepresentativeJob(host, folder.args(), 0);
    }
    ASSERT_TRUE(baseline.initialized);
    uint32_t k = baseline.steps.back().writesAfter;
    ASSERT_EQ(k, baseline.writeSizes.size());
    ASSERT_GT(k, 0u);
    std::printf("write calls of the job: %u\n", k);

    for (uint32_t i = 1; i <= k; ++i) {
        SCOPED_TRACE("write call " + std::to_string(i) + " of " + std::to_string(k));
        FaultHost host;
        host.FailWriteAt(i, kWriteError);
        JobRun run = RunRepresentativeJob(host, folder.args(), 0);
        ASSERT_EQ(run.steps.size(), baseline.steps.size());
        for (size_t j = 0; j < run.steps.size(); ++j)
            EXPECT_EQ(run.steps[j].result, ExpectedResult(baseline.steps[j], i))
                << Describe(run.steps[j]);
        EXPECT_EQ(run.streamError, kWriteError);
        EXPECT_EQ(host.writeCalls(), i) << "the host was called after the failure";
        size_t taken = std::accumulate(baseline.writeSizes.begin(),
                                       baseline.writeSizes.begin() + (i - 1), size_t{0});
        EXPECT_TRUE(run.output ==
                    std::vector<uint8_t>(baseline.output.begin(), baseline.output.begin() + taken))
            << "the bytes before the failure differ from the job's";
        EXPECT_EQ(run.terminateResult, 0);
        EXPECT_EQ(run.pluginBytesLeft, 0u);
        EXPECT_EQ(run.hostObjectsLeft, 0);
    }
}

} // namespace
