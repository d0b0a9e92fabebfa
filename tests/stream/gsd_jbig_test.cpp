// JBIG mode with a small fake encoder service: IMAGELEN framing and chunking, the encoder
// reuse rules of page start, and the failure paths.
#include "stream_harness.h"

#include "support/mem.h"

#include <map>

namespace {

// The fake encoder writes a byte pattern through the output callback exactly as the host's
// encoder must: first with no chunk, then whenever the chunk is full, and once at finish.
struct FakeEncoder {
    // plane selects the byte pattern; output and context are the chain callback the encoder was
    // created with; chunk, size and used are the chunk last handed back and how much of it is
    // filled; emitted counts bytes since the last page start and indexes the pattern.
    uint32_t plane;
    OxaChunkOutputFn output;
    void* context;
    uint8_t* chunk = nullptr;
    uint32_t size = 0;
    uint32_t used = 0;
    uint64_t emitted = 0;
};

// Global state the fakes read and update; each test sets the knobs it needs, and SetUp resets all
// of it.
struct FakeService {
    uint32_t bytesPerBand = 0;
    uint32_t bytesAtFinish = 0;
    int32_t startResult = 0;
    int32_t encodeResult = 0;
    int failCreateAt = 0; // 1-based create call that answers null
    int creates = 0;
    int frees = 0;
    int starts = 0;
    int finishes = 0;
    std::vector<uint32_t> createdBits;
    std::vector<std::pair<uint32_t, uint32_t>> startedSizes; // width, height
    std::vector<const uint8_t*> firstLines;
    std::map<void*, uint32_t> plane; // by chain, to give each plane its own pattern
};
FakeService g_fake;

// Byte i of a plane's stream; the plane term shifts the pattern, so bytes of one plane written in
// place of another's fail the comparison.
uint8_t PatternByte(uint32_t plane, uint64_t i) {
    return static_cast<uint8_t>(i * 31 + plane * 7);
}

// Each byte needs room: with no chunk yet or the current one full, the filled chunk and its used
// count go to the output callback, which answers with the next chunk and its size. A null answer
// means no more chunks, and the remaining bytes are dropped.
void Emit(FakeEncoder* e, uint64_t bytes) {
    for (uint64_t i = 0; i < bytes; ++i) {
        if (e->chunk == nullptr || e->used == e->size) {
            uint8_t* data = e->chunk;
            uint32_t count = e->used;
            e->output(e->context, &data, &count);
            e->chunk = data;
            e->size = count;
            e->used = 0;
            if (data == nullptr)
                return;
        }
        e->chunk[e->used++] = PatternByte(e->plane, e->emitted++);
    }
}

// The call is counted before the failure check, so failCreateAt names the n-th create of the whole
// test, failed ones included; 0 never matches.
void* FakeCreate(uint32_t bitsPerLine, uint32_t zero, OxaChunkOutputFn output, void* context) {
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(output, &ChunkChainOutput);
    ++g_fake.creates;
    g_fake.createdBits.push_back(bitsPerLine);
    if (g_fake.creates == g_fake.failCreateAt)
        return nullptr;
    // The plane comes from the chain the context points at, as mapped in SetUp.
    return new FakeEncoder{g_fake.plane[context], output, context};
}
void FakeFree(void* encoder) {
    ++g_fake.frees;
    delete static_cast<FakeEncoder*>(encoder);
}
// Resetting chunk and emitted makes every page ask for a fresh first chunk and restart its pattern
// at byte 0, which Expected relies on.
int32_t FakeStart(void* encoder, const uint32_t* widthHeight, uint32_t height) {
    EXPECT_EQ(widthHeight[1], height);
    ++g_fake.starts;
    g_fake.startedSizes.emplace_back(widthHeight[0], height);
    auto* e = static_cast<FakeEncoder*>(encoder);
    e->chunk = nullptr;
    e->emitted = 0;
    return g_fake.startResult;
}
// The first-line pointer is recorded even for a call made to fail, and a non-zero encodeResult
// returns before any byte is emitted.
int32_t FakeEncode(void* encoder, const uint8_t* firstLine, uint32_t, int32_t) {
    g_fake.firstLines.push_back(firstLine);
    if (g_fake.encodeResult != 0)
        return g_fake.encodeResult;
    Emit(static_cast<FakeEncoder*>(encoder), g_fake.bytesPerBand);
    return 0;
}
void FakeFinish(void* encoder) {
    ++g_fake.finishes;
    auto* e = static_cast<FakeEncoder*>(encoder);
    Emit(e, g_fake.bytesAtFinish);
    // The last, partly filled chunk is handed over with its used count; when no chunk is held, as
    // after a refused one, nothing more is passed.
    if (e->chunk != nullptr) {
        uint8_t* data = e->chunk;
        uint32_t count = e->used;
        e->output(e->context, &data, &count);
    }
}

// One IMAGELEN line and the chunk after it.
struct ImageChunk {
    uint32_t length;
    std::vector<uint8_t> bytes;
};

// Reads "@PJL SET IMAGELEN=<n>" and CRLF followed by n bytes, again and again to the end of the
// output; anything else fails the test.
std::vector<ImageChunk> ParseImageChunks(const std::vector<uint8_t>& bytes) {
    static const std::string kPrefix = "@PJL SET IMAGELEN=";
    std::vector<ImageChunk> chunks;
    std::string text(bytes.begin(), bytes.end());
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, kPrefix.size(), kPrefix) != 0) {
            ADD_FAILURE() << "no IMAGELEN line at " << at;
            break;
        }
        size_t end = text.find("\r\n", at);
        // stoul stops at the carriage return, so only the digits after the prefix are read.
        uint32_t length = static_cast<uint32_t>(std::stoul(text.substr(at + kPrefix.size())));
        at = end + 2;
        // The missing-CRLF check comes first; the remaining-bytes check catches a chunk cut short.
        if (end == std::string::npos || text.size() - at < length) {
            ADD_FAILURE() << "truncated chunk";
            break;
        }
        chunks.push_back(
            {length, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + length)});
        at += length;
    }
    return chunks;
}

