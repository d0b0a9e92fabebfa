// Every host service that can fail, failing on every call through the representative job: the
// entry that meets it logs what failed and answers its result, the entries that depend on it
// answer what they then must, every other entry answers 0, and the job ends and terminates
// without leaving plug-in memory or host objects behind.
#include "reliability/log_match.h"
#include "reliability/representative_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What every call of one entry answers under the fault, and the lines it logs each time.
struct EntryOutcome {
    const char* entry;
    int32_t result;
    std::vector<ReportLine> lines;
};

struct ServiceFailure {
    const char* name;
    HostFault fault;
    std::vector<EntryOutcome> outcomes;
};

// Without a halftone set the reference screening services refuse the colour page's layouts.
const EntryOutcome kNoScreenLayout = {"OxaScreenBand", -1, {}};
const EntryOutcome kNoPreparedLayout = {"OxaScreenPrepare", -1, {}};
// A document whose halftone or profile set-up failed sets up no TIFF dump: its sides cannot
// open their files.
const EntryOutcome kNoTiffFile = {
    "OxaSideBeginEx", -1, {{"OxaSideBeginEx", "Failed to open TIFF image; sht: "}}};

const std::vector<ServiceFailure>& Failures() {
    static const std::vector<ServiceFailure> failures = {
        {"halftone set create",
         HostFault::HalftoneCreate,
         {{"OxaDocBeginEx",
           -3,
           {{"HalftoneInit", "Could not create halftone set"},
            {"OxaDocBeginEx", "HalftonesInit failed; err: -3"}}},
          kNoPreparedLayout,
          kNoScreenLayout,
          kNoTiffFile}},
        {"halftone set load",
         HostFault::HalftoneLoad,
         {{"OxaDocBeginEx",
           kInjectedLoadError,
           {{"HalftonesInit", "Could not load halftone from resource; lID: ", ", err: -4"},
            {"OxaDocBeginEx", "HalftonesInit failed; err: -4"}}},
          kNoPreparedLayout,
          kNoScreenLayout,
          kNoTiffFile}},
        // Bands meet the missing encoder too; the side end has nothing to write.
        {"JBIG encoder create",
         HostFault::JbigCreate,
         {{"OxaSideBeginEx",
           -3,
           {{"GsdPageStart", "Could not initialized JBIG encoder for plane; pln: 0"}}},
          {"OxaBand", -3, {}}}},
        // The reference encoder refuses lines of a page it did not start.
        {"JBIG encoder start page",
         HostFault::JbigStartPage,
         {{"OxaSideBeginEx",
           -1,
           {{"GsdPageStart", "Could not start page on encoder; pln: 0, err: -7"}}},
          {"OxaBand", -1, {}}}},
        {"colour engine init",
         HostFault::ColorEngineInit,
         {{"OxaDocBeginEx",
           -9,
           {{"OxaCmmQuelInit", "Could not initialize Quel CMM"},
            {"OxaCmmModuleActivate", "Failed to initialize built-in Quel Tintra CMM"},
            {"ProfilesInit", "Failed to activate CMM backend"},
            {"OxaDocBeginEx", "ProfilesInit failed; err: -9"}}},
          kNoTiffFile}},
    };
    return failures;
}

const EntryOutcome* OutcomeOf(const ServiceFailure& failure, const std::string& entry) {
    for (const EntryOutcome& outcome : failure.outcomes)
        if (entry == outcome.entry)
            return &outcome;
    return nullptr;
}

TEST(ServiceFailures, EachFailingServiceIsReportedByTheEntryThatMeetsIt) {
    JobFolder folder;
    for (const ServiceFailure& failure : Failures()) {
        SCOPED_TRACE(failure.name);
        FaultHost host;
        host.Inject(failure.fault);
        JobRun run = RunRepresentativeJob(host, folder.args(), 0);
        ASSERT_TRUE(run.initialized);
        for (const JobStep& step : run.steps) {
            const EntryOutcome* outcome = OutcomeOf(failure, step.name);
            EXPECT_EQ(step.result, outcome != nullptr ? outcome->result : 0) << Describe(step);
            if (outcome != nullptr) {
                EXPECT_TRUE(HasReport(host.logs(), step.logsBefore, step.logsAfter, outcome->lines))
                    << Describe(step) << " logged:\n"
                    << LogText(host.logs(), step.logsBefore, step.logsAfter);
            }
        }
        EXPECT_EQ(run.terminateResult, 0);
        EXPECT_EQ(run.pluginBytesLeft, 0u);
        EXPECT_EQ(run.hostObjectsLeft, 0);
    }
}

} // namespace
