// StreamedPages between a pushing thread (the printing system's raster callbacks) and the job
// driver: a duplex job whose back is asked for before its front is printed, lines cut or padded
// to the side, a blank back after an odd last page, and a pushing side released when the
// driver stops.
#include "jbig_decode.h"
#include "job_driver.h"
#include "output_sink.h"
#include "prn_reader.h"
#include "streamed_pages.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr int32_t kDpi = 300;

// Gray stripes 16 rows high, black first from row 16; columns past `width` do not exist.
void PushStripedPage(StreamedPages& pages, int32_t width, int32_t height) {
    RasterFormat format;
    format.width = width;
    format.height = height;
    format.bitsPerPixel = 8;
    format.bytesPerLine = static_cast<size_t>(width);
    pages.BeginPage(format);
    std::vector<uint8_t> line(format.bytesPerLine);
    for (int32_t y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), (y / 16) % 2 != 0 ? 0x00 : 0xFF);
        if (!pages.PushLine(line.data()))
            break;
    }
    pages.EndPage();
}

bool Black(const Raster& plane, int32_t x, int32_t y) {
    return (plane.Row(y)[x / 8] & (0x80 >> (x % 8))) != 0;
}

TEST(StreamedPages, DuplexJobFromPushedLinesPrintsEveryPageAndABlankBack) {
    JobOptions job;
    job.pluginPath = OXA_RENDER_MODULE;
    job.paper = *ParsePaper("a5", nullptr);
    job.dpi = kDpi;
    job.duplex = DuplexMode::LongEdge;
    int32_t sideWidth = PaperDots(job.paper.width600, kDpi);
    int32_t sideHeight = PaperDots(job.paper.length600, kDpi);
    // The raster is a little narrower and shorter than the side: the rest must print white.
    int32_t width = sideWidth - 13;
    int32_t height = sideHeight - 200;

    StreamedPages pages;
    std::thread producer([&] {
        for (int page = 0; page < 3; ++page)
            PushStripedPage(pages, width, height);
        pages.EndJob();
    });
    HostOutputSink sink;
    JobReport report;
    try {
        report = RunJob(job, pages, sink);
    } catch (...) {
        pages.Stop();
        producer.join();
        throw;
    }
    producer.join();

    // The back of the last sheet was asked for before the stream could tell whether it exists:
    // it counts as read and prints blank.
    EXPECT_EQ(report.sides, 4);
    EXPECT_EQ(report.sheets, 2);
    PrnJob stream = ParsePrn(sink.memory());
    ASSERT_EQ(stream.pages.size(), 4u);
    for (size_t side = 0; side < 3; ++side) {
        std::vector<Raster> planes = DecodePage(sink.memory(), stream.pages[side]);
        ASSERT_EQ(planes.size(), 1u);
        const Raster& plane = planes[0];
        EXPECT_FALSE(Black(plane, 0, 15)) << "side " << side;
        EXPECT_TRUE(Black(plane, 0, 16)) << "side " << side;
        EXPECT_TRUE(Black(plane, width - 1, 16)) << "side " << side;
        EXPECT_FALSE(Black(plane, width, 16)) << "past the raster's width, side " << side;
        EXPECT_FALSE(Black(plane, 0, 32)) << "side " << side;
        int32_t lastStripe = (height - 17) / 32 * 32 + 16;
        ASSERT_LT(lastStripe, height);
        EXPECT_TRUE(Black(plane, 0, lastStripe)) << "side " << side;
        EXPECT_FALSE(Black(plane, 0, height + 16)) << "past the raster's height, side " << side;
    }
    std::vector<Raster> back = DecodePage(sink.memory(), stream.pages[3]);
    ASSERT_EQ(back.size(), 1u);
    for (int32_t y = 0; y < sideHeight; y += 97)
        EXPECT_FALSE(Black(back[0], 0, y)) << "the blank back has dots at row " << y;
}

// A driver that stops (a failed device) releases a pushing side that waits for room.
TEST(StreamedPages, StopReleasesAWaitingProducer) {
    StreamedPages pages;
    std::thread producer([&] {
        RasterFormat format;
        format.width = 64;
        format.height = 10 * StreamedPages::kRingRows;
        format.bytesPerLine = 64;
        pages.BeginPage(format);
        std::vector<uint8_t> line(64, 0x80);
        int32_t pushed = 0;
        while (pages.PushLine(line.data()))
            ++pushed;
        // The ring held every line that went in before the stop.
        EXPECT_LE(pushed, StreamedPages::kRingRows);
        pages.EndJob();
    });
    PageContent* page = pages.Next();
    ASSERT_NE(page, nullptr);
    pages.Stop();
    producer.join();
}

} // namespace
