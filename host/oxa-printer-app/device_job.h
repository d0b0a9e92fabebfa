// DeviceJob: one job of the printing system printed through the plug-in into the printer's
// device. The job driver runs on a thread of its own, so that the printing system's thread can
// feed it (a raster stream) or watch it; cancelling the job through IPP makes the driver end
// the side after its current band and close the job with the plug-in's job end.
//
// Jobs of one printer print one after the other. PAPPL 1.3 prints a raster job on the thread
// that receives it, after a look at whether another job prints that does not hold the printer's
// lock: a raster job and a document job can start together, and the later one waits here for
// the earlier. As PAPPL closes a file: device after every job, a job on a file: device writes
// through a device of its own.
#pragma once

#include "job_driver.h"
#include "output_sink.h"

#include <pappl/pappl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class DeviceJob {
  public:
    DeviceJob(pappl_job_t* job, pappl_device_t* device);
    ~DeviceJob();
    DeviceJob(const DeviceJob&) = delete;
    DeviceJob& operator=(const DeviceJob&) = delete;

    // Starts the driver on `pages`, which must outlive Finish; `ended` runs on the driver's
    // thread when it ends, however it ends. A job that has failed already does not start.
    void Start(const JobOptions& options, PageSource& pages, std::function<void()> ended = {});
    bool Started() const { return worker_.joinable(); }
    // Passes a cancellation of the job on to the driver.
    void WatchCancel();
    // Waits for the driver, checking for cancellation meanwhile; `stop` runs first (it ends
    // the pages of a stream). Answers false when the job failed, after telling the printing
    // system why.
    bool Finish(const std::function<void()>& stop = {});
    // A failure before the driver could start.
    void Fail(const std::string& why);
    bool Failed() const;

  private:
    void Run(const JobOptions& options, PageSource& pages, const std::function<void()>& ended);

    pappl_job_t* job_;
    pappl_device_t* ownDevice_ = nullptr;
    pappl_device_t* device_;
    HostOutputSink sink_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::string failure_;
    std::thread worker_;
};
