// The allocation failure sweep: the representative job runs once to count its allocations n,
// then once for every m in the sweep plan with the m-th allocation failing. Each run must
// report the failure where it happens, answer it through the entry that met it with that
// entry's result, keep later documents unharmed, terminate, and leave no plug-in memory and no
// host object behind; LeakSanitizer (linux-asan) watches everything else, libtiff's blocks
// and the host's included.
#include "reliability/log_match.h"
#include "reliability/representative_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// How a failing allocation is met: the entry, the lines it logs where the failure happens (in
// this order, other lines may come between), and the entry's result.
struct FailureReport {
    const char* entry;
    std::vector<ReportLine> lines;
    int32_t result;
};

const std::vector<FailureReport>& KnownReports() {
    static const std::vector<FailureReport> reports = {
        {"Initialize", {{"OxaInitialize", "Could not allocate state object; err: 8"}}, -3},
        {"Initialize",
         {{"GsdInit", "Failed to allocate chunk memory. size: 1024"},
          {"OxaInitialize", "Failed to initialize output buffer"}},
         -1},
        // The INI file is read once per key; a key whose read fails keeps its value and the
        // job goes on.
        {"Initialize", {{"IniFileRead", "Could not open file; pIniFile: "}}, 0},
        {"Initialize", {{"IniFileRead", "Could not allocate "}}, 0},
        {"OxaDocBeginEx",
         {{"OxaCmmProfileAdd", "Failed to reallocate profile table; sz: 1536"},
          {"ProfilesInit", "Failed to add base Gray profile to CMM"},
          {"OxaDocBeginEx", "ProfilesInit failed; err: -9"}},
         -9},
        {"OxaDocBeginEx",
         {{"OxaTiffInitialize", "Failed to duplicate destination pattern"},
          {"OxaDocBeginEx", "Failed to initialize TIFF image file writing"}},
         -3},
        // A side's TIFF file: its record, or the dump's row buffer growing for it.
        {"OxaSideBeginEx",
         {{"TiffOpenV", "Failed to allocate Tiff tracking state"},
          {"OxaSideBeginEx", "Failed to open TIFF image; sht: "}},
         -1},
        {"OxaSideBeginEx",
         {{"TiffAssertScanBuf", "Failed to resize global scan buffer; sz: "},
          {"OxaSideBeginEx", "Failed to open TIFF image; sht: "}},
         -1},
        {"OxaColorProfileAdd",
         {{"OxaColorProfileAdd", "Failed to allocate memory for profile object; ID: 9, sz: "}},
         -3},
        // A chunk for the JBIG encoder's output: while a band is coded, or when the side's
        // encoder is finished.
        {"OxaBand", {{"ChunkChainOutput", "Failed to allocate encode queue node"}}, -3},
        {"OxaSideEnd", {{"ChunkChainOutput", "Failed to allocate encode queue node"}}, -3},
    };
    return reports;
}

// The step of `run` during which allocation m happened.
size_t StepOfAllocation(const JobRun& run, uint32_t m) {
    for (size_t i = 0; i < run.steps.size(); ++i)
        if (run.steps[i].allocationsBefore < m && m <= run.steps[i].allocationsAfter)
            return i;
    return run.steps.size();
}

// Which allocations fail in turn. While the job makes at most kFullSweep allocations, all of
// them; above that, every allocation up to the end of the first document and an evenly spaced
// sample of kSample from the rest, so that the sweep's run time stays bounded.
constexpr uint32_t kFullSweep = 300;
constexpr uint32_t kSample = 100;

std::vector<uint32_t> SweepPlan(const JobRun& baseline) {
    uint32_t n = baseline.steps.back().allocationsAfter;
    uint32_t firstDocumentEnd = n;
    if (n > kFullSweep)
        for (const JobStep& step : baseline.steps)
            if (step.name == "OxaDocEnd") {
                firstDocumentEnd = step.allocationsAfter;
                break;
            }
    std::vector<uint32_t> plan;
    for (uint32_t m = 1; m <= firstDocumentEnd; ++m)
        plan.push_back(m);
    uint32_t rest = n - firstDocumentEnd;
    for (uint32_t i = 0; rest > 0 && i < std::min(rest, kSample); ++i)
        plan.push_back(firstDocumentEnd + 1 +
                       uint32_t(uint64_t{i} * rest / std::min(rest, kSample)));
    return plan;
}

