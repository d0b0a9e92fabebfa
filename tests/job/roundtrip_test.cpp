// A whole job of real 600-dpi pages through the operation table with the reference host's
// JBIG encoder: every side's IMAGELEN chunks, joined, decode (jbig-kit's decoder) to exactly
// the side's pixels, and its DOTCOUNT is the number of set pixels.
#include "jbig_service.h"
#include "job_host.h"

// jbig-kit's headers declare C functions without saying so.
extern "C" {
#include <jbig.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

using namespace jobtest;

namespace {

// A bi-level page, rows packed from the most significant bit.
struct Page {
    Page(int32_t width, int32_t height)
        : width(width), height(height), rowBytes((width + 7) / 8),
          bits(static_cast<size_t>(rowBytes) * height) {}
    void Set(int32_t x, int32_t y) {
        bits[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    // The page as the printer must see it: the bits beyond each row's width cleared.
    std::vector<uint8_t> Printed() const {
        std::vector<uint8_t> printed = bits;
        if (width % 8 != 0)
            for (int32_t y = 0; y < height; ++y)
                printed[static_cast<size_t>(y + 1) * rowBytes - 1] &=
                    static_cast<uint8_t>(0xFF00 >> (width % 8));
        return printed;
    }
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    std::vector<uint8_t> bits;
};

// Lines of words: short dark runs on white, with the row's pad bits set, which the band
// handling must clear.
Page TextLikePage(int32_t width, int32_t height, uint32_t seed) {
    Page page(width, height);
    std::mt19937 random(seed);
    for (int32_t top = 40; top + 30 < height; top += 50)
        for (int32_t x = 40; x + 40 < width;) {
            int32_t word = 10 + static_cast<int32_t>(random() % 120);
            for (int32_t y = top; y < top + 30; ++y)
                for (int32_t dx = 0; dx < word && x + dx + 40 < width; ++dx)
                    if ((random() & 3) != 0)
                        page.Set(x + dx, y);
            x += word + 25;
        }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = width; x < page.rowBytes * 8; ++x)
            page.Set(x, y);
    return page;
}

// A gray ramp screened with a 4 x 4 ordered dither.
Page HalftoneLikePage(int32_t width, int32_t height) {
    static const int kThresholds[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    Page page(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (16 * x / width > kThresholds[y % 4][x % 4])
                page.Set(x, y);
    return page;
}

uint64_t SetPixels(const std::vector<uint8_t>& bits) {
    uint64_t dots = 0;
    for (uint8_t b : bits)
        dots += static_cast<uint64_t>(std::popcount(b));
    return dots;
}

// One side of the printed stream: its PJL lines and its image chunks.
struct PrintedSide {
    std::vector<std::string> lines;
    std::vector<uint32_t> chunkSizes;
    std::vector<uint8_t> image;
    size_t firstChunkAfterLine = 0; // how many lines of the side came before the image
};

std::vector<PrintedSide> ParseSides(const std::vector<uint8_t>& stream) {
    static const std::string kImageLen = "@PJL SET IMAGELEN=";
    std::vector<PrintedSide> sides;
    PrintedSide side;
    size_t at = 0;
    while (at < stream.size()) {
        size_t end = at;
        while (end + 1 < stream.size() && !(stream[end] == '\r' && stream[end + 1] == '\n'))
            ++end;
        std::string line(stream.begin() + static_cast<ptrdiff_t>(at),
                         stream.begin() + static_cast<ptrdiff_t>(end));
        at = end + 2;
        if (line.rfind(kImageLen, 0) == 0) {
            uint32_t size = static_cast<uint32_t>(std::stoul(line.substr(kImageLen.size())));
            if (side.chunkSizes.empty())
                side.firstChunkAfterLine = side.lines.size();
            side.chunkSizes.push_back(size);
            side.image.insert(side.image.end(), stream.begin() + static_cast<ptrdiff_t>(at),
                              stream.begin() + static_cast<ptrdiff_t>(at + size));
            at += size;
            continue;
        }
        if (line == "@PJL SET PAGESTATUS=START")
            side = {};
        side.lines.push_back(line);
        if (line == "@PJL SET PAGESTATUS=END")
            sides.push_back(side);
    }
    return sides;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& bie, int32_t width, int32_t height) {
    jbg_dec_state decoder;
    jbg_dec_init(&decoder);
    size_t used = 0;
    int rc = jbg_dec_in(&decoder, const_cast<uint8_t*>(bie.data()), bie.size(), &used);
    std::vector<uint8_t> image;
    EXPECT_EQ(rc, JBG_EOK) << jbg_strerror(rc);
    if (rc == JBG_EOK) {
        EXPECT_EQ(jbg_dec_getwidth(&decoder), static_cast<unsigned long>(width));
        EXPECT_EQ(jbg_dec_getheight(&decoder), static_cast<unsigned long>(height));
        const uint8_t* bits = jbg_dec_getimage(&decoder, 0);
        image.assign(bits, bits + jbg_dec_getsize(&decoder));
    }
    jbg_dec_free(&decoder);
    return image;
}

// Hands the page to OxaBand in bands of the given heights, in turn.
void PrintBands(JobHost& job, Page& page, const std::vector<int32_t>& heights) {
    size_t next = 0;
    for (int32_t y = 0; y < page.height;) {
        int32_t rows = std::min(heights[next++ % heights.size()], page.height - y);
        OxaBandDesc band{};
        band.uFormat = OCM_FORMAT_GRAY1;
        band.iY = y;
        band.iWidth = page.width;
        band.iHeight = rows;
        OxaBandPlane& plane = band.planes[0];
        plane.ucBitsPerPixel = 1;
        plane.uPresent = 1;
        plane.iWidth = page.width;
        plane.iRows = rows;
        plane.iStride = page.rowBytes;
        plane.pData = page.bits.data() + static_cast<size_t>(y) * page.rowBytes;
        ASSERT_EQ(job.Band(band), 0) << "band at row " << y;
        y += rows;
    }
}

TEST(JbigJob, EverySideDecodesToItsPixelsAndCountsItsDots) {
    JobHost job;
    HostJbigFillServices(&job.host.services());
    job.host.Terminate();
    ASSERT_EQ(job.host.Initialize(nullptr), 0);

    // Sheet 1: an A4 page of text and a halftone page on its back; sheet 2: a narrow page.
    std::vector<Page> pages;
    pages.push_back(TextLikePage(4961, 7016, 1));
    pages.push_back(HalftoneLikePage(4961, 7016));
    pages.push_back(TextLikePage(1203, 777, 2));
    std::vector<std::vector<uint8_t>> printed;
    for (const Page& page : pages)
        printed.push_back(page.Printed());
    const std::vector<std::vector<int32_t>> bandHeights = {{128}, {77, 1, 200}, {64, 13}};

    ASSERT_EQ(job.DocBegin(), 0);
    size_t index = 0;
    for (int sheet = 0; sheet < 2; ++sheet) {
        ASSERT_EQ(job.SheetBegin(Sheet(600, 600, 8268, 11693, 1)), 0);
        for (int side = 0; side < (sheet == 0 ? 2 : 1); ++side, ++index) {
            Page& page = pages[index];
            ASSERT_EQ(job.SideBegin({0, 0, page.width, page.height}), 0);
            PrintBands(job, page, bandHeights[index]);
            ASSERT_EQ(job.SideEnd(), 0);
        }
        ASSERT_EQ(job.SheetEnd(), 0);
    }
    ASSERT_EQ(job.DocEnd(), 0);
    ASSERT_EQ(job.JobEnd(), 0);

    std::vector<PrintedSide> sides = ParseSides(job.host.output());
    ASSERT_EQ(sides.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        const PrintedSide& side = sides[i];
        SCOPED_TRACE("side " + std::to_string(i));
        // The side's lines up to PAPER, then the image, then its closing lines.
        ASSERT_EQ(side.lines.size(), 11u);
        EXPECT_EQ(side.firstChunkAfterLine, 8u);
        EXPECT_EQ(side.lines[7], i < 2 ? "@PJL SET PAPER=A4" : "@PJL SET PAPER=CUSTOM");
        EXPECT_EQ(side.lines[8], "@PJL SET DATATYPE=0");
        EXPECT_EQ(side.lines[9], "@PJL SET DOTCOUNT=" + std::to_string(SetPixels(printed[i])));
        ASSERT_FALSE(side.chunkSizes.empty());
        for (size_t c = 0; c + 1 < side.chunkSizes.size(); ++c)
            EXPECT_EQ(side.chunkSizes[c], CHUNK_DATA_SIZE);
        EXPECT_LE(side.chunkSizes.back(), CHUNK_DATA_SIZE);
        EXPECT_TRUE(Decode(side.image, pages[i].width, pages[i].height) == printed[i]);
        // The band handling cleared the pad bits in the host's own buffer.
        EXPECT_TRUE(pages[i].bits == printed[i]);
    }
    EXPECT_GT(sides[1].chunkSizes.size(), 1u) << "the halftone page fills several chunks";
}

} // namespace
