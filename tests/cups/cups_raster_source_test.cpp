// CupsRasterSource on raster streams written by libcups itself, read from a regular file and
// from a pipe.
#include "cups_raster_source.h"

#include <cups/raster.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The default is a 10 x 3 dot, one-bit black page at 72 dpi with every row written.
struct TestPage {
    cups_cspace_t space = CUPS_CSPACE_K;
    unsigned bitsPerColor = 1;
    unsigned bitsPerPixel = 1;
    unsigned width = 10;
    unsigned height = 3;
    unsigned dpi = 72;
    unsigned box[4] = {0, 0, 0, 0}; // ImagingBoundingBox in points
    unsigned pageHeight = 0;        // PageSize[1] in points
    cups_order_t order = CUPS_ORDER_CHUNKED;
    int seed = 0;
    // ~0u means every row is written, since min(height, rowsWritten) is then the height.
    unsigned rowsWritten = ~0u; // fewer: the stream breaks off in this page
};

// Rounds bits up to whole bytes: 10 dots at 1 bit give (10 + 7) / 8 = 2 bytes, and at 24 bits they
// give 30.
unsigned BytesPerLine(const TestPage& p) {
    return (p.width * p.bitsPerPixel + 7) / 8;
}

// A repeatable byte for column x and row y that wraps modulo 256; the seed adds 101 per page, so
// pages differ, and (0, 0) of seed 0 is 5.
uint8_t PatternByte(const TestPage& p, unsigned x, unsigned y) {
    return static_cast<uint8_t>(x * 37 + y * 11 + static_cast<unsigned>(p.seed) * 101 + 5);
}

// The write callback for cupsRasterOpenIO; it returns the full length so libcups takes every byte
// as written.
ssize_t AppendTo(void* context, unsigned char* bytes, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), bytes, bytes + length);
    return static_cast<ssize_t>(length);
}

// The pages as libcups writes them, compressed unless asked otherwise (the compressor holds
// back a page's last row until the page is whole, so a cut page is better sent plain).
std::vector<uint8_t> RasterStream(const std::vector<TestPage>& pages,
                                  cups_mode_t mode = CUPS_RASTER_WRITE_COMPRESSED) {
    std::vector<uint8_t> stream;
    cups_raster_t* raster = cupsRasterOpenIO(AppendTo, &stream, mode);
    for (const TestPage& p : pages) {
        cups_page_header2_t h{};
        h.cupsColorSpace = p.space;
        h.cupsBitsPerColor = p.bitsPerColor;
        h.cupsBitsPerPixel = p.bitsPerPixel;
        h.cupsColorOrder = p.order;
        h.cupsWidth = p.width;
        h.cupsHeight = p.height;
        h.cupsBytesPerLine = BytesPerLine(p);
        h.HWResolution[0] = h.HWResolution[1] = p.dpi;
        std::memcpy(h.ImagingBoundingBox, p.box, sizeof p.box);
        h.PageSize[0] = p.width;
        h.PageSize[1] = p.pageHeight;
        EXPECT_TRUE(cupsRasterWriteHeader2(raster, &h));
        std::vector<uint8_t> row(h.cupsBytesPerLine);
        // Writing fewer rows than the header states leaves a page that ends early in the stream.
        for (unsigned y = 0; y < std::min(p.height, p.rowsWritten); ++y) {
            for (unsigned x = 0; x < row.size(); ++x)
                row[x] = PatternByte(p, x, y);
            cupsRasterWritePixels(raster, row.data(), static_cast<unsigned>(row.size()));
        }
    }
    cupsRasterClose(raster);
    return stream;
}

// The ink (true = black) of raster dot (x, y), as the printer should see it.
bool Black(const TestPage& p, unsigned x, unsigned y) {
    // Bits are read most significant first, so dot 9 is bit 6 of byte 1; a set bit is ink in the K
    // space, and in the other one-bit spaces a set bit is white.
    if (p.bitsPerPixel == 1) {
        bool set = (PatternByte(p, x / 8, y) >> (7 - x % 8) & 1) != 0;
        return p.space == CUPS_CSPACE_K ? set : !set;
    }
    return false; // not used for gray pages
}

// The blue-green-red dot the job driver should get for raster dot (x, y).
std::vector<uint8_t> Bgr(const TestPage& p, unsigned x, unsigned y) {
    // A 24-bit dot is stored red, green, blue and is turned around to blue, green, red; a K gray
    // byte counts ink, so it is inverted to a brightness.
    if (p.bitsPerPixel == 24)
        return {PatternByte(p, 3 * x + 2, y), PatternByte(p, 3 * x + 1, y),
                PatternByte(p, 3 * x, y)};
    uint8_t v = PatternByte(p, x, y);
    if (p.space == CUPS_CSPACE_K)
        v = static_cast<uint8_t>(255 - v);
    return {v, v, v};
}

