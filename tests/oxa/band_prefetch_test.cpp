// BandPrefetch: bands come in order with the page's rows, the renderer stays within its ring,
// a failure of the renderer reaches the caller, and a caller that stops early is not held up.
#include "band_prefetch.h"
#include "host_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

// Rows that say which row they are; notes how far beyond the bands the caller asked for it is
// asked to render.
class CountingPage final : public PageContent {
  public:
    explicit CountingPage(int32_t failAt = -1) : failAt_(failAt) {}
    bool IsBilevel() const override { return false; }
    bool IsLandscape() const override { return false; }
    uint8_t ObjectKinds() const override { return 0; }
    void Place(const SideGeometry&) override {}
    void RenderRows(int32_t y, int32_t rows, uint8_t* out, size_t stride) override {
        if (y == failAt_)
            throw HostError("row " + std::to_string(y) + " cannot be rendered");
        lead = std::max(lead.load(), y / 16 - taken.load());
        for (int32_t r = 0; r < rows; ++r)
            std::memset(out + static_cast<size_t>(r) * stride, (y + r) & 0xFF, stride);
    }
    void PrepareNext() override { prepared = true; }

    std::atomic<int32_t> taken{0};
    std::atomic<int32_t> lead{0};
    std::atomic<bool> prepared{false};

  private:
    int32_t failAt_;
};

TEST(BandPrefetch, HandsOverEveryBandInOrderWithinItsRing) {
    // 100 rows in bands of 16 (the last one 4 rows), 8 bytes a row; a ring of 3 bands.
    CountingPage page;
    {
        BandPrefetch bands(page, 100, 16, 8, 3 * 16 * 8);
        for (int32_t band = 0; band < 7; ++band) {
            // Counted before the call: the renderer may go on as soon as it is made.
            page.taken = band + 1;
            uint8_t* rows = bands.Next();
            int32_t count = std::min(16, 100 - band * 16);
            for (int32_t r = 0; r < count; ++r)
                ASSERT_EQ(rows[r * 8 + 7], band * 16 + r) << "band " << band;
        }
    }
    // Three slots: the caller's band, the one it asks for, and one more.
    EXPECT_LE(page.lead, 1);
    EXPECT_TRUE(page.prepared);
}

TEST(BandPrefetch, TheRenderersFailureReachesTheCaller) {
    CountingPage page(32);
    BandPrefetch bands(page, 100, 16, 8, 1 << 20);
    bands.Next();
    bands.Next();
    try {
        bands.Next();
        ADD_FAILURE() << "the failed band was handed over";
    } catch (const HostError& e) {
        EXPECT_STREQ(e.what(), "row 32 cannot be rendered");
    }
}

TEST(BandPrefetch, ACallerThatStopsEarlyIsNotHeldUp) {
    CountingPage page;
    {
        BandPrefetch bands(page, 100000, 16, 8, 2 * 16 * 8);
        bands.Next();
    }
    EXPECT_FALSE(page.prepared);
}

} // namespace
