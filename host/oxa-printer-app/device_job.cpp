/*
 * Runs one job of the printing system through the job driver on a worker thread and reports how it
 * ended. The constructor first waits for the job's turn on its printer. For a file: device URI it
 * then opens a device of its own, and the destructor gives the turn back after closing that
 * device. Start launches Run on the worker, and Finish polls for an IPP cancellation until Run
 * sets done_, then joins. Failures from any thread go through Fail, which keeps only the first
 * message under the mutex, and Finish hands that message to the job.
 */
#include "device_job.h"

#include "host_error.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <set>

namespace {

// While the driver runs, Finish checks the job for a cancellation this often.
constexpr auto kCancelPoll = std::chrono::milliseconds(100);

// The jobs of each printer that are printing or waiting to, by job id: the lowest prints.
std::mutex turnsLock;
std::condition_variable turnsChanged;
std::map<pappl_printer_t*, std::set<int>> turns;

void WaitForTurn(pappl_job_t* job) {
    pappl_printer_t* printer = papplJobGetPrinter(job);
    int id = papplJobGetID(job);
    std::unique_lock lock(turnsLock);
    std::set<int>& queue = turns[printer];
    queue.insert(id);
    // The set keeps the ids in order, so a job waits until every lower id of the same printer has
    // ended. For example, with jobs 7 and 9 queued, job 9 sleeps until job 7's EndTurn erases 7.
    turnsChanged.wait(lock, [&] { return *queue.begin() == id; });
}

void EndTurn(pappl_job_t* job) {
    pappl_printer_t* printer = papplJobGetPrinter(job);
    std::lock_guard lock(turnsLock);
    auto queue = turns.find(printer);
    // The entry exists because this job's WaitForTurn added it. notify_all wakes every waiter, and
    // each one checks again whether it is now the lowest.
    queue->second.erase(papplJobGetID(job));
    if (queue->second.empty())
        turns.erase(queue);
    turnsChanged.notify_all();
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
          // Any failed device write reaches the driver as the sink's error code EIO.
          return papplDeviceWrite(device_, bytes, length) < 0 ? int32_t{EIO} : int32_t{0};
      }) {
    WaitForTurn(job);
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
    // A worker that is still running is told to cancel and is joined before the device it writes
    // to is closed.
    if (worker_.joinable()) {
        cancel_ = true;
        worker_.join();
    }
    if (ownDevice_ != nullptr)
        papplDeviceClose(ownDevice_);
    EndTurn(job_);
}

void DeviceJob::Start(const JobOptions& options, PageSource& pages, std::function<void()> ended) {
    if (Failed())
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
        // The driver reads cancel_, which WatchCancel or the destructor sets. The progress
        // callback reports one impression completed, whatever counts it is given.
        RunJob(options, pages, sink_, control);
        papplDeviceFlush(device_);
    } catch (const std::exception& error) {
        Fail(error.what());
    } catch (...) {
        Fail("unexpected failure");
    }
    if (ended)
        ended();
    // This is set last, so Finish stops polling only after `ended` has run.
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
    if (stop)
        stop();
    // Polling instead of joining at once lets a cancellation through IPP reach the driver while it
    // prints.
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
