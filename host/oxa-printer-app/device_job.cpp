#include "device_job.h"

#include "host_error.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <set>

namespace {

constexpr auto kCancelPoll = std::chrono::milliseconds(100);

// The jobs of each printer that are printing or waiting to, by job id (the lowest prints),
// and the outcome of the last jobs printed, for a second start of one of them.
constexpr size_t kOutcomesKept = 1024;
std::mutex turnsLock;
std::condition_variable turnsChanged;
std::map<pappl_printer_t*, std::set<int>> turns;
std::map<std::pair<pappl_printer_t*, int>, bool> outcomes;

using JobKey = std::pair<pappl_printer_t*, int>;

JobKey KeyOf(pappl_job_t* job) {
    return {papplJobGetPrinter(job), papplJobGetID(job)};
}

// Answers false for a job that has started already: then once it has ended.
bool WaitForTurn(pappl_job_t* job) {
    JobKey key = KeyOf(job);
    std::unique_lock lock(turnsLock);
    std::set<int>& queue = turns[key.first];
    if (queue.count(key.second) != 0 || outcomes.count(key) != 0) {
        turnsChanged.wait(lock, [&] { return outcomes.count(key) != 0; });
        return false;
    }
    queue.insert(key.second);
    turnsChanged.wait(lock, [&] { return *queue.begin() == key.second; });
    return true;
}

void EndTurn(pappl_job_t* job, bool ok) {
    JobKey key = KeyOf(job);
    std::lock_guard lock(turnsLock);
    turns[key.first].erase(key.second);
    outcomes[key] = ok;
    while (outcomes.size() > kOutcomesKept)
        outcomes.erase(outcomes.begin());
    turnsChanged.notify_all();
}

bool OutcomeOf(pappl_job_t* job) {
    std::lock_guard lock(turnsLock);
    auto found = outcomes.find(KeyOf(job));
    return found != outcomes.end() && found->second;
}

bool IsFileDevice(pappl_job_t* job) {
    return std::strncmp(papplPrinterGetDeviceURI(papplJobGetPrinter(job)), "file:", 5) == 0;
}

void LogDeviceError(const char* message, void* job) {
    papplLogJob(static_cast<pappl_job_t*>(job), PAPPL_LOGLEVEL_ERROR, "%s", message);
}

} // namespace

DeviceJob::DeviceJob(pappl_job_t* job, pappl_device_t* device)
    : job_(job), device_(device), sink_([this](const uint8_t* bytes, uint32_t length) {
          return papplDeviceWrite(device_, bytes, length) < 0 ? int32_t{EIO} : int32_t{0};
      }) {
    duplicate_ = !WaitForTurn(job);
    if (duplicate_) {
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The job was started twice; it prints once.");
        return;
    }
    if (IsFileDevice(job)) {
        ownDevice_ = papplDeviceOpen(papplPrinterGetDeviceURI(papplJobGetPrinter(job)),
                                     papplJobGetName(job), LogDeviceError, job);
        if (ownDevice_ != nullptr)
            device_ = ownDevice_;
        else
            Fail("the device file cannot be opened");
    }
}

DeviceJob::~DeviceJob() {
    if (worker_.joinable()) {
        cancel_ = true;
        worker_.join();
    }
    if (ownDevice_ != nullptr)
        papplDeviceClose(ownDevice_);
    if (!duplicate_)
        EndTurn(job_, !Failed());
}

void DeviceJob::Start(const JobOptions& options, PageSource& pages, std::function<void()> ended) {
    if (Failed() || duplicate_)
        return;
    worker_ = std::thread(
        [this, options, &pages, ended = std::move(ended)] { Run(options, pages, ended); });
}

void DeviceJob::Run(const JobOptions& options, PageSource& pages,
                    const std::function<void()>& ended) {
    try {
        JobControl control;
        control.cancel = &cancel_;
        control.progress = [this](int32_t, int32_t) { papplJobSetImpressionsCompleted(job_, 1); };
        RunJob(options, pages, sink_, control);
        papplDeviceFlush(device_);
    } catch (const std::exception& error) {
        Fail(error.what());
    } catch (...) {
        Fail("unexpected failure");
    }
    if (ended)
        ended();
    done_ = true;
}

void DeviceJob::WatchCancel() {
    if (papplJobIsCanceled(job_))
        cancel_ = true;
}

void DeviceJob::Fail(const std::string& why) {
    std::lock_guard lock(mutex_);
    if (failure_.empty())
        failure_ = why;
}

bool DeviceJob::Failed() const {
    std::lock_guard lock(mutex_);
    return !failure_.empty();
}

bool DeviceJob::Finish(const std::function<void()>& stop) {
    if (duplicate_)
        return OutcomeOf(job_);
    if (stop)
        stop();
    while (worker_.joinable() && !done_) {
        WatchCancel();
        std::this_thread::sleep_for(kCancelPoll);
    }
    if (worker_.joinable())
        worker_.join();
    std::lock_guard lock(mutex_);
    if (failure_.empty())
        return true;
    papplLogJob(job_, PAPPL_LOGLEVEL_ERROR, "%s", failure_.c_str());
    papplJobSetMessage(job_, "%s", failure_.c_str());
    return false;
}
