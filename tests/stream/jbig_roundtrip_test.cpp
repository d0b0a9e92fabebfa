// JBIG mode with the reference host's jbig-kit encoder: 600-dpi-like pages go band by band
// through the stream, and the IMAGELEN chunks of every page decode (jbig-kit's decoder) to
// exactly the page's bits.
#include "stream_harness.h"

#include "jbig_service.h"
#include "support/mem.h"

// jbig-kit's headers declare C functions without saying so.
extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <random>

namespace {

// A bi-level page, rows packed from the most significant bit, pad bits clear.
struct Page {
    // rowBytes rounds up, so width 4957 gives 620 bytes. bits starts zeroed, which keeps the
    // unused low bits of each row's last byte clear.
    Page(uint32_t width, uint32_t height)
        : width(width), height(height), rowBytes((width + 7) / 8), bits(rowBytes * height) {}
    // The leftmost pixel is a byte's top bit: x = 10 sets byte 1 with mask 0x80 >> 2 = 0x20.
    void Set(uint32_t x, uint32_t y) { bits[y * rowBytes + x / 8] |= 0x80 >> (x % 8); }
    const uint8_t* Row(uint32_t y) const { return bits.data() + y * rowBytes; }
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes;
    std::vector<uint8_t> bits;
};

// Lines of glyph-like blocks: strokes of 5 x 7 cells, 5 pixels each, on white.
Page TextPage(uint32_t width, uint32_t height, uint32_t seed) {
    // Blocks start at y 20 and go down by 60, and start at x 30 and go right by 32. Each block is
    // a 5 × 7 grid of 5-pixel cells, 25 × 35 pixels, which the loop bounds keep inside the page.
    // Cell n uses glyph bit n % 32, so cells 32 to 34 reuse bits 0 to 2. The row/column parity
    // test leaves only a checkerboard of cells eligible.
    Page page(width, height);
    std::mt19937 random(seed);
    for (uint32_t top = 20; top + 35 < height; top += 60)
        for (uint32_t left = 30; left + 25 < width; left += 32) {
            if (random() % 7 == 0)
                continue; // a space
            uint32_t glyph = random();
            for (uint32_t cell = 0; cell < 35; ++cell)
                if (glyph >> (cell % 32) & 1 && (cell / 5) % 2 == cell % 2)
                    for (uint32_t dy = 0; dy < 5; ++dy)
                        for (uint32_t dx = 0; dx < 5; ++dx)
                            page.Set(left + cell % 5 * 5 + dx, top + cell / 5 * 5 + dy);
        }
    return page;
}

// A gradient and a disc, screened with an 8 x 8 ordered dither.
Page HalftonePage(uint32_t width, uint32_t height) {
    static const uint8_t kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    Page page(width, height);
    // The disc is centred on the page, with a radius of a third of the shorter side.
    double cx = width / 2.0, cy = height / 2.0, r = std::min(width, height) / 3.0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // level runs from 0 at the top-left to just under 64 at the bottom-right. Inside the
            // disc it is mirrored to 64 - level, so the gradient reverses there. A pixel is black
            // where level exceeds the table entry at (x % 8, y % 8).
            double level = 64.0 * (x + y) / (width + height);
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
                level = 64.0 - level;
            if (level > kBayer[y % 8][x % 8])
                page.Set(x, y);
        }
    return page;
}

// A photo-like area screened against noise, as error diffusion leaves it: hardly compressible.
Page NoisePage(uint32_t width, uint32_t height, uint32_t seed) {
    Page page(width, height);
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (random() % width < x)
                page.Set(x, y);
    return page;
}