// A regular file holding `bytes`, or the read end of a pipe a thread fills.
class Input {
  public:
    Input(const std::vector<uint8_t>& bytes, bool pipe) {
        if (!pipe) {
            // The bytes are flushed and the file rewound so that reads through the descriptor
            // start at the first byte; fclose in the destructor also closes that descriptor.
            file_ = std::tmpfile();
            if (!bytes.empty())
                std::fwrite(bytes.data(), 1, bytes.size(), file_);
            std::fflush(file_);
            std::rewind(file_);
            fd_ = fileno(file_);
            return;
        }
        // A reader that stops early must not end the test through SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        fd_ = ends[0];
        // The thread gets its own copy of the bytes and loops over partial writes; closing the
        // write end is what lets the reader see the end of the stream.
        writer_ = std::thread([bytes, out = ends[1]] {
            size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = ::write(out, bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            ::close(out);
        });
    }
    // The read end is closed before the join, so a writer still blocked in write fails with EPIPE
    // and returns; joining first could wait for ever when the reader stopped early.
    ~Input() {
        if (file_ != nullptr)
            std::fclose(file_);
        else
            ::close(fd_); // a writer still blocked gets EPIPE and ends
        if (writer_.joinable())
            writer_.join();
    }
    int fd() const { return fd_; }

  private:
    std::FILE* file_ = nullptr;
    int fd_ = -1;
    std::thread writer_;
};

struct Side {
    int32_t width;
    int32_t height;
    int32_t dpi = 72;
};

// The side rows of `page` as the job driver reads them: 1-bit or BGR, one band.
std::vector<uint8_t> Render(PageContent& page, const Side& side) {
    page.Place(SideGeometry{side.width, side.height, side.dpi, false});
    size_t stride = page.IsBilevel() ? (static_cast<size_t>(side.width) + 7) / 8
                                     : static_cast<size_t>(side.width) * 3;
    std::vector<uint8_t> rows(stride * static_cast<size_t>(side.height), 0xA5);
    // Two calls, as bands come.
    int32_t first = side.height / 2;
    page.RenderRows(0, first, rows.data(), stride);
    page.RenderRows(first, side.height - first, rows.data() + stride * first, stride);
    return rows;
}

// What Render should give for `p` placed at (left, top) of `side`.
std::vector<uint8_t> Expected(const TestPage& p, const Side& side, unsigned left = 0,
                              unsigned top = 0) {
    // The background is white: 0 bits for a one-bit side and 0xFF for BGR; both loops stop at the
    // smaller of the page and the side, which cuts a larger page, and left and top shift the
    // page's dots on the side.
    bool bilevel = p.bitsPerPixel == 1;
    size_t stride =
        bilevel ? (static_cast<size_t>(side.width) + 7) / 8 : static_cast<size_t>(side.width) * 3;
    std::vector<uint8_t> rows(stride * static_cast<size_t>(side.height), bilevel ? 0x00 : 0xFF);
    for (unsigned y = 0; y < p.height && y + top < static_cast<unsigned>(side.height); ++y) {
        for (unsigned x = 0; x < p.width && x + left < static_cast<unsigned>(side.width); ++x) {
            uint8_t* row = rows.data() + stride * (y + top);
            unsigned sx = x + left;
            if (bilevel && Black(p, x, y))
                row[sx / 8] |= static_cast<uint8_t>(0x80 >> (sx % 8));
            else if (!bilevel)
                std::memcpy(row + 3 * sx, Bgr(p, x, y).data(), 3);
        }
    }
    return rows;
}

class RasterSourceTest : public ::testing::TestWithParam<bool> {
  protected:
    bool Pipe() const { return GetParam(); }
};

// Each kind sets only its colour space and bit depths and keeps the 10 x 3 default; a 16 x 4 side
// pads it and a 7 x 2 side cuts it, and after the single page Next must return null with no error.
TEST_P(RasterSourceTest, EveryPixelFormatLandsOnTheSideCutAndPadded) {
    const TestPage kinds[] = {
        {CUPS_CSPACE_K, 1, 1},    {CUPS_CSPACE_W, 1, 1},     {CUPS_CSPACE_SW, 1, 1},
        {CUPS_CSPACE_W, 8, 8},    {CUPS_CSPACE_SW, 8, 8},    {CUPS_CSPACE_K, 8, 8},
        {CUPS_CSPACE_RGB, 8, 24}, {CUPS_CSPACE_SRGB, 8, 24},
    };
    for (const TestPage& kind : kinds) {
        SCOPED_TRACE("colour space " + std::to_string(kind.space) + ", " +
                     std::to_string(kind.bitsPerPixel) + " bits");
        // Narrower and shorter than the side (padded), then wider and taller (cut).
        for (Side side : {Side{16, 4}, Side{7, 2}}) {
            Input input(RasterStream({kind}), Pipe());
            CupsRasterSource source(input.fd(), "test");
            PageContent* page = source.Next();
            ASSERT_NE(page, nullptr) << source.Error();
            EXPECT_EQ(page->IsBilevel(), kind.bitsPerPixel == 1);
            EXPECT_FALSE(page->IsLandscape());
            EXPECT_EQ(Render(*page, side), Expected(kind, side));
            EXPECT_EQ(source.Next(), nullptr);
            EXPECT_EQ(source.Error(), "");
        }
    }
}

// Left is box[0] = 3 dots, and top is the page height less the box's top edge, 10 - 8 = 2 dots,
// because the bounding box counts upwards from the bottom of the page.
TEST_P(RasterSourceTest, ARasterWithoutMarginsStartsAtTheImageableArea) {
    // At 72 dpi a point is a dot: the area starts 3 dots from the left and 2 from the top.
    TestPage page;
    page.box[0] = 3;
    page.box[1] = 1;
    page.box[2] = 13;
    page.box[3] = 8;
    page.pageHeight = 10;
    TestPage gray = page;
    gray.space = CUPS_CSPACE_W;
    gray.bitsPerColor = gray.bitsPerPixel = 8;
    for (const TestPage& p : {page, gray}) {
        Input input(RasterStream({p}), Pipe());
        CupsRasterSource source(input.fd(), "test");
        PageContent* content = source.Next();
        ASSERT_NE(content, nullptr) << source.Error();
        Side side{20, 6};
        EXPECT_EQ(Render(*content, side), Expected(p, side, 3, 2));
    }
}

// Both pages are fetched before either is rendered, so the first page must still render after the
// second is read; the last page is rendered only after Next has already returned null.
TEST_P(RasterSourceTest, ADuplexFrontIsPrintedAfterItsBackWasRead) {
    std::vector<TestPage> pages(3);
    for (int i = 0; i < 3; ++i) {
        pages[static_cast<size_t>(i)].seed = i;
        pages[static_cast<size_t>(i)].height = 40;
    }
    Input input(RasterStream(pages), Pipe());
    CupsRasterSource source(input.fd(), "test");
    Side side{16, 40};
    PageContent* front = source.Next();
    PageContent* back = source.Next();
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Render(*front, side), Expected(pages[0], side));
    EXPECT_EQ(Render(*back, side), Expected(pages[1], side));
    PageContent* last = source.Next();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(source.Next(), nullptr);
    EXPECT_EQ(Render(*last, side), Expected(pages[2], side));
    EXPECT_EQ(source.Error(), "");
    EXPECT_EQ(source.PagesRead(), 3);
}

