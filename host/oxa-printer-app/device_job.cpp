#include "device_job.h"

#include "host_error.h"

#include <cerrno>
#include <chrono>

namespace {

constexpr auto kCancelPoll = std::chrono::milliseconds(100);

} // namespace

DeviceJob::DeviceJob(pappl_job_t* job, pappl_device_t* device)
    : job_(job), device_(device), sink_([device](const uint8_t* bytes, uint32_t length) {
          return papplDeviceWrite(device, bytes, length) < 0 ? int32_t{EIO} : int32_t{0};
      }) {}

DeviceJob::~DeviceJob() {
    if (worker_.joinable()) {
        cancel_ = true;
        worker_.join();
    }
}

void DeviceJob::Start(const JobOptions& options, PageSource& pages, std::function<void()> ended) {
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