// Feeds the whole concatenated BIE to jbig-kit in one call. JBG_EOK means a complete image ended
// in it. The decoder accepts up to 100000 pixels each way. On any failure the returned image is
// empty, so the caller's comparison fails as well. used must equal the input size, so no trailing
// bytes go unnoticed.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& bie, uint32_t width, uint32_t height) {
    jbg_dec_state decoder;
    jbg_dec_init(&decoder);
    jbg_dec_maxsize(&decoder, 100000, 100000);
    size_t used = 0;
    int rc = jbg_dec_in(&decoder, const_cast<uint8_t*>(bie.data()), bie.size(), &used);
    std::vector<uint8_t> image;
    EXPECT_EQ(rc, JBG_EOK) << jbg_strerror(rc);
    if (rc == JBG_EOK) {
        EXPECT_EQ(jbg_dec_getwidth(&decoder), width);
        EXPECT_EQ(jbg_dec_getheight(&decoder), height);
        // A bi-level image has only plane 0. jbig-kit packs its rows from the top bit with byte
        // padding, the same layout as Page::bits, so the vectors compare directly.
        const uint8_t* bits = jbg_dec_getimage(&decoder, 0);
        image.assign(bits, bits + jbg_dec_getsize(&decoder));
    }
    EXPECT_EQ(used, bie.size()) << "bytes after the end of the image";
    jbg_dec_free(&decoder);
    return image;
}

class JbigRoundTrip : public StreamHarness {
  protected:
    // The harness must run first because it resets g_HostServices to a zeroed table. Only after
    // that can HostJbigFillServices add the encoder entries that the JBIG document uses.
    void SetUp() override {
        StreamHarness::SetUp();
        HostJbigFillServices(&g_HostServices);
        format = Gray1Format();
        ASSERT_EQ(GsdDocStart(&stream, 0, GSD_MODE_JBIG, &format, &zeroFormat), 0);
    }

    // Sends the page's first `rowsSent` rows in bands of the given heights, cycling, through
    // one band buffer that every band overwrites (with filler beyond each row), then ends the
    // side and answers the concatenated image chunks.
    std::vector<uint8_t> Print(const Page& page, const std::vector<uint32_t>& bandHeights,
                               uint32_t rowsSent, uint32_t whiteBandAt = UINT32_MAX) {
        // The image rectangle spans exactly the page's width and height.
        rect = {100, 50, 100 + static_cast<int32_t>(page.width),
                50 + static_cast<int32_t>(page.height)};
        GsdPageDesc side{600, 600, &rect, 8268, 11693, 1, nullptr, &format};
        EXPECT_EQ(GsdPageStart(&stream, &side), 0);
        // Rows sit 5 bytes further apart than their length, and the buffer is refilled with 0xA5
        // before each band. An encoder that ignored the stride or read past rowBytes would
        // therefore decode to different bits. The 128 rows fit the largest band height.
        uint32_t stride = page.rowBytes + 5;
        std::vector<uint8_t> buffer(size_t{stride} * 128);
        uint32_t y = 0;
        for (size_t b = 0; y < rowsSent; ++b) {
            // Band heights cycle, and the last band is cut to the rows left. With heights {50} and
            // 250 rows this gives five bands of 50 rows.
            uint32_t rows = std::min(bandHeights[b % bandHeights.size()], rowsSent - y);
            std::fill(buffer.begin(), buffer.end(), 0xA5);
            for (uint32_t r = 0; r < rows; ++r)
                std::copy_n(page.Row(y + r), page.rowBytes, buffer.begin() + r * stride);
            OxaBandDesc band{};
            band.iY = static_cast<int32_t>(y);
            band.iWidth = static_cast<int32_t>(page.width);
            band.iHeight = static_cast<int32_t>(rows);
            band.planes[0] =
                BandPlane(buffer.data(), band.iWidth, band.iHeight, static_cast<int32_t>(stride));
            // The band counted by b is marked as having no data, yet its rows still advance y.
            if (b == whiteBandAt)
                band.planes[0].uPresent = 0;
            EXPECT_EQ(GsdBand(&stream, &band), 0);
            y += rows;
        }
        EXPECT_EQ(GsdPageEnd(&stream), 0);
        // The flush sends any bytes still in the output buffer to the recorder before the output
        // is parsed.
        EXPECT_EQ(OutputBufferFlush(out), 1);
        std::vector<uint8_t> bie;
        std::string text(written.begin(), written.end());
        static const std::string kPrefix = "@PJL SET IMAGELEN=";
        size_t at = 0;
        std::vector<uint32_t> lengths;
        // Each chunk is a line "@PJL SET IMAGELEN=n" with CR LF, then n raw bytes. The loop joins
        // the payloads into one BIE and stops at the first position that does not start with the
        // prefix. text is a byte-for-byte copy, so offsets in it match offsets in written.
        while (at < text.size() && text.compare(at, kPrefix.size(), kPrefix) == 0) {
            size_t end = text.find("\r\n", at);
            uint32_t length = static_cast<uint32_t>(std::stoul(text.substr(at + kPrefix.size())));
            lengths.push_back(length);
            bie.insert(bie.end(), written.begin() + end + 2, written.begin() + end + 2 + length);
            at = end + 2 + length;
        }
        // Parsing must end exactly at the end of the output, so any extra bytes fail the test.
        EXPECT_EQ(at, text.size()) << "output that is not an IMAGELEN chunk";
        // Every chunk but the last must be full.
        for (size_t i = 0; i + 1 < lengths.size(); ++i)
            EXPECT_EQ(lengths[i], CHUNK_DATA_SIZE);
        // Clearing lets the next page's output be parsed alone.
        ClearWritten();
        return bie;
    }

