// The printer stream reader: a sound job is listed in its parts, and every framing fault
// is reported with the offset where it lies.
#include "prn_builder.h"
#include "prn_inspect.h"
#include "prn_reader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(PrnReader, ListsHeaderPagesAndTrailer) {
    // One width that is not a multiple of 8 and one that is.
    Raster a = TestBitmap(77, 40, 1);
    Raster b = TestBitmap(64, 9, 2);
    std::string job = PrnBuilder::Job({a, b});
    PrnJob parsed = ParsePrn(Bytes(job));
    ASSERT_EQ(parsed.header.size(), 3u);
    EXPECT_EQ(parsed.header[0].line, "@PJL");
    // Offset 9 is the length of the universal exit that comes before the first line.
    EXPECT_EQ(parsed.header[0].offset, 9u);
    ASSERT_EQ(parsed.pages.size(), 2u);
    // The sheet line written before a page belongs to that page.
    EXPECT_EQ(parsed.pages[1].items.front().line, "@PJL SET MEDIASOURCE=AUTO");
    EXPECT_EQ(parsed.pages[0].dotCount, static_cast<int32_t>(CountBlackDots(a)));
    // The default chunk size of 32768 holds this whole coded page, so Page writes a single chunk.
    EXPECT_EQ(parsed.pages[0].chunks, 1u);
    EXPECT_EQ(FindPjlValue(parsed.pages[1].items, "PAPERLENGTH"), "9");
    ASSERT_EQ(parsed.trailer.size(), 1u);
    EXPECT_EQ(parsed.trailer[0].line, "@PJL EOJ");
}

TEST(PrnReader, ChunksPointAtTheirData) {
    Raster page = TestBitmap(300, 200, 3);
    std::vector<uint8_t> coded = EncodeT85(page);
    ASSERT_GT(coded.size(), 100u);
    PrnBuilder b;
    b.Uel().Line("@PJL").Line("@PJL SET PAGESTATUS=START");
    // Two chunks split at byte 100 of one coded image, so the reader has to sum their lengths to
    // get imageBytes.
    b.Chunk(coded, 0, 100).Chunk(coded, 100, coded.size() - 100);
    b.Line("@PJL SET PAGESTATUS=END").Line("@PJL EOJ").Uel();
    PrnJob job = ParsePrn(Bytes(b.bytes()));
    const PrnPage& p = job.pages.at(0);
    ASSERT_EQ(p.chunks, 2u);
    EXPECT_EQ(p.imageBytes, coded.size());
    // With no MEDIASOURCE line, the page's items are the START line and then the two chunks, so
    // index 2 is the second chunk.
    const PrnItem& second = p.items.at(2);
    ASSERT_TRUE(second.chunk);
    EXPECT_EQ(second.dataLength, coded.size() - 100);
    // dataOffset counts from the start of the whole stream; matching the first 10 bytes shows that
    // it points past the IMAGELEN line, at the second chunk's data.
    EXPECT_EQ(std::memcmp(b.bytes().data() + second.dataOffset, coded.data() + 100, 10), 0);
}

// A broken stream, the offset the reader must report for it, and a fragment that its message must
// contain.
struct Malformed {
    const char* name;
    std::string stream;
    uint64_t offset;
    const char* message;
};

std::string Head() {
    return PrnBuilder().Uel().Line("@PJL").bytes();
}
std::string Tail() {
    return PrnBuilder().Line("@PJL EOJ").Uel().Raw("\r\n").bytes();
}

