#include "job_starts.h"

#include "library_overrides.h"

#include <pappl/pappl.h>

#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

// The library's job thread: opens the device, prints through the driver and ends the job,
// whose last step asks for the next job when others are waiting.
extern "C" void* _papplJobProcess(pappl_job_t* job);

namespace {

std::mutex startsLock;
// Printers with a job started here that has not ended yet.
std::set<pappl_printer_t*> busy;
// Printers asked for their next job while busy.
std::set<pappl_printer_t*> askedWhileBusy;
// On a job thread started here: its printer, until the job's end has been seen.
thread_local pappl_printer_t* endingOn = nullptr;

struct Survey {
    bool printing = false;
    pappl_job_t* oldest = nullptr;
};

void SurveyJob(pappl_job_t* job, void* context) {
    auto* survey = static_cast<Survey*>(context);
    ipp_jstate_t state = papplJobGetState(job);
    if (state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED)
        survey->printing = true;
    else if (state == IPP_JSTATE_PENDING &&
             (survey->oldest == nullptr || papplJobGetID(job) < papplJobGetID(survey->oldest)))
        survey->oldest = job;
}

void StartNextJob(pappl_printer_t* printer);

// The thread of one job. The job's end asks for the next job only when others were waiting
// then; one submitted just after was told to wait for this job, so it is asked for here.
void PrintJob(pappl_job_t* job, pappl_printer_t* printer) {
    pappl_system_t* system = papplPrinterGetSystem(printer);
    int printerId = papplPrinterGetID(printer);
    endingOn = printer;
    _papplJobProcess(job);
    bool askAgain = false;
    {
        std::lock_guard lock(startsLock);
        if (endingOn != nullptr) {
            busy.erase(printer);
            askAgain = askedWhileBusy.erase(printer) != 0;
        }
    }
    endingOn = nullptr;
    // A printer deleted while it printed went with its job's end.
    if (askAgain && papplSystemFindPrinter(system, nullptr, printerId, nullptr) == printer)
        StartNextJob(printer);
}

void StartNextJob(pappl_printer_t* printer) {
    std::lock_guard lock(startsLock);
    if (endingOn == printer) {
        busy.erase(printer);
        endingOn = nullptr;
    }
    if (busy.count(printer) != 0) {
        askedWhileBusy.insert(printer);
        return;
    }
    askedWhileBusy.erase(printer);
    if (papplPrinterIsDeleted(printer) || papplPrinterGetState(printer) == IPP_PSTATE_STOPPED)
        return;
    // Raster jobs print on the thread that receives them: the survey sees them too.
    Survey survey;
    papplPrinterIterateActiveJobs(printer, SurveyJob, &survey, 1, 0);
    if (survey.printing || survey.oldest == nullptr)
        return;
    int id = papplJobGetID(survey.oldest);
    try {
        std::thread(PrintJob, survey.oldest, printer).detach();
        busy.insert(printer);
        papplLogPrinter(printer, PAPPL_LOGLEVEL_DEBUG, "Started job %d.", id);
    } catch (const std::system_error& error) {
        // The job waits for the next check.
        papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Unable to start job %d: %s", id,
                        error.what());
    }
}

// The periods of job-hold-until, as local hours [from, to) that may wrap past midnight.
struct HoldPeriod {
    const char* keyword;
    int from;
    int to;
    bool weekendOnly;
};

constexpr HoldPeriod kHoldPeriods[] = {
    {"day-time", 6, 18, false},      {"evening", 18, 6, false},    {"night", 18, 6, false},
    {"second-shift", 16, 24, false}, {"third-shift", 0, 8, false}, {"weekend", 0, 24, true},
};

bool InPeriod(const HoldPeriod& period, const std::tm& now) {
    if (period.weekendOnly && now.tm_wday != 0 && now.tm_wday != 6)
        return false;
    if (period.from <= period.to)
        return now.tm_hour >= period.from && now.tm_hour < period.to;
    return now.tm_hour >= period.from || now.tm_hour < period.to;
}

// A held job whose hold names a time that has come ("indefinite" and a Hold-Job without a
// time never end by themselves).
bool HoldHasEnded(pappl_job_t* job, std::time_t now) {
    if (ipp_attribute_t* time = papplJobGetAttribute(job, "job-hold-until-time"))
        return ippDateToTime(ippGetDate(time, 0)) <= now;
    const char* until = ippGetString(papplJobGetAttribute(job, "job-hold-until"), 0, nullptr);
    if (until == nullptr)
        return false;
    std::tm local{};
    localtime_r(&now, &local);
    for (const HoldPeriod& period : kHoldPeriods) {
        if (std::strcmp(until, period.keyword) == 0)
            return InPeriod(period, local);
    }
    return false;
}

struct DueJobs {
    std::time_t now;
    std::vector<pappl_job_t*> jobs;
};

void CollectDueJob(pappl_job_t* job, void* context) {
    auto* due = static_cast<DueJobs*>(context);
    if (papplJobGetState(job) == IPP_JSTATE_HELD && HoldHasEnded(job, due->now))
        due->jobs.push_back(job);
}

// Released outside the iteration: a release asks for the next job, which reads the job list.
void ReleaseDueJobs(pappl_printer_t* printer, void*) {
    DueJobs due{std::time(nullptr), {}};
    papplPrinterIterateActiveJobs(printer, CollectDueJob, &due, 1, 0);
    for (pappl_job_t* job : due.jobs)
        papplJobRelease(job, nullptr);
}

} // namespace

// Every check for new jobs in the library comes here.
extern "C" __attribute__((visibility("default"))) void
_papplPrinterCheckJobs(pappl_printer_t* printer) {
    if (printer == nullptr)
        return;
    try {
        StartNextJob(printer);
    } catch (...) {
        papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Out of memory.");
    }
}

bool ReleaseJobsWhoseHoldEnded(pappl_system_t* system, void*) {
    try {
        papplSystemIteratePrinters(system, ReleaseDueJobs, nullptr);
    } catch (...) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Out of memory.");
    }
    return true;
}