    OxaFormatDesc format{};
    OxaFormatDesc zeroFormat{};
    OxaRect rect{};
};

TEST_F(JbigRoundTrip, PagesDecodeToTheirBits) {
    const std::vector<uint32_t> heights = {128, 100, 37, 1, 2, 64, 3, 128};
    const Page pages[] = {
        TextPage(4957, 700, 1),  // encoder created
        HalftonePage(4957, 517), // reused: same width
        TextPage(3001, 450, 2),  // reused: narrower
        HalftonePage(5123, 300), // recreated: wider
        NoisePage(2999, 260, 4), // several chunks
    };
    size_t largest = 0;
    for (const Page& page : pages) {
        std::vector<uint8_t> bie = Print(page, heights, page.height);
        largest = std::max(largest, bie.size());
        EXPECT_EQ(Decode(bie, page.width, page.height), page.bits) << page.width;
    }
    // At least one page must be larger than a chunk, or the multi-chunk path would go untested.
    EXPECT_GT(largest, size_t{CHUNK_DATA_SIZE}) << "some page spans several chunks";
}

TEST_F(JbigRoundTrip, RowsMissingAtTheEndAndABandWithoutDataComeOutWhite) {
    Page page = TextPage(1203, 400, 3);
    Page expected = page;
    // Rows 250 to 399 are never sent and must decode as white.
    std::fill(expected.bits.begin() + 250 * page.rowBytes, expected.bits.end(), 0);
    // Bands of 50 rows: the second (rows 50 to 99) has no data.
    std::fill(expected.bits.begin() + 50 * page.rowBytes,
              expected.bits.begin() + 100 * page.rowBytes, 0);
    // Band index 1 (the second band) is sent without data.
    std::vector<uint8_t> bie = Print(page, {50}, 250, 1);
    EXPECT_EQ(Decode(bie, page.width, page.height), expected.bits);
}

TEST_F(JbigRoundTrip, NoRoomForOutputFailsTheBand) {
    Page page = HalftonePage(2000, 64);
    rect = {0, 0, 2000, 64};
    GsdPageDesc side{600, 600, &rect, 8268, 11693, 1, nullptr, &format};
    ASSERT_EQ(GsdPageStart(&stream, &side), 0);
    OxaBandDesc band{};
    band.planes[0] = BandPlane(page.bits.data(), 2000, 64, static_cast<int32_t>(page.rowBytes));
    // After the count reset, the first allocation during the band fails. That failure must surface
    // as -3 from both GsdBand and GsdPageEnd, and nothing may reach the host.
    MemResetAllocationCount();
    MemSetFailAt(1);
    int32_t result = GsdBand(&stream, &band);
    MemSetFailAt(0);
    EXPECT_EQ(result, -3);
    EXPECT_EQ(GsdPageEnd(&stream), -3) << "no chunk, nothing to write: the side is incomplete";
    EXPECT_TRUE(written.empty());
}

