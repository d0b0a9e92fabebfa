// The job driver over page sources that produce their pages as they go: a cancelled job still
// ends as a well-formed printer stream, and copies the printer cannot make are refused for an
// input that can be read only once.
#include "host_error.h"
#include "jbig_decode.h"
#include "job_driver.h"
#include "output_sink.h"
#include "prn_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// A page of black and white stripes that raises the cancel flag once it is asked for the rows
// at `cancelAtRow` (a negative value: never).
class StripedPage final : public PageContent {
  public:
    StripedPage(std::atomic<bool>* cancel, int32_t cancelAtRow)
        : cancel_(cancel), cancelAtRow_(cancelAtRow) {}
    bool IsBilevel() const override { return true; }
    bool IsLandscape() const override { return false; }
    uint8_t ObjectKinds() const override { return kObjectGraphics; }
    void Place(const SideGeometry& side) override { rowBytes_ = (side.width + 7) / 8; }
    void RenderRows(int32_t y, int32_t rows, uint8_t* out, size_t stride) override {
        for (int32_t r = 0; r < rows; ++r)
            std::fill_n(out + static_cast<size_t>(r) * stride, rowBytes_,
                        ((y + r) / 16) % 2 != 0 ? 0xFF : 0x00);
        if (cancelAtRow_ >= 0 && y + rows > cancelAtRow_)
            cancel_->store(true);
    }

  private:
    std::atomic<bool>* cancel_;
    int32_t cancelAtRow_;
    int32_t rowBytes_ = 0;
};

// Pages made as they are asked for and dropped as soon as the driver may forget them (two
// calls later), as a raster stream read from a pipe would: it cannot start again.
class StreamedPages final : public PageSource {
  public:
    StreamedPages(int32_t pages, std::atomic<bool>* cancel, int32_t cancelPage, int32_t cancelRow)
        : pages_(pages), cancel_(cancel), cancelPage_(cancelPage), cancelRow_(cancelRow) {}
    PageContent* Next() override {
        if (made_ == pages_)
            return nullptr;
        older_ = std::move(newer_);
        newer_ = std::make_unique<StripedPage>(cancel_, made_ == cancelPage_ ? cancelRow_ : -1);
        ++made_;
        return newer_.get();
    }
    bool Repeatable() const override { return false; }

  private:
    int32_t pages_;
    std::atomic<bool>* cancel_;
    int32_t cancelPage_;
    int32_t cancelRow_;
    int32_t made_ = 0;
    std::unique_ptr<PageContent> older_;
    std::unique_ptr<PageContent> newer_;
};

JobOptions SmallJob() {
    JobOptions job;
    job.pluginPath = OXA_RENDER_MODULE;
    job.paper = *ParsePaper("a5", nullptr);
    job.dpi = 300;
    job.userName = "tester";
    return job;
}

bool HasLine(const std::vector<PrnItem>& items, const std::string& text) {
    return std::any_of(items.begin(), items.end(),
                       [&text](const PrnItem& item) { return item.line.find(text) == 0; });
}

TEST(JobDriver, StreamedDuplexJobPrintsEveryPageAndABlankBack) {
    std::atomic<bool> cancel{false};
    StreamedPages pages(3, &cancel, -1, -1);
    JobOptions job = SmallJob();
    job.duplex = DuplexMode::LongEdge;
    HostOutputSink sink;
    JobReport report = RunJob(job, pages, sink);
    EXPECT_EQ(report.pages, 3);
    EXPECT_EQ(report.sides, 4);
    EXPECT_EQ(report.sheets, 2);
    EXPECT_FALSE(report.cancelled);
    PrnJob stream = ParsePrn(sink.memory());
    ASSERT_EQ(stream.pages.size(), 4u);
    // Every page decodes to the stripes at their rows: black from row 16 to 31.
    std::vector<Raster> planes = DecodePage(sink.memory(), stream.pages[0]);
    ASSERT_EQ(planes.size(), 1u);
    EXPECT_EQ(planes[0].Row(15)[0], 0x00);
    EXPECT_EQ(planes[0].Row(16)[0], 0xFF);
    EXPECT_EQ(planes[0].Row(31)[0], 0xFF);
    EXPECT_EQ(planes[0].Row(32)[0], 0x00);
}

// Cancelled in the middle of a side: that side ends after the band in progress, nothing more
// is printed, and the stream closes with the end of job and the universal exit.
TEST(JobDriver, CancelledJobEndsTheSideAndTheJobCleanly) {
    std::atomic<bool> cancel{false};
    StreamedPages pages(5, &cancel, 1, 300);
    JobOptions job = SmallJob();
    HostOutputSink sink;
    JobControl control;
    control.cancel = &cancel;
    JobReport report = RunJob(job, pages, sink, control);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.sides, 2);
    PrnJob stream = ParsePrn(sink.memory()); // throws on a broken framing
    ASSERT_EQ(stream.pages.size(), 2u);
    EXPECT_TRUE(HasLine(stream.trailer, "@PJL EOJ"));
    std::vector<Raster> planes = DecodePage(sink.memory(), stream.pages[1]);
    ASSERT_EQ(planes.size(), 1u);
}

TEST(JobDriver, CollatedCopiesOfAReadOnceInputAreRefused) {
    std::atomic<bool> cancel{false};
    StreamedPages pages(2, &cancel, -1, -1);
    JobOptions job = SmallJob();
    job.copies = 2;
    job.collate = true;
    HostOutputSink sink;
    try {
        RunJob(job, pages, sink);
        FAIL() << "collated copies of a read-once input were printed";
    } catch (const HostError& error) {
        EXPECT_NE(std::string(error.what()).find("only once"), std::string::npos) << error.what();
    }
}

TEST(JobDriver, CollatedCopiesOfPagesAtHandRepeatTheDocument) {
    std::atomic<bool> cancel{false};
    StripedPage first(&cancel, -1);
    StripedPage second(&cancel, -1);
    PageList pages({&first, &second});
    JobOptions job = SmallJob();
    job.copies = 2;
    job.collate = true;
    HostOutputSink sink;
    JobReport report = RunJob(job, pages, sink);
    EXPECT_EQ(report.pages, 2);
    EXPECT_EQ(report.sides, 4);
    EXPECT_EQ(ParsePrn(sink.memory()).pages.size(), 4u);
}

} // namespace
