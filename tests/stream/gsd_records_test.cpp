// Raw and FLATE framing: GsdRecords checked field by field, deflate data inflated back to the
// rows, and the document start's mode handling.
#include "stream_harness.h"

#include "support/mem.h"

#include <zlib.h>

#include <random>

namespace {

// Big-endian reads, the byte order of every record field.
uint32_t Be32(const uint8_t* at) {
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}
uint16_t Be16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// One 12-byte item: a 4-byte length, a 2-byte id, a kind byte, a zero byte and a 4-byte value.
struct Item {
    uint32_t length;
    uint16_t id;
    uint8_t kind;
    uint8_t zero;
    uint32_t value;
};

// The 16-byte header is length, type, item count, a zero half-word and a magic half-word, then
// count items; length covers header, items and data.
struct Record {
    uint32_t length;
    uint32_t type;
    uint32_t count;
    uint16_t zero;
    uint16_t magic;
    std::vector<Item> items;
    std::vector<uint8_t> data; // the bytes after the record that its length counts
};

// Splits the stream into records; fails the test on a truncated one.
std::vector<Record> ParseRecords(const std::vector<uint8_t>& bytes) {
    std::vector<Record> records;
    size_t at = 0;
    while (at < bytes.size()) {
        // Fewer than 16 bytes left cannot hold a header.
        if (bytes.size() - at < 16) {
            ADD_FAILURE() << "truncated record header at " << at;
            break;
        }
        const uint8_t* p = bytes.data() + at;
        Record r{Be32(p), Be32(p + 4), Be32(p + 8), Be16(p + 12), Be16(p + 14), {}, {}};
        // 16 header bytes plus 12 for each item, in size_t so a large count cannot overflow.
        size_t header = 16 + size_t{r.count} * 12;
        // Requiring the length to cover the header also keeps a zero length from stalling the
        // loop, since at advances by the length.
        if (r.length < header || bytes.size() - at < r.length) {
            ADD_FAILURE() << "bad record length " << r.length << " at " << at;
            break;
        }
        for (uint32_t i = 0; i < r.count; ++i) {
            const uint8_t* q = p + 16 + i * 12;
            r.items.push_back({Be32(q), Be16(q + 4), q[6], q[7], Be32(q + 8)});
        }
        r.data.assign(p + header, p + r.length);
        records.push_back(std::move(r));
        at += records.back().length;
    }
    return records;
}

void ExpectHeader(const Record& r, uint32_t length, uint32_t type, uint32_t count) {
    EXPECT_EQ(r.length, length);
    EXPECT_EQ(r.type, type);
    EXPECT_EQ(r.count, count);
    EXPECT_EQ(r.zero, 0);
    // Every record carries 0x5A5A, and every item says it is 12 bytes long with kind 1.
    EXPECT_EQ(r.magic, 0x5A5A);
    for (const Item& item : r.items) {
        EXPECT_EQ(item.length, 12u);
        EXPECT_EQ(item.kind, 1);
        EXPECT_EQ(item.zero, 0);
    }
}

void ExpectPlaneRecord(const Record& r, uint32_t plane, size_t dataBytes) {
    // A plane record is 16 header bytes plus one 12-byte item, hence 28 + data; its type is 7 and
    // item 17 holds the plane index.
    ExpectHeader(r, static_cast<uint32_t>(28 + dataBytes), 7, 1);
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].id, 17);
    EXPECT_EQ(r.items[0].value, plane);
    EXPECT_EQ(r.data.size(), dataBytes);
}