class GsdJbig : public StreamHarness {
  protected:
    // Each chain's address is mapped to its plane index so FakeCreate gives plane i the pattern of
    // plane i; the fakes are installed before the document starts in JBIG mode.
    void SetUp() override {
        StreamHarness::SetUp();
        g_fake = FakeService{};
        for (uint32_t i = 0; i < OXA_MAX_PLANES; ++i)
            g_fake.plane[&stream.chains[i]] = i;
        g_HostServices.jbigCreate = FakeCreate;
        g_HostServices.jbigFree = FakeFree;
        g_HostServices.jbigStartPage = FakeStart;
        g_HostServices.jbigEncodeLines = FakeEncode;
        g_HostServices.jbigFinish = FakeFinish;
        format = Gray1Format();
        ASSERT_EQ(GsdDocStart(&stream, 0, GSD_MODE_JBIG, &format, &zeroFormat), 0);
    }

    int32_t StartPage(int32_t width, int32_t height = 100) {
        // The rectangle's width is what the encoders are started with, as startedSizes checks
        // below.
        rect = {10, 20, 10 + width, 20 + height};
        GsdPageDesc page{600, 600, &rect, 8500, 11000, 7, "Plain", &format};
        return GsdPageStart(&stream, &page);
    }

    int32_t Band(uint32_t planes = 1) {
        // Two rows 128 bytes apart fill the 256-byte rows buffer exactly; 1000 one-bit pixels take
        // 125 bytes of each.
        for (uint32_t i = 0; i < planes; ++i)
            band.planes[i] = BandPlane(rows, 1000, 2, 128);
        return GsdBand(&stream, &band);
    }

    std::vector<uint8_t> Expected(uint32_t plane, uint64_t length) {
        // What the fake produces for a plane from page start, since FakeStart resets its count.
        std::vector<uint8_t> bytes(length);
        for (uint64_t i = 0; i < length; ++i)
            bytes[i] = PatternByte(plane, i);
        return bytes;
    }

    OxaFormatDesc format{};
    OxaFormatDesc zeroFormat{};
    OxaRect rect{};
    OxaBandDesc band{};
    uint8_t rows[256] = {};
};