// Only a regular file is Repeatable; rendering a page twice or calling Restart works there, while
// on a pipe the second rendering leaves a "cannot be read twice" error.
TEST_P(RasterSourceTest, AFileIsReadAgainAPipeOnlyOnce) {
    std::vector<TestPage> pages(2);
    pages[1].seed = 1;
    Input input(RasterStream(pages), Pipe());
    CupsRasterSource source(input.fd(), "test");
    EXPECT_EQ(source.Repeatable(), !Pipe());
    Side side{16, 3};
    PageContent* first = source.Next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Render(*first, side), Expected(pages[0], side));
    // The same sheet again (copies the printer does not make).
    std::vector<uint8_t> again = Render(*first, side);
    if (Pipe()) {
        EXPECT_NE(source.Error().find("cannot be read twice"), std::string::npos) << source.Error();
        return;
    }
    EXPECT_EQ(again, Expected(pages[0], side));
    ASSERT_NE(source.Next(), nullptr);
    // The document again from its top (collated copies).
    source.Restart();
    PageContent* restarted = source.Next();
    ASSERT_NE(restarted, nullptr);
    EXPECT_EQ(Render(*restarted, side), Expected(pages[0], side));
    PageContent* second = source.Next();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Render(*second, side), Expected(pages[1], side));
    EXPECT_EQ(source.Error(), "");
}

