// BandPrefetch: a side's rows rendered on a second thread while the calling thread converts,
// screens and encodes the bands before them. The page's RenderRows runs on the worker, band
// after band, into a ring of band buffers that holds at most `ringBytes` (and at least two
// bands); Next hands the bands over in order. After the last band the worker calls the page's
// PrepareNext. A failure of the worker is thrown again by Next; the destructor stops the worker
// after the band it is rendering (or waits for PrepareNext to end).
#pragma once

#include "page.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class BandPrefetch {
  public:
    BandPrefetch(PageContent& page, int32_t height, int32_t bandRows, size_t stride,
                 size_t ringBytes);
    ~BandPrefetch();
    BandPrefetch(const BandPrefetch&) = delete;
    BandPrefetch& operator=(const BandPrefetch&) = delete;

    // The rows of the next band, `stride` bytes apart; valid until the next call. The caller may
    // write into them.
    uint8_t* Next();

  private:
    void Work();

    PageContent& page_;
    int32_t height_;
    int32_t bandRows_;
    size_t stride_;
    size_t bands_;
    std::vector<std::vector<uint8_t>> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t rendered_ = 0; // bands the worker has finished
    size_t taken_ = 0;    // bands handed to the caller (the last one still in use)
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread worker_;
};