TEST_F(GsdJbig, SideOfTwoFullChunksAndARestGivesThreeImagelenLines) {
    g_fake.bytesPerBand = 40000;
    // 40000 bytes in the band and 30000 at finish make 70000 = 2 × 32768 + 4464, so three chunks.
    g_fake.bytesAtFinish = 2 * 32768 + 4464 - 40000;
    ASSERT_EQ(StartPage(1000), 0);
    ASSERT_EQ(Band(), 0);
    EXPECT_TRUE(written.empty()) << "nothing is written before the side ends";
    EXPECT_EQ(GsdPageEnd(&stream), 0);

    std::vector<ImageChunk> chunks = ParseImageChunks(written);
    // Each line is 18 bytes of prefix, the digits and CRLF: 25 bytes for 32768 and 24 for 4464, as
    // the write sizes below show.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].length, 32768u);
    EXPECT_EQ(chunks[1].length, 32768u);
    EXPECT_EQ(chunks[2].length, 4464u);
    std::vector<uint8_t> all;
    for (const ImageChunk& c : chunks)
        all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(all, Expected(0, 2 * 32768 + 4464));
    // Each line is flushed on its own and each chunk, larger than the buffer, goes straight.
    EXPECT_EQ(writeSizes, (std::vector<uint32_t>{25, 32768, 25, 32768, 24, 4464}));
    EXPECT_EQ(g_fake.finishes, 1);
    // After the page end the chain holds no chunks.
    EXPECT_EQ(stream.chains[0].pHead, nullptr);
}

TEST_F(GsdJbig, SmallChunkStaysBufferedBehindItsLine) {
    g_fake.bytesPerBand = 100;
    ASSERT_EQ(StartPage(1000), 0);
    ASSERT_EQ(Band(), 0);
    EXPECT_EQ(GsdPageEnd(&stream), 0);
    // Only the 23-byte line for 100 reaches the host; the 100-byte chunk is smaller than the
    // buffer and waits in it until the explicit flush.
    EXPECT_EQ(writeSizes, (std::vector<uint32_t>{23}));
    EXPECT_EQ(out->uFill, 100u);
    OutputBufferFlush(out);
    std::vector<ImageChunk> chunks = ParseImageChunks(written);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].bytes, Expected(0, 100));
}

TEST_F(GsdJbig, PlanesFollowOneAnotherInOrderWithoutMarkers) {
    format = Gray1Format(2);
    g_fake.bytesPerBand = 33000;
    ASSERT_EQ(StartPage(1000), 0);
    ASSERT_EQ(Band(2), 0);
    EXPECT_EQ(GsdPageEnd(&stream), 0);
    OutputBufferFlush(out);
    std::vector<ImageChunk> chunks = ParseImageChunks(written);
    // 33000 bytes per plane make one full 32768-byte chunk and one of 232; all of plane 0's chunks
    // come before plane 1's.
    ASSERT_EQ(chunks.size(), 4u);
    std::vector<uint8_t> plane0 = chunks[0].bytes, plane1 = chunks[2].bytes;
    plane0.insert(plane0.end(), chunks[1].bytes.begin(), chunks[1].bytes.end());
    plane1.insert(plane1.end(), chunks[3].bytes.begin(), chunks[3].bytes.end());
    EXPECT_EQ(plane0, Expected(0, 33000));
    EXPECT_EQ(plane1, Expected(1, 33000));
}

TEST_F(GsdJbig, EmptyChainGetsNoFinishAndNoLine) {
    ASSERT_EQ(StartPage(1000), 0);
    ASSERT_EQ(Band(), 0);
    EXPECT_EQ(GsdPageEnd(&stream), 0);
    // With nothing coded, finish is not called, so no IMAGELEN line appears.
    EXPECT_EQ(g_fake.finishes, 0);
    EXPECT_EQ(writeCalls, 0u);
    EXPECT_EQ(out->uFill, 0u);
}

TEST_F(GsdJbig, PlaneWithoutDataGetsANullFirstLine) {
    format = Gray1Format(2);
    ASSERT_EQ(StartPage(1000), 0);
    band.planes[0] = BandPlane(rows, 1000, 2, 128);
    band.planes[1] = BandPlane(rows, 1000, 2, 128);
    band.planes[1].uPresent = 0;
    ASSERT_EQ(GsdBand(&stream, &band), 0);
    // The absent plane reaches the encoder as a null first line, not as its rows pointer.
    EXPECT_EQ(g_fake.firstLines, (std::vector<const uint8_t*>{rows, nullptr}));
}