// Later steps of the job answer as without the failure once its document is over; only the
// removal of a profile whose addition failed answers that it found nothing.
bool MayDiffer(const JobStep& failed, const JobStep& later) {
    if (failed.document != 0 && later.document == failed.document)
        return true;
    return failed.name == "OxaColorProfileAdd" && later.name == "OxaColorProfileRemove";
}

void CheckRun(const JobRun& baseline, const JobRun& run, const FaultHost& host, uint32_t m) {
    size_t at = StepOfAllocation(baseline, m);
    ASSERT_LT(at, baseline.steps.size());
    ASSERT_LT(at, run.steps.size());
    const JobStep& failed = run.steps[at];
    SCOPED_TRACE("failing in " + Describe(failed));
    for (size_t i = 0; i < at; ++i)
        ASSERT_EQ(run.steps[i].result, baseline.steps[i].result) << Describe(run.steps[i]);

    const FailureReport* report = nullptr;
    for (const FailureReport& known : KnownReports())
        if (failed.name == known.entry &&
            HasReport(host.logs(), failed.logsBefore, failed.logsAfter, known.lines)) {
            report = &known;
            break;
        }
    ASSERT_NE(report, nullptr) << "no known report of the failure; the entry answered "
                               << failed.result << " and logged:\n"
                               << LogText(host.logs(), failed.logsBefore, failed.logsAfter);
    EXPECT_EQ(failed.result, report->result);

    if (!run.initialized) {
        EXPECT_EQ(run.steps.size(), 1u);
    } else {
        ASSERT_EQ(run.steps.size(), baseline.steps.size()) << "the job did not run to its end";
        for (size_t i = at + 1; i < run.steps.size(); ++i)
            if (!MayDiffer(failed, run.steps[i])) {
                EXPECT_EQ(run.steps[i].result, baseline.steps[i].result)
                    << Describe(run.steps[i]) << " after the failure";
            }
        EXPECT_EQ(run.terminateResult, 0);
    }
    EXPECT_EQ(run.pluginBytesLeft, 0u) << "plug-in memory left after Terminate";
    EXPECT_EQ(run.hostObjectsLeft, 0) << "host objects the plug-in did not give back";
}

// The job as configured, and once more with the Windows ICM backend active in place of the
// host's colour engine.
class AllocationSweep : public testing::TestWithParam<const char*> {};

TEST_P(AllocationSweep, EveryAllocationFailingInTurnIsReportedAndLeavesNothingBehind) {
    JobFolder folder(GetParam());
    JobRun baseline;
    {
        FaultHost host;
        baseline = RunRepresentativeJob(host, folder.args(), 0);
    }
    ASSERT_TRUE(baseline.initialized);
    for (const JobStep& step : baseline.steps)
        ASSERT_EQ(step.result, 0) << Describe(step);
    ASSERT_EQ(baseline.pluginBytesLeft, 0u);
    ASSERT_EQ(baseline.hostObjectsLeft, 0);
    ASSERT_EQ(folder.TiffFiles(), 4u) << "every side is dumped";

    std::vector<uint32_t> plan = SweepPlan(baseline);
    uint32_t n = baseline.steps.back().allocationsAfter;
    ASSERT_GT(n, 0u);
    std::printf("allocations of the job: %u; runs with a failing allocation: %zu\n", n,
                plan.size());
    for (uint32_t m : plan) {
        SCOPED_TRACE("allocation " + std::to_string(m) + " of " + std::to_string(n));
        FaultHost host;
        JobRun run = RunRepresentativeJob(host, folder.args(), m);
        CheckRun(baseline, run, host, m);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, AllocationSweep, testing::Values("", "cmmModule=WINDOWS_ICM\n"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == '\0' ? "HostEngine"
                                                                      : "WindowsIcm");
                         });

} // namespace