std::vector<Malformed> MalformedStreams() {
    const std::string head = Head();
    // h is 15: the 9-byte universal exit plus "@PJL\r\n".
    const uint64_t h = head.size();
    const std::string open = "@PJL SET PAGESTATUS=START\r\n";
    const std::string close = "@PJL SET PAGESTATUS=END\r\n";
    // Offsets count from the start of the stream: h + 10 is just past "@PJL EOJ\r\n", h + 10 + 9
    // is also past the closing universal exit, and h + open.size() is the line after the 27-byte
    // START line. A fault inside a line is reported at the start of that line.
    return {
        {"empty", "", 0, "does not start with the universal exit"},
        {"no universal exit first", "@PJL\r\n" + Tail(), 0,
         "does not start with the universal exit"},
        {"no universal exit last", head + "@PJL EOJ\r\n", h + 10,
         "ends without the universal exit"},
        {"no end of job", head + "\x1b%-12345X", h, "without @PJL EOJ"},
        {"data after the end", head + Tail() + "x", h + 10 + 9, "data after the closing"},
        {"not a PJL line", head + "hello\r\n" + Tail(), h, "expected a @PJL line"},
        {"line without CR", head + "@PJL SET A=1\n" + Tail(), h, "not ended by CR LF"},
        {"line never ended", head + "@PJL SET A=1", h, "PJL line not ended"},
        {"line too long", head + "@PJL SET A=" + std::string(5000, 'x'), h, "too long"},
        {"control byte", head + "@PJL SET A=\x1b" + "1\r\n" + Tail(), h, "control byte"},
        {"image outside a page", head + "@PJL SET IMAGELEN=1\r\nx" + Tail(), h, "outside a page"},
        {"IMAGELEN not a number", head + open + "@PJL SET IMAGELEN=12a\r\n" + close + Tail(),
         h + open.size(), "not a byte count"},
        {"IMAGELEN negative", head + open + "@PJL SET IMAGELEN=-4\r\n" + close + Tail(),
         h + open.size(), "not a byte count"},
        {"truncated chunk", head + open + "@PJL SET IMAGELEN=500\r\n" + "abc", h + open.size(),
         "runs past the end of the stream (3 bytes left)"},
        {"page opened twice", head + open + open + close + Tail(), h + open.size(),
         "opened while page 1 is open"},
        {"page never opened", head + close + Tail(), h, "no page is open"},
        {"page not closed", head + open + "@PJL EOJ\r\n\x1b%-12345X", h + open.size(),
         "end of job while page 1 is open"},
        {"page open at the end", head + open + "\x1b%-12345X", h + open.size(),
         "page 1 is still open"},
        {"line after end of job", head + "@PJL EOJ\r\n@PJL SET A=1\r\n\x1b%-12345X", h + 10,
         "after the end of job"},
        {"DOTCOUNT not a number", head + open + "@PJL SET DOTCOUNT=many\r\n" + close + Tail(),
         h + open.size(), "DOTCOUNT is not a number"},
    };
}

TEST(PrnReader, ReportsEachFramingFaultWithItsOffset) {
    for (const Malformed& m : MalformedStreams()) {
        SCOPED_TRACE(m.name);
        try {
            ParsePrn(Bytes(m.stream));
            // Reaching this line means ParsePrn accepted the stream; only a PrnFormatError is
            // caught, so any other exception escapes and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const PrnFormatError& e) {
            EXPECT_EQ(e.offset(), m.offset);
            // Messages are matched by fragment, so the words around the fragment may change.
            EXPECT_NE(std::string(e.what()).find(m.message), std::string::npos) << e.what();
        }
    }
}

TEST(PrnReader, EveryTruncationOfASoundJobIsRejected) {
    std::string job = PrnBuilder::Job({TestBitmap(40, 30, 4)});
    // Only the optional final line end may go.
    for (size_t length = 0; length + 2 < job.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_THROW(ParsePrn(Bytes(job.substr(0, length))), PrnFormatError);
    }
    // The job without its trailing CR LF is still sound.
    EXPECT_NO_THROW(ParsePrn(Bytes(job.substr(0, job.size() - 2))));
}

TEST(PrnInspect, DotCountAndPaperSizeMustAgreeWithTheImage) {
    Raster page = TestBitmap(50, 20, 5);
    std::string good = PrnBuilder::Job({page});
    PrnInspection inspection = InspectPrn(Bytes(good));
    ASSERT_EQ(inspection.pages.size(), 1u);
    // InspectPrn decodes the image, so the width, height and dots it reports come from the coded
    // data.
    EXPECT_EQ(inspection.pages[0].width, 50);
    EXPECT_EQ(inspection.pages[0].height, 20);
    EXPECT_EQ(inspection.pages[0].dots, CountBlackDots(page));

    // The line is found by its exact value, so the replacement changes only this page's DOTCOUNT.
    std::string dots = "DOTCOUNT=" + std::to_string(CountBlackDots(page));
    std::string wrongDots = good;
    wrongDots.replace(wrongDots.find(dots), dots.size(), "DOTCOUNT=1");
    // The inner try checks the message and rethrows, so EXPECT_THROW still sees the
    // PrnFormatError.
    EXPECT_THROW(
        {
            try {
                InspectPrn(Bytes(wrongDots));
            } catch (const PrnFormatError& e) {
                EXPECT_NE(std::string(e.what()).find("DOTCOUNT=1 but the image has"),
                          std::string::npos);
                throw;
            }
        },
        PrnFormatError);

    std::string wrongWidth = good;
    // 13 is the length of "PAPERWIDTH=50"; the stated width becomes 51 while the image stays 50
    // wide.
    wrongWidth.replace(wrongWidth.find("PAPERWIDTH=50"), 13, "PAPERWIDTH=51");
    EXPECT_THROW(InspectPrn(Bytes(wrongWidth)), PrnFormatError);
}

} // namespace