// Records what the encoder's output callback delivers and how often the callback is called.
struct Collected {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> chunk = std::vector<uint8_t>(CHUNK_DATA_SIZE);
    int calls = 0;
};

// On entry, *data and *count describe the bytes filled since the last call (data is null on the
// first call). They are copied out, then the same buffer is handed back empty at full size.
// Reusing one buffer works only because the bytes are copied first.
void Collect(void* context, uint8_t** data, uint32_t* count) {
    auto* c = static_cast<Collected*>(context);
    ++c->calls;
    if (*data != nullptr)
        c->bytes.insert(c->bytes.end(), *data, *data + *count);
    *data = c->chunk.data();
    *count = static_cast<uint32_t>(c->chunk.size());
}

TEST(HostJbig, RefusesWhatItCannotCode) {
    Collected sink;
    // Zero width and a missing callback are both refused when the encoder is created.
    EXPECT_EQ(HostJbigCreate(0, 0, Collect, &sink), nullptr);
    EXPECT_EQ(HostJbigCreate(100, 0, nullptr, &sink), nullptr);
    void* encoder = HostJbigCreate(100, 0, Collect, &sink);
    ASSERT_NE(encoder, nullptr);
    uint8_t row[13] = {};
    EXPECT_EQ(HostJbigEncodeLines(encoder, row, 1, 13), -1) << "no page started";
    const uint32_t tooWide[2] = {101, 10};
    // A width above the 100 given at creation is refused, and so is a zero third argument.
    EXPECT_EQ(HostJbigStartPage(encoder, tooWide, 10), -1);
    const uint32_t size[2] = {100, 10};
    EXPECT_EQ(HostJbigStartPage(encoder, size, 0), -1);
    ASSERT_EQ(HostJbigStartPage(encoder, size, 10), 0);
    // 11 rows on a 10-row page fail, while exactly 10 succeed.
    EXPECT_EQ(HostJbigEncodeLines(encoder, row, 11, 0), -1) << "more rows than the page";
    EXPECT_EQ(HostJbigEncodeLines(encoder, row, 10, 0), 0);
    HostJbigFinish(encoder);
    EXPECT_EQ(HostJbigEncodeLines(encoder, row, 1, 0), -1) << "the page is closed";
    HostJbigFree(encoder);
    // Free accepts null.
    HostJbigFree(nullptr);
}

TEST(HostJbig, AsksForRoomOnlyWhenTheChunkIsFullAndOnceAtTheEnd) {
    Collected sink;
    sink.chunk.resize(64); // small chunks: many refills
    void* encoder = HostJbigCreate(4000, 0, Collect, &sink);
    ASSERT_NE(encoder, nullptr);
    Page page = HalftonePage(4000, 40);
    const uint32_t size[2] = {4000, 40};
    ASSERT_EQ(HostJbigStartPage(encoder, size, 40), 0);
    ASSERT_EQ(HostJbigEncodeLines(encoder, page.bits.data(), 40, 500), 0);
    HostJbigFinish(encoder);
    HostJbigFree(encoder);
    // One call per full chunk, plus the first and the final one.
    size_t full = sink.bytes.size() / 64;
    EXPECT_EQ(sink.calls, static_cast<int>(full + (sink.bytes.size() % 64 != 0 ? 2 : 1)));
    EXPECT_EQ(Decode(sink.bytes, 4000, 40), page.bits);
}

} // namespace