std::vector<uint8_t> RawInflate(const std::vector<uint8_t>& in) {
    z_stream z{};
    // A negative window size makes zlib expect raw deflate data, with no header or checksum.
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::vector<uint8_t> result;
    uint8_t buffer[65536];
    z.next_in = const_cast<uint8_t*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    // Inflate repeats while it reports progress; each pass appends what it produced before the end
    // or an error stops it.
    while (rc == Z_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        result.insert(result.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    // All input must be consumed, so bytes after the stream's end fail.
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the deflate stream";
    inflateEnd(&z);
    return result;
}

// Rows of `length` bytes, `stride` apart, with filler between them that must never be written.
struct Rows {
    // The whole block starts as 0xEE filler and only the first length bytes of each row get values
    // from the seeded generator, so the same seed gives the same rows; stride must be at least
    // length.
    Rows(uint32_t rows, uint32_t length, uint32_t stride, uint32_t seed)
        : length(length), stride(stride), memory(size_t{rows} * stride, 0xEE) {
        std::mt19937 random(seed);
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t i = 0; i < length; ++i)
                memory[size_t{r} * stride + i] = static_cast<uint8_t>(random());
    }
    // The rows without their filler: the bytes a correct stream writes.
    std::vector<uint8_t> Packed() const {
        std::vector<uint8_t> packed;
        for (size_t at = 0; at < memory.size(); at += stride)
            packed.insert(packed.end(), memory.begin() + at, memory.begin() + at + length);
        return packed;
    }
    uint32_t length;
    uint32_t stride;
    std::vector<uint8_t> memory;
};

class GsdRecords : public StreamHarness {
  protected:
    // DocStart with the given mode and format, then a 4960 × 7016 page; the second format stays
    // the zeroed one.
    void StartDocument(uint32_t mode, const OxaFormatDesc& f) {
        format = f;
        ASSERT_EQ(GsdDocStart(&stream, 0, mode, &format, &zeroFormat), 0);
        rect = {0, 0, 4960, 7016};
        GsdPageDesc page{600, 600, &rect, 8268, 11693, 0, nullptr, &format};
        ASSERT_EQ(GsdPageStart(&stream, &page), 0);
    }

    OxaFormatDesc format{};
    OxaFormatDesc zeroFormat{};
    OxaRect rect{};
    OxaBandDesc band{};
};

TEST_F(GsdRecords, RawBandIsFramedAndRowsFollowTheStride) {
    OxaFormatDesc f = Gray1Format(2);
    f.planes[1].uBitsPerPixel = 8;
    StartDocument(GSD_MODE_RAW, f);
    // 13 one-bit pixels round up to 2 bytes a row, 6 for three rows, read from rows 8 bytes apart.
    Rows plane0(3, 2, 8, 1); // 13 pixels of one bit: 2 bytes a row
    Rows plane1(3, 5, 9, 2); // 5 pixels of eight bits
    band.iX = 4;
    band.iY = 128;
    band.iWidth = 13;
    band.iHeight = 3;
    band.planes[0] = BandPlane(plane0.memory.data(), 13, 3, 8);
    band.planes[1] = BandPlane(plane1.memory.data(), 5, 3, 9);

    EXPECT_EQ(GsdBand(&stream, &band), 0);
    EXPECT_EQ(out->uFill, 0u) << "the band ends with a flush";
    std::vector<Record> records = ParseRecords(written);
    // Band start (type 8, no items in raw mode), one plane record per plane, then band end (type
    // 9).
    ASSERT_EQ(records.size(), 4u);
    ExpectHeader(records[0], 16, 8, 0);
    ExpectPlaneRecord(records[1], 0, 6);
    EXPECT_EQ(records[1].data, plane0.Packed());
    // 5 bytes × 3 rows = 15, so this record is 43 bytes long.
    ExpectPlaneRecord(records[2], 1, 15);
    EXPECT_EQ(records[2].data, plane1.Packed());
    ExpectHeader(records[3], 16, 9, 0);
}

TEST_F(GsdRecords, RawPlaneWithoutDataIsWrittenWhite) {
    StartDocument(GSD_MODE_RAW, Gray1Format());
    uint8_t stale[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // 6000 one-bit pixels are 750 bytes a row, 1500 for two rows, far more than the four stale
    // bytes behind the pointer.
    band.planes[0] = BandPlane(stale, 6000, 2, 750);
    band.planes[0].uPresent = 0; // the pointer must not be read
    EXPECT_EQ(GsdBand(&stream, &band), 0);
    std::vector<Record> records = ParseRecords(written);
    ASSERT_EQ(records.size(), 3u);
    ExpectPlaneRecord(records[1], 0, 1500);
    // An absent plane is written as zeros.
    EXPECT_EQ(records[1].data, std::vector<uint8_t>(1500, 0));
}

TEST_F(GsdRecords, RawBandAnswersTheHostsWriteError) {
    StartDocument(GSD_MODE_RAW, Gray1Format());
    Rows rows(64, 600, 600, 3);
    band.planes[0] = BandPlane(rows.memory.data(), 4800, 64, 600);
    // The second write fails with 9, and the band returns that host error.
    FailWritesFrom(2, 9);
    EXPECT_EQ(GsdBand(&stream, &band), 9);
    // The error stays: the page end then fails with -6.
    EXPECT_EQ(GsdPageEnd(&stream), -6);
}

// A record states its size in 32 bits: 65536 rows of 65536 bytes (exactly 4 GiB) would come
// out as a record of the header's size followed by 4 GiB of data. The band is refused before
// anything of it is written. (Writes fail from the third on, so that a wrong answer ends soon.)
TEST_F(GsdRecords, RawBandLargerThanARecordIsRefused) {
    // Eight bits per pixel make each 65536-pixel row 65536 bytes, and 65536 × 65536 = 4294967296 =
    // 2^32, one more than 32 bits hold.
    StartDocument(GSD_MODE_RAW, Gray1Format(1, 8));
    band.iWidth = 65536;
    band.iHeight = 65536;
    band.planes[0] = BandPlane(nullptr, 65536, 65536, 65536);
    band.planes[0].uPresent = 0;
    FailWritesFrom(3, 9);
    EXPECT_EQ(GsdBand(&stream, &band), -4);
    EXPECT_TRUE(HasLog("GsdBand", "Band plane too large for a record; plane: 0, sz: 4294967296"));
    EXPECT_EQ(out->uFill, 0u);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(writeCalls, 0u);
    // One such row fits.
    band.planes[0].iRows = 1;
    FailWritesFrom(0, 0);
    EXPECT_EQ(GsdBand(&stream, &band), 0);
    std::vector<Record> records = ParseRecords(written);
    ASSERT_EQ(records.size(), 3u);
    // 65536 data bytes make a record of 65564, well within 32 bits.
    ExpectPlaneRecord(records[1], 0, 65536);
}

TEST_F(GsdRecords, FlateBandOfTwoRowsIsOneDeflateStream) {
    StartDocument(GSD_MODE_FLATE, Gray1Format(1, 8));
    Rows rows(2, 100, 100, 4);
    band.iX = 0;
    band.iY = 256;
    band.iWidth = 100;
    band.iHeight = 2;
    band.planes[0] = BandPlane(rows.memory.data(), 100, 2, 100);

    EXPECT_EQ(GsdBand(&stream, &band), 0);
    std::vector<Record> records = ParseRecords(written);
    ASSERT_EQ(records.size(), 3u);
    // In FLATE mode the band start carries four items: 16 + 4 × 12 = 64 bytes.
    ExpectHeader(records[0], 64, 8, 4);
    ASSERT_EQ(records[0].items.size(), 4u);
    // Items 10 to 13 carry the band's x, y, width and height as set above.
    const uint32_t expected[4][2] = {{10, 0}, {11, 256}, {12, 100}, {13, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[0].items[i].id, expected[i][0]);
        EXPECT_EQ(records[0].items[i].value, expected[i][1]);
    }
    ExpectPlaneRecord(records[1], 0, records[1].data.size());
    // The plane's data is one raw deflate stream of the packed rows.
    EXPECT_EQ(RawInflate(records[1].data), rows.Packed());
    ExpectHeader(records[2], 16, 9, 0);
    EXPECT_EQ(stream.chains[0].pHead, nullptr) << "chunks are freed once written";
}

TEST_F(GsdRecords, FlatePlanesSpanningManyChunksInflateBack) {
    // Line length comes from the first plane's width and each plane's own depth.
    OxaFormatDesc f = Gray1Format(2, 8);
    f.planes[1].uBitsPerPixel = 1;
    StartDocument(GSD_MODE_FLATE, f);
    Rows plane0(40, 3000, 3008, 5); // random bytes hardly compress: several 32768-byte chunks
    // 375 = 3000 pixels / 8, the length plane 1's rows must have; its own width of 17 is not used.
    Rows plane1(40, 375, 380, 6);
    band.planes[0] = BandPlane(plane0.memory.data(), 3000, 40, 3008);
    band.planes[1] = BandPlane(plane1.memory.data(), 17, 40, 380);

    for (int repeat = 0; repeat < 2; ++repeat) { // the deflate state is reset per plane
        ClearWritten();
        EXPECT_EQ(GsdBand(&stream, &band), 0);
        std::vector<Record> records = ParseRecords(written);
        ASSERT_EQ(records.size(), 4u);
        // 40 rows of 3000 random bytes, 120000 in all, deflate to more than three chunks.
        EXPECT_GT(records[1].data.size(), 3 * size_t{CHUNK_DATA_SIZE});
        ExpectPlaneRecord(records[1], 0, records[1].data.size());
        EXPECT_EQ(RawInflate(records[1].data), plane0.Packed());
        ExpectPlaneRecord(records[2], 1, records[2].data.size());
        EXPECT_EQ(RawInflate(records[2].data), plane1.Packed());
    }
}

TEST_F(GsdRecords, FlateRowLengthsAroundTheChunkSizeInflateBack) {
    StartDocument(GSD_MODE_FLATE, Gray1Format(1, 8));
    // Lengths just below, at and above one 32768-byte chunk, and two whole chunks, each also used
    // as the seed.
    for (uint32_t length : {32767u, 32768u, 32769u, 65536u}) {
        ClearWritten();
        Rows rows(3, length, length, length);
        band.planes[0] = BandPlane(rows.memory.data(), static_cast<int32_t>(length), 3,
                                   static_cast<int32_t>(length));
        ASSERT_EQ(GsdBand(&stream, &band), 0) << length;
        std::vector<Record> records = ParseRecords(written);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(RawInflate(records[1].data), rows.Packed()) << length;
    }
}

TEST_F(GsdRecords, FlatePlaneWithoutDataOrRowsStillDeflates) {
    StartDocument(GSD_MODE_FLATE, Gray1Format(2, 8));
    band.planes[0] = BandPlane(nullptr, 5000, 3, 5000);
    band.planes[1] = BandPlane(nullptr, 5000, 0, 5000);
    EXPECT_EQ(GsdBand(&stream, &band), 0);
    std::vector<Record> records = ParseRecords(written);
    ASSERT_EQ(records.size(), 4u);
    // Null data with three rows of 5000 bytes inflates to 15000 zeros; zero rows still give a
    // complete, empty deflate stream.
    EXPECT_EQ(RawInflate(records[1].data), std::vector<uint8_t>(15000, 0));
    EXPECT_EQ(RawInflate(records[2].data), std::vector<uint8_t>());
}

TEST_F(GsdRecords, FlateWithoutAFirstChunkEndsTheBand) {
    StartDocument(GSD_MODE_FLATE, Gray1Format(1, 8));
    Rows rows(2, 100, 100, 7);
    band.planes[0] = BandPlane(rows.memory.data(), 100, 2, 100);
    MemResetAllocationCount();
    // The first allocation in the band, the first chunk, fails.
    MemSetFailAt(1);
    int32_t result = GsdBand(&stream, &band);
    MemSetFailAt(0);
    EXPECT_EQ(result, -3);
    EXPECT_TRUE(HasLog("GsdBand", "Failed to allocate first encode queue node"));
    std::vector<Record> records = ParseRecords(written);
    // No plane record, but the band start and end records are still written.
    ASSERT_EQ(records.size(), 2u);
    ExpectHeader(records[0], 64, 8, 4);
    ExpectHeader(records[1], 16, 9, 0);
}

TEST_F(GsdRecords, FlateWithoutAFurtherChunkWritesWhatWasCompressed) {
    StartDocument(GSD_MODE_FLATE, Gray1Format(1, 8));
    // 20 rows of 4000 random bytes compress to more than one chunk.
    Rows rows(20, 4000, 4000, 8);
    band.planes[0] = BandPlane(rows.memory.data(), 4000, 20, 4000);
    MemResetAllocationCount();
    // The second allocation, the second chunk, fails.
    MemSetFailAt(2);
    int32_t result = GsdBand(&stream, &band);
    MemSetFailAt(0);
    EXPECT_EQ(result, -3);
    EXPECT_TRUE(HasLog("GsdBand", "Failed to allocate encode queue node"));
    std::vector<Record> records = ParseRecords(written);
    ASSERT_EQ(records.size(), 3u);
    // The one full chunk that was compressed goes out as the plane record.
    ExpectPlaneRecord(records[1], 0, CHUNK_DATA_SIZE);
    EXPECT_EQ(stream.chains[0].pHead, nullptr);
}

TEST_F(GsdRecords, FlateSetUpFailureIsReportedAndBandsWriteNothing) {
    OxaFormatDesc f = Gray1Format();
    MemResetAllocationCount();
    // Failing the first allocation of DocStart makes the deflate set-up fail.
    MemSetFailAt(1);
    int32_t result = GsdDocStart(&stream, 0, GSD_MODE_FLATE, &f, &zeroFormat);
    MemSetFailAt(0);
    EXPECT_EQ(result, -103);
    // -4 is zlib's Z_MEM_ERROR, passed on in the log.
    EXPECT_TRUE(HasLog("GsdDocStart", "Failed to initialize FLATE compression; err: -4"));
    // The mode is kept though its set-up failed, and bands then answer the same error without
    // writing.
    EXPECT_EQ(stream.uMode, GSD_MODE_FLATE);
    EXPECT_EQ(GsdBand(&stream, &band), -103);
    EXPECT_TRUE(written.empty());
}

TEST_F(GsdRecords, UnsupportedModeIsKeptAndBandsWriteNothing) {
    OxaFormatDesc f = Gray1Format();
    EXPECT_EQ(GsdDocStart(&stream, 0, 3, &f, &zeroFormat), -10);
    EXPECT_TRUE(HasLog("GsdDocStart", "Unsupported compression format; cmp: 3"));
    // An unsupported mode is stored all the same, with both formats; bands and page ends then
    // succeed without writing.
    EXPECT_EQ(stream.uMode, 3u);
    EXPECT_EQ(stream.pFormatA, &f);
    EXPECT_EQ(stream.pFormatB, &zeroFormat);
    band.planes[0] = BandPlane(nullptr, 10, 1, 2);
    EXPECT_EQ(GsdBand(&stream, &band), 0);
    EXPECT_EQ(GsdPageEnd(&stream), 0);
    EXPECT_EQ(writeCalls, 0u);
}

TEST_F(GsdRecords, BandBeforeAnyDocumentWritesNothing) {
    band.planes[0] = BandPlane(nullptr, 10, 1, 2);
    // Without a document start the band succeeds and writes nothing.
    EXPECT_EQ(GsdBand(&stream, &band), 0);
    EXPECT_EQ(writeCalls, 0u);
}

TEST_F(GsdRecords, FlateDocumentsInARowAndAReleaseLeaveNothingBehind) {
    // Leak checks under the sanitizer build: a second FLATE document and a JBIG one after it
    // each replace the deflate state, and release frees it whatever the mode.
    OxaFormatDesc f = Gray1Format();
    ASSERT_EQ(GsdDocStart(&stream, 0, GSD_MODE_FLATE, &f, &zeroFormat), 0);
    ASSERT_EQ(GsdDocStart(&stream, 0, GSD_MODE_FLATE, &f, &zeroFormat), 0);
    EXPECT_NE(stream.pDeflate, nullptr);
    ASSERT_EQ(GsdDocStart(&stream, 0, GSD_MODE_JBIG, &f, &zeroFormat), 0);
    // Switching to JBIG frees the deflate state.
    EXPECT_EQ(stream.pDeflate, nullptr);
    ASSERT_EQ(GsdDocStart(&stream, 0, GSD_MODE_FLATE, &f, &zeroFormat), 0);
    GsdRelease(&stream);
    EXPECT_EQ(stream.pDeflate, nullptr);
    // Release frees both the deflate state and the record block.
    EXPECT_EQ(stream.pRecordBlock, nullptr);
    ASSERT_EQ(GsdInit(&stream, this), 0);
}

} // namespace