TEST_F(GsdJbig, EncoderErrorIsAnsweredAndStopsTheBand) {
    format = Gray1Format(2);
    ASSERT_EQ(StartPage(1000), 0);
    g_fake.encodeResult = 42;
    EXPECT_EQ(Band(2), 42);
    // The error becomes the band's result and the second plane is never encoded.
    EXPECT_EQ(g_fake.firstLines.size(), 1u);
}

TEST_F(GsdJbig, EncodersAreReusedForTheSameOrANarrowerPageAndRenewedForAWiderOne) {
    struct Step {
        int32_t width;
        uint32_t planes;
        int creates;
        int frees;
    };
    // Reuse is judged against the previous page's width, not the width the encoder was made for:
    // the 800 page keeps the 1200 encoder, yet the next 1000 page is wider than 800 and gets a new
    // one.
    const Step steps[] = {
        {1000, 1, 1, 0}, // first page creates
        {1000, 1, 1, 0}, // same width and format: reused
        {1200, 1, 2, 1}, // wider: recreated
        {800, 1, 2, 1},  // narrower: the wider encoder is kept
        {1000, 1, 3, 2}, // wider than the page before it: recreated
        {1000, 2, 5, 3}, // another format: every plane anew
    };
    for (const Step& step : steps) {
        // The plane count doubles as bits per pixel, so the last step has two planes of 2-bit
        // pixels and each encoder is created for 1000 × 2 = 2000 bits a line.
        format = Gray1Format(step.planes, step.planes);
        ASSERT_EQ(StartPage(step.width, 300), 0);
        EXPECT_EQ(g_fake.creates, step.creates) << step.width;
        EXPECT_EQ(g_fake.frees, step.frees) << step.width;
        EXPECT_EQ(g_fake.startedSizes.back(), std::make_pair(uint32_t(step.width), 300u));
    }
    EXPECT_EQ(g_fake.createdBits, (std::vector<uint32_t>{1000, 1200, 1000, 2000, 2000}));
    // Five single-plane page starts plus two for the two-plane page make seven.
    EXPECT_EQ(g_fake.starts, 7);
    GsdRelease(&stream);
    // Release frees the two encoders of the last format.
    EXPECT_EQ(g_fake.frees, 5);
    ASSERT_EQ(GsdInit(&stream, this), 0);
}

TEST_F(GsdJbig, RefusedPageIsReportedAfterRecordingWidthAndFormat) {
    g_fake.startResult = 5;
    EXPECT_EQ(StartPage(640), -1);
    EXPECT_TRUE(HasLog("GsdPageStart", "Could not start page on encoder; pln: 0, err: 5"));
    // Width and format are recorded even though the encoder refused the page.
    EXPECT_EQ(stream.iEncoderWidth, 640);
    EXPECT_EQ(stream.pFormatCurrent, &format);
}

TEST_F(GsdJbig, EncoderThatCannotBeCreatedIsReportedAndMadeAgainNextPage) {
    format = Gray1Format(2);
    g_fake.failCreateAt = 2;
    // failCreateAt 2 fails plane 1 after plane 0 was made, and no encoder is started for the page.
    EXPECT_EQ(StartPage(1000), -3);
    EXPECT_TRUE(HasLog("GsdPageStart", "Could not initialized JBIG encoder for plane; pln: 1"));
    EXPECT_EQ(g_fake.starts, 0);
    EXPECT_EQ(StartPage(1000), 0) << "the same page again: the missing encoder is made";
    // Two creates of the failed try plus two on the retry, with one free in all.
    EXPECT_EQ(g_fake.creates, 4);
    EXPECT_EQ(g_fake.frees, 1);
    EXPECT_EQ(Band(2), 0);

    // Four creates so far, so the fifth, plane 0 of the 1100-wide page, answers null.
    g_fake.failCreateAt = 5; // a wider page whose first encoder fails
    EXPECT_EQ(StartPage(1100), -3);
    EXPECT_TRUE(HasLog("GsdPageStart", "Could not initialized JBIG encoder for plane; pln: 0"));
    EXPECT_EQ(Band(2), -3) << "no encoder is called through a null handle";
    EXPECT_EQ(StartPage(1100), 0);
    EXPECT_EQ(Band(2), 0);
}