// The stream is written without compression so the 20 rows of the cut page really reach it; the
// third entry of pages is never written.
TEST_P(RasterSourceTest, AStreamThatBreaksOffEndsThePagesWithAnError) {
    std::vector<TestPage> pages(3);
    pages[1].height = 40;
    pages[1].rowsWritten = 20;
    pages[1].seed = 1;
    std::vector<uint8_t> stream = RasterStream({pages[0], pages[1]}, CUPS_RASTER_WRITE);
    Input input(stream, Pipe());
    CupsRasterSource source(input.fd(), "job.ras");
    Side side{16, 40};
    ASSERT_NE(source.Next(), nullptr);
    PageContent* broken = source.Next();
    ASSERT_NE(broken, nullptr);
    std::vector<uint8_t> rows = Render(*broken, side);
    // Its first rows as sent, the rest white.
    TestPage sent = pages[1];
    sent.height = 20;
    std::vector<uint8_t> expected = Expected(sent, side);
    size_t firstDifference = static_cast<size_t>(
        std::mismatch(rows.begin(), rows.end(), expected.begin()).first - rows.begin());
    // With a 16-dot side a row takes 2 bytes, so byte offset / 2 is the first row that differs.
    EXPECT_EQ(firstDifference, rows.size()) << "row " << firstDifference / 2;
    EXPECT_EQ(source.Error(), "job.ras: the raster stream breaks off in page 2");
    EXPECT_EQ(source.Next(), nullptr);
}

// The cancel flag is set before anything is read, so the page that ends after 5 of its 40 rows
// renders without an error.
TEST_P(RasterSourceTest, OnceCancelledABrokenStreamIsNoError) {
    TestPage page;
    page.height = 40;
    page.rowsWritten = 5;
    std::atomic<bool> cancel{true};
    Input input(RasterStream({page}), Pipe());
    CupsRasterSource source(input.fd(), "test", &cancel);
    PageContent* content = source.Next();
    ASSERT_NE(content, nullptr);
    Render(*content, Side{16, 40});
    EXPECT_EQ(source.Error(), "");
    EXPECT_EQ(source.Next(), nullptr);
}

// Each page that cannot be printed comes after a good default page, so the first Next succeeds and
// the second returns null with an error naming page 2.
TEST_P(RasterSourceTest, PagesThisHostCannotPrintAreRefused) {
    TestPage deep{CUPS_CSPACE_W, 16, 16};
    TestPage banded{CUPS_CSPACE_RGB, 8, 8};
    banded.order = CUPS_ORDER_BANDED;
    TestPage cmyk{CUPS_CSPACE_CMYK, 8, 32};
    TestPage wide;
    // One dot wider than 30 * 2400.
    wide.width = 30 * 2400 + 1;
    wide.height = 1;
    for (const TestPage& p : {deep, banded, cmyk, wide}) {
        Input input(RasterStream({TestPage{}, p}), Pipe());
        CupsRasterSource source(input.fd(), "test");
        ASSERT_NE(source.Next(), nullptr);
        EXPECT_EQ(source.Next(), nullptr);
        EXPECT_NE(source.Error().find("test: page 2 cannot be printed"), std::string::npos)
            << source.Error();
    }
}

TEST_P(RasterSourceTest, APageOfAnotherResolutionIsRefused) {
    Input input(RasterStream({TestPage{}}), Pipe());
    CupsRasterSource source(input.fd(), "test");
    PageContent* page = source.Next();
    ASSERT_NE(page, nullptr);
    // A 72 dpi page on a 600 dpi side renders all white and leaves an error giving both
    // resolutions.
    std::vector<uint8_t> rows = Render(*page, Side{16, 3, 600});
    EXPECT_EQ(rows, std::vector<uint8_t>(rows.size(), 0)); // white
    EXPECT_EQ(source.Error(), "test: page 1 is 72 x 72 dpi, the job 600 dpi");
}

TEST_P(RasterSourceTest, NoRasterAtAllIsAnError) {
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{'n', 'o', 't', ' ', 'r', 'a', 's'}}) {
        Input input(bytes, Pipe());
        CupsRasterSource source(input.fd(), "empty");
        EXPECT_EQ(source.Next(), nullptr);
        // rfind with position 0 finds the text only at the start, so this checks that the message
        // begins with it.
        EXPECT_EQ(source.Error().rfind("empty: no raster page", 0), 0u) << source.Error();
    }
}

// The header claims 4,000,000,000 rows but sends 2; Next and Render must not set aside memory for
// the claimed height, and the missing rows end in an error.
TEST_P(RasterSourceTest, AHugePageHeightCostsNoMemoryUpFront) {
    TestPage page;
    page.height = 4000000000u;
    page.rowsWritten = 2;
    Input input(RasterStream({page}), Pipe());
    CupsRasterSource source(input.fd(), "test");
    PageContent* content = source.Next();
    ASSERT_NE(content, nullptr);
    Render(*content, Side{16, 4});
    EXPECT_EQ(source.Error(), "test: the raster stream breaks off in page 1");
}

INSTANTIATE_TEST_SUITE_P(FileAndPipe, RasterSourceTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Pipe" : "File"; });

} // namespace
