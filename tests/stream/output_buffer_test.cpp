// The output buffer's batching, its sticky first error, and the chunk chains.
#include "stream_harness.h"

#include "support/mem.h"

#include <numeric>

namespace {

// Bytes rise by 7 from the seed, wrapping at 256, so each write has its own contents and any
// reordering would show in the output.
std::vector<uint8_t> Pattern(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// writes are the sizes given to OutputBufferWrite. hostWrites are the sizes the host receives
// before the final flush. leftBuffered is uFill after the last write.
struct BatchCase {
    std::vector<uint32_t> writes;
    std::vector<uint32_t> hostWrites;
    uint32_t leftBuffered;
};

// Names the case by its writes in test listings, e.g. "10+4086+1".
void PrintTo(const BatchCase& c, std::ostream* os) {
    for (size_t i = 0; i < c.writes.size(); ++i)
        *os << (i > 0 ? "+" : "") << c.writes[i];
}

class OutputBufferBatching : public StreamHarness,
                             public ::testing::WithParamInterface<BatchCase> {};

TEST_P(OutputBufferBatching, GivesTheseHostWritesAndKeepsOrder) {
    const BatchCase& c = GetParam();
    std::vector<uint8_t> all;
    uint8_t seed = 1;
    for (uint32_t size : c.writes) {
        std::vector<uint8_t> bytes = Pattern(size, seed++);
        all.insert(all.end(), bytes.begin(), bytes.end());
        EXPECT_EQ(OutputBufferWrite(out, bytes.data(), size), 1);
    }
    // Only host writes made during the writes are compared; the final flush comes after this
    // check.
    EXPECT_EQ(writeSizes, c.hostWrites);
    EXPECT_EQ(out->uFill, c.leftBuffered);
    EXPECT_EQ(OutputBufferFlush(out), 1);
    EXPECT_EQ(written, all);
}

// The buffer holds 4096 bytes. For {100, 5000}, 3996 bytes top up the 100, one 4096-byte host
// write follows, and the other 1004 stay buffered. For {4000, 9000}, after the top-up the
// remaining 8904 bytes go straight to the host. An empty buffer passes on a block over 4096 bytes
// directly, but keeps exactly 4096.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputBufferBatching,
    ::testing::Values(BatchCase{{10, 4086, 1}, {4096}, 1}, // topped up, flushed on the third
                      BatchCase{{5000}, {5000}, 0},        // large block straight through
                      BatchCase{{4096}, {}, 4096},         // exactly one buffer: kept
                      BatchCase{{4097}, {4097}, 0},
                      BatchCase{{100, 5000}, {4096}, 1004}, // top-up first, rest buffered
                      BatchCase{{100, 4096}, {4096}, 100},
                      BatchCase{{4000, 9000}, {4096, 8904}, 0}, // top-up, then the rest direct
                      BatchCase{{4096, 1}, {4096}, 1}, BatchCase{{0, 0}, {}, 0}));

using OutputBuffer_ = StreamHarness;

TEST_F(OutputBuffer_, FlushOfAnEmptyBufferCallsNoHostWrite) {
    EXPECT_EQ(OutputBufferFlush(out), 1);
    // With nothing buffered, a flush succeeds without calling the host.
    EXPECT_EQ(writeCalls, 0u);
}

TEST_F(OutputBuffer_, FirstFailedHostWriteSticksAndEndsAllWriting) {
    // From the first host write on, every write fails with code 7.
    FailWritesFrom(1, 7);
    std::vector<uint8_t> big = Pattern(5000, 3);
    // 5000 bytes with an empty buffer go straight to the host. That one call fails, so the write
    // answers 0 and iError records 7.
    EXPECT_EQ(OutputBufferWrite(out, big.data(), 5000), 0);
    EXPECT_EQ(out->iError, 7);
    FailWritesFrom(0, 0); // the host would accept again, but the stream stays failed
    EXPECT_EQ(OutputBufferWrite(out, big.data(), 10), 0);
    EXPECT_EQ(OutputBufferWrite(out, big.data(), 5000), 0);
    EXPECT_EQ(OutputBufferFlush(out), 0);
    // Once iError is set, neither writes nor flushes reach the host again: the call count stays at
    // 1.
    EXPECT_EQ(writeCalls, 1u);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(out->iError, 7);
}

TEST_F(OutputBuffer_, FailedFlushKeepsTheBytesButNeverSendsThem) {
    std::vector<uint8_t> bytes = Pattern(300, 9);
    ASSERT_EQ(OutputBufferWrite(out, bytes.data(), 300), 1);
    FailWritesFrom(1, -5);
    EXPECT_EQ(OutputBufferFlush(out), 0);
    // The failed flush leaves all 300 bytes buffered. The second flush does not retry.
    EXPECT_EQ(out->uFill, 300u);
    EXPECT_EQ(OutputBufferFlush(out), 0);
    EXPECT_EQ(writeCalls, 1u);
    EXPECT_EQ(out->iError, -5);
}

TEST_F(OutputBuffer_, FailingTopUpFlushStopsTheWrite) {
    std::vector<uint8_t> bytes = Pattern(5000, 2);
    ASSERT_EQ(OutputBufferWrite(out, bytes.data(), 100), 1);
    FailWritesFrom(1, 3);
    EXPECT_EQ(OutputBufferWrite(out, bytes.data(), 5000), 0);
    EXPECT_EQ(writeCalls, 1u); // the 4096-byte flush; the remaining 1004 bytes are not taken
    // The top-up was copied in before the failed flush, so the buffer stays full.
    EXPECT_EQ(out->uFill, OUTPUT_BUFFER_SIZE);
}

TEST(ChunkChain, OutputCallbackAppendsOnFirstCallAndWhenFull) {
    ChunkChain chain{};
    uint8_t* data = nullptr;
    uint32_t count = 0;
    // The first call, with null data, allocates the head chunk, which is also the tail, and hands
    // back its data at full size.
    ChunkChainOutput(&chain, &data, &count);
    ASSERT_NE(chain.pHead, nullptr);
    EXPECT_EQ(chain.pHead, chain.pTail);
    EXPECT_EQ(data, chain.pHead->data);
    EXPECT_EQ(count, CHUNK_DATA_SIZE);

    // A full count records the chunk's length and appends a new empty chunk, which becomes the
    // tail.
    count = CHUNK_DATA_SIZE;
    ChunkChainOutput(&chain, &data, &count);
    EXPECT_EQ(chain.pHead->uLength, CHUNK_DATA_SIZE);
    ASSERT_NE(chain.pHead->pNext, nullptr);
    EXPECT_EQ(chain.pTail, chain.pHead->pNext);
    EXPECT_EQ(data, chain.pTail->data);
    EXPECT_EQ(chain.pTail->uLength, 0u);

    // A partial count records the length but appends nothing, and the data pointer stays the same.
    count = 100;
    uint8_t* before = data;
    ChunkChainOutput(&chain, &data, &count);
    EXPECT_EQ(chain.pTail->uLength, 100u);
    EXPECT_EQ(chain.pTail->pNext, nullptr);
    EXPECT_EQ(data, before);
    // Freeing also resets both ends to null, so the chain can be reused.
    ChunkChainFree(&chain);
    EXPECT_EQ(chain.pHead, nullptr);
    EXPECT_EQ(chain.pTail, nullptr);
}

TEST(ChunkChain, OutputCallbackWithoutMemoryGivesNoRoom) {
    ChunkChain chain{};
    uint8_t* data = nullptr;
    uint32_t count = 0;
    MemResetAllocationCount();
    // If the first allocation fails, the callback gives no room (null, 0) and the chain stays
    // empty.
    MemSetFailAt(1);
    ChunkChainOutput(&chain, &data, &count);
    MemSetFailAt(0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(chain.pHead, nullptr);
}

TEST(ChunkChain, CountBeyondTheChunkIsHeldToItsSize) {
    ChunkChain chain{};
    uint8_t* data = nullptr;
    uint32_t count = 0;
    ChunkChainOutput(&chain, &data, &count);
    // A count beyond the chunk is clamped: the recorded length is CHUNK_DATA_SIZE, not 500 more.
    count = CHUNK_DATA_SIZE + 500;
    ChunkChainOutput(&chain, &data, &count);
    EXPECT_EQ(chain.pHead->uLength, CHUNK_DATA_SIZE);
    ChunkChainFree(&chain);
}

} // namespace
