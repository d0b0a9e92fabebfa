// OutputBuffer: the 4096-byte staging buffer in front of the host's output write, and the
// 32768-byte chunk chains that collect encoder output before a side is framed and written.
// The first failed host write sticks as the buffer's error code and ends all later writing.
#pragma once

#include <cstdint>

inline constexpr uint32_t OUTPUT_BUFFER_SIZE = 4096;
inline constexpr uint32_t CHUNK_DATA_SIZE = 32768;

struct OutputBuffer {
    void* pHostContext;
    int32_t iError;
    uint32_t uFill;
    uint8_t data[OUTPUT_BUFFER_SIZE];
};

struct ChunkNode {
    ChunkNode* pNext;
    uint32_t uLength;
    uint8_t data[CHUNK_DATA_SIZE];
};

struct ChunkChain {
    ChunkNode* pHead;
    ChunkNode* pTail;
    uint32_t bCutShort; // the encoder asked for room that could not be had: data is missing
};

void OutputBufferInit(OutputBuffer* buffer, void* hostContext);
// Batches small writes; a block larger than the buffer goes to the host in one call, uncopied,
// once the buffered bytes before it have gone out. Bytes reach the host in write order.
// 1 when the buffer's error code is 0 after the call, else 0.
int32_t OutputBufferWrite(OutputBuffer* buffer, const void* bytes, uint32_t length);
// Hands the buffered bytes to the host: 1 when the error code is 0 after the call, else 0.
int32_t OutputBufferFlush(OutputBuffer* buffer);

// Appends an empty node at the tail: the node, or null when memory is exhausted.
ChunkNode* ChunkChainAppend(ChunkChain* chain);
// Frees every node and leaves the chain empty, with no missing data.
void ChunkChainFree(ChunkChain* chain);
// The JBIG encoder's output-room callback (context: the plane's ChunkChain). A null *data asks
// for the first chunk; otherwise *count is what the encoder wrote into the tail chunk, and a
// full chunk (CHUNK_DATA_SIZE) gets a fresh one. The new chunk comes back in *data and *count
// (CHUNK_DATA_SIZE), or null and 0 when memory is exhausted; that is logged and marks the chain
// as cut short.
void ChunkChainOutput(void* chain, uint8_t** data, uint32_t* count);