TEST_F(GsdJbig, HostWithoutEncoderServiceGetsNoEncoder) {
    g_HostServices.jbigCreate = nullptr;
    // Without a create service plane 0 gets no encoder, and the page start fails as for a refused
    // create.
    EXPECT_EQ(StartPage(1000), -3);
    EXPECT_TRUE(HasLog("GsdPageStart", "Could not initialized JBIG encoder for plane; pln: 0"));
    EXPECT_EQ(Band(), -3) << "the first side's bands meet the missing encoder too";
}

TEST_F(GsdJbig, FailedHostWriteMakesThePageEndFailAndSticks) {
    g_fake.bytesPerBand = 70000;
    ASSERT_EQ(StartPage(1000), 0);
    ASSERT_EQ(Band(), 0);
    // The second write fails with host error 11: the IMAGELEN line goes out, the first chunk does
    // not.
    FailWritesFrom(2, 11);
    EXPECT_EQ(GsdPageEnd(&stream), -6);
    // After the failure no further write is tried for the page.
    EXPECT_EQ(writeCalls, 2u);
    EXPECT_EQ(stream.output.iError, 11);
    EXPECT_EQ(stream.chains[0].pHead, nullptr) << "the chunks are freed all the same";
    ASSERT_EQ(StartPage(1000), 0);
    ASSERT_EQ(Band(), 0);
    // The stored error sticks: the next page end fails at once without calling the host.
    EXPECT_EQ(GsdPageEnd(&stream), -6);
    EXPECT_EQ(writeCalls, 2u);
}

TEST_F(GsdJbig, EncoderOutOfChunksAtFinishMakesThePageEndFail) {
    // The band fills one chunk and starts a second; finishing the page needs a third, which
    // cannot be had. What was coded goes out, and the side is reported incomplete.
    g_fake.bytesPerBand = 40000;
    // The band leaves 40000 − 32768 = 7232 bytes in the second chunk; 25536 of the finish's 30000
    // fill it, and the remaining 4464 need the third.
    g_fake.bytesAtFinish = 30000;
    ASSERT_EQ(StartPage(1000), 0);
    ASSERT_EQ(Band(), 0);
    // The allocation after the current count is made to fail, which is the third chunk's.
    MemSetFailAt(MemAllocationCount() + 1);
    EXPECT_EQ(GsdPageEnd(&stream), -3);
    MemSetFailAt(0);
    EXPECT_TRUE(HasLog("ChunkChainOutput", "Failed to allocate encode queue node"));
    std::vector<ImageChunk> chunks = ParseImageChunks(written);
    ASSERT_EQ(chunks.size(), 2u);
    // Both full chunks were written; the 4464 bytes that found no chunk are lost.
    EXPECT_EQ(chunks[1].length, 32768u);
    EXPECT_EQ(stream.chains[0].pHead, nullptr);

    ClearWritten();
    g_fake.bytesAtFinish = 0;
    ASSERT_EQ(StartPage(1000), 0);
    ASSERT_EQ(Band(), 0);
    EXPECT_EQ(GsdPageEnd(&stream), 0) << "the next page is whole again";
}

TEST_F(GsdJbig, DocumentStartEmptiesTheChainsOfItsPlanes) {
    g_fake.bytesPerBand = 100;
    ASSERT_EQ(StartPage(1000), 0);
    ASSERT_EQ(Band(), 0);
    ASSERT_NE(stream.chains[0].pHead, nullptr);
    OxaFormatDesc three = Gray1Format(3);
    // Starting a document, here with the three-plane format second, drops the chunk still queued
    // on chain 0 from the unfinished page.
    ASSERT_EQ(GsdDocStart(&stream, 0, GSD_MODE_JBIG, &zeroFormat, &three), 0);
    EXPECT_EQ(stream.chains[0].pHead, nullptr);
}

} // namespace
