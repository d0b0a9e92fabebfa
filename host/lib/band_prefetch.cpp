#include "band_prefetch.h"

#include <algorithm>

BandPrefetch::BandPrefetch(PageContent& page, int32_t height, int32_t bandRows, size_t stride,
                           size_t ringBytes)
    : page_(page), height_(height), bandRows_(bandRows), stride_(stride),
      bands_(static_cast<size_t>((height + bandRows - 1) / bandRows)) {
    size_t bandBytes = stride * static_cast<size_t>(bandRows);
    size_t slots = std::clamp<size_t>(ringBytes / std::max<size_t>(bandBytes, 1), 2,
                                      std::max<size_t>(bands_, 2));
    ring_.assign(slots, std::vector<uint8_t>(bandBytes));
    worker_ = std::thread([this] { Work(); });
}

BandPrefetch::~BandPrefetch() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

uint8_t* BandPrefetch::Next() {
    std::unique_lock lock(mutex_);
    // The band handed out before is done with: its slot is free again.
    size_t band = taken_++;
    changed_.notify_all();
    changed_.wait(lock, [&] { return rendered_ > band || failure_ != nullptr; });
    if (rendered_ <= band)
        std::rethrow_exception(failure_);
    return ring_[band % ring_.size()].data();
}

void BandPrefetch::Work() {
    for (size_t band = 0; band < bands_; ++band) {
        {
            std::unique_lock lock(mutex_);
            // The slot is free once the band that used it is no longer the caller's.
            changed_.wait(lock, [&] { return stop_ || band < taken_ + ring_.size() - 1; });
            if (stop_)
                return;
        }
        auto y = static_cast<int32_t>(band) * bandRows_;
        try {
            page_.RenderRows(y, std::min(bandRows_, height_ - y), ring_[band % ring_.size()].data(),
                             stride_);
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            changed_.notify_all();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            rendered_ = band + 1;
        }
        changed_.notify_all();
    }
    // Work done ahead may fail without harm: the page that needs it renders again and reports.
    try {
        page_.PrepareNext();
    } catch (...) {
    }
}
