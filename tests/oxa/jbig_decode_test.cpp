// The page decoder against jbig-kit's own T.85 encoder: round trips bit for bit, planes one
// after the other, and clear errors for data that is broken, cut short or too large.
#include "jbig_decode.h"
#include "prn_builder.h"

#include <gtest/gtest.h>

namespace {

// Views the string's own storage as unsigned bytes without copying. The span is valid only while
// that string lives, so each call here uses it within a single statement.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The sizes are asserted first, so a size mismatch stops this check before the pixel buffers are
// compared. The buffers are then compared whole, so any differing byte fails.
void ExpectSameBits(const Raster& a, const Raster& b) {
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_EQ(a.pixels, b.pixels);
}

// Widths 1, 7, 8 and 9 sit on either side of a byte boundary, and 333 and 4961 are wide rows.
// Chunks of 1 and 7 bytes split the coded image across many chunks, which the decoder must join. A
// 32768-byte chunk holds it in far fewer.
TEST(JbigDecode, RoundTripsPagesOfAnyWidthAndChunking) {
    for (int32_t width : {1, 7, 8, 9, 333, 4961}) {
        for (size_t chunk : {size_t{1}, size_t{7}, size_t{32768}}) {
            SCOPED_TRACE(std::to_string(width) + " dots, chunks of " + std::to_string(chunk));
            Raster page = TestBitmap(width, 37, static_cast<uint32_t>(width));
            PrnBuilder b;
            // A one-page job framed by universal exits and PJL lines. ParsePrn locates the page's
            // items, and DecodePage reads their data from the same bytes.
            b.Uel().Line("@PJL").Page(page, chunk).Line("@PJL EOJ").Uel();
            PrnJob job = ParsePrn(Bytes(b.bytes()));
            std::vector<Raster> planes = DecodePage(Bytes(b.bytes()), job.pages.at(0));
            ASSERT_EQ(planes.size(), 1u);
            ExpectSameBits(planes[0], page);
        }
    }
}

// Writes both coded images as two chunks, split halfway through the first image. With a first
// image of N bytes, the chunks are [0, N/2) and [N/2, end), so the decoder must carry the first
// image across a chunk boundary and then start the second image inside one chunk. The builder is
// passed in because the parsed page's offsets refer to its bytes.
PrnJob TwoImagePage(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second,
                    PrnBuilder& b) {
    b.Uel().Line("@PJL").Line("@PJL SET PAGESTATUS=START");
    std::vector<uint8_t> both = first;
    both.insert(both.end(), second.begin(), second.end());
    // A chunk boundary that falls inside the first image.
    b.Chunk(both, 0, first.size() / 2)
        .Chunk(both, first.size() / 2, both.size() - first.size() / 2);
    b.Line("@PJL SET PAGESTATUS=END").Line("@PJL EOJ").Uel();
    return ParsePrn(Bytes(b.bytes()));
}

TEST(JbigDecode, ImagesOneAfterTheOtherArePlanes) {
    Raster p0 = TestBitmap(100, 20, 6);
    Raster p1 = TestBitmap(100, 20, 7);
    PrnBuilder b;
    PrnJob job = TwoImagePage(EncodeT85(p0), EncodeT85(p1), b);
    std::vector<Raster> planes = DecodePage(Bytes(b.bytes()), job.pages.at(0));
    ASSERT_EQ(planes.size(), 2u);
    ExpectSameBits(planes[0], p0);
    ExpectSameBits(planes[1], p1);
}

// Decodes under 2000 x 2000 dot limits and expects a PrnFormatError whose text contains `message`.
// A successful decode is reported as a failure, and any other exception type escapes and fails the
// test.
void ExpectDecodeError(const std::string& stream, const char* message) {
    PrnJob job = ParsePrn(Bytes(stream));
    try {
        DecodePage(Bytes(stream), job.pages.at(0), PageLimits{2000, 2000});
        ADD_FAILURE() << "decoded";
    } catch (const PrnFormatError& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
}

TEST(JbigDecode, BrokenDataIsAnError) {
    std::vector<uint8_t> coded = EncodeT85(TestBitmap(64, 64, 8));
    {
        SCOPED_TRACE("cut short");
        PrnBuilder b;
        // Drops the last 3 coded bytes, so the page's data ends before the image does.
        b.Uel().Line("@PJL").Line("@PJL SET PAGESTATUS=START").Chunk(coded, 0, coded.size() - 3);
        b.Line("@PJL SET PAGESTATUS=END").Line("@PJL EOJ").Uel();
        ExpectDecodeError(b.bytes(), "ends inside an image");
    }
    {
        SCOPED_TRACE("a reserved marker after a sound header");
        // Keeps the first 20 coded bytes as encoded, then overwrites bytes 20 and 21. The expected
        // message is a data error, not the cut-short one.
        std::vector<uint8_t> junk = coded;
        junk.resize(24);
        junk[20] = 0xFF;
        junk[21] = 0x01;
        PrnBuilder b;
        b.Uel().Line("@PJL").Line("@PJL SET PAGESTATUS=START").Chunk(junk, 0, junk.size());
        b.Line("@PJL SET PAGESTATUS=END").Line("@PJL EOJ").Uel();
        ExpectDecodeError(b.bytes(), "JBIG data invalid");
    }
    {
        SCOPED_TRACE("no image");
        PrnBuilder b;
        // Start and end of page with no chunk between them.
        b.Uel().Line("@PJL").Line("@PJL SET PAGESTATUS=START");
        b.Line("@PJL SET PAGESTATUS=END").Line("@PJL EOJ").Uel();
        ExpectDecodeError(b.bytes(), "page without image data");
    }
}

// A page is refused at the header of the image that passes a limit, before jbig-kit
// allocates it: the page's images count together.
TEST(JbigDecode, APageBeyondTheLimitsIsRefusedBeforeDecoding) {
    // PageLimits are given as width, height, planes and bytes, which is the order the expected
    // messages quote them in. Bytes count a bilevel plane as width / 8 per row: 800 dots give 100
    // bytes, times 100 rows gives 10000 bytes a plane. So 3 planes need 30000 bytes, beyond 25000,
    // while 2 planes need exactly 20000 and still decode.
    struct Case {
        const char* name;
        int32_t width;
        int32_t height;
        int images;
        PageLimits limits;
        const char* message; // empty: decodes
    };
    const Case cases[] = {
        {"too wide",
         2500,
         2,
         1,
         {2000, 2000, 8, 1 << 20},
         "a page of 2500 x 2 dots is beyond the 2000 x 2000 dots a page may have"},
        {"too long",
         8,
         2001,
         1,
         {2000, 2000, 8, 1 << 20},
         "a page of 8 x 2001 dots is beyond the 2000 x 2000 dots"},
        {"planes of the page together",
         16,
         16,
         3,
         {2000, 2000, 2, 1 << 20},
         "a page of 3 planes is beyond the 2 a page may have"},
        {"bytes of the page together",
         800,
         100,
         3,
         {2000, 2000, 8, 25000},
         "a page of 3 planes of 800 x 100 dots needs 30000 bytes, beyond the 25000 bytes a "
         "page may decode to"},
        {"just within", 800, 100, 2, {2000, 2000, 8, 20000}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = EncodeT85(TestBitmap(c.width, c.height, 9));
        PrnBuilder b;
        b.Uel().Line("@PJL").Line("@PJL SET PAGESTATUS=START");
        for (int i = 0; i < c.images; ++i)
            b.Chunk(image, 0, image.size());
        b.Line("@PJL SET PAGESTATUS=END").Line("@PJL EOJ").Uel();
        PrnJob job = ParsePrn(Bytes(b.bytes()));
        try {
            std::vector<Raster> planes = DecodePage(Bytes(b.bytes()), job.pages.at(0), c.limits);
            EXPECT_EQ(c.message, std::string()) << "decoded";
            EXPECT_EQ(planes.size(), static_cast<size_t>(c.images));
        } catch (const PrnLimitError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(c.message), "");
            // The offset names the image that passes the limit: here always the last.
            EXPECT_EQ(e.offset(), job.pages[0].items.at(static_cast<size_t>(c.images)).dataOffset);
        }
    }
}

// XORs each coded byte in turn with 0x5A. Decoding must either yield at least one plane or throw
// PrnFormatError. Any other exception, or a crash, fails the test.
TEST(JbigDecode, EveryByteFlipIsAnErrorOrADifferentImageButNeverACrash) {
    Raster page = TestBitmap(90, 30, 10);
    std::vector<uint8_t> coded = EncodeT85(page);
    for (size_t i = 0; i < coded.size(); ++i) {
        std::vector<uint8_t> broken = coded;
        broken[i] ^= 0x5A;
        PrnBuilder b;
        b.Uel().Line("@PJL").Line("@PJL SET PAGESTATUS=START").Chunk(broken, 0, broken.size());
        b.Line("@PJL SET PAGESTATUS=END").Line("@PJL EOJ").Uel();
        PrnJob job = ParsePrn(Bytes(b.bytes()));
        try {
            std::vector<Raster> planes =
                DecodePage(Bytes(b.bytes()), job.pages.at(0), PageLimits{4000, 4000});
            EXPECT_FALSE(planes.empty());
        } catch (const PrnFormatError&) {
        }
    }
}

} // namespace
