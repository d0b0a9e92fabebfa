#include "stream/output_buffer.h"

#include "core/host_copy.h"
#include "support/log.h"
#include "support/mem.h"

#include <algorithm>
#include <cstring>

namespace {

// One host write; its result becomes the buffer's error code (0 while all went well).
void HostWrite(OutputBuffer* buffer, const uint8_t* bytes, uint32_t length) {
    buffer->iError = g_HostServices.outputWrite(buffer->pHostContext, bytes, length);
}

} // namespace

void OutputBufferInit(OutputBuffer* buffer, void* hostContext) {
    buffer->pHostContext = hostContext;
    buffer->iError = 0;
    buffer->uFill = 0;
}

int32_t OutputBufferWrite(OutputBuffer* buffer, const void* bytes, uint32_t length) {
    if (buffer->iError != 0)
        return 0;
    if (length == 0)
        return 1;
    auto* next = static_cast<const uint8_t*>(bytes);
    uint32_t left = length;
    // Top up a partly filled buffer, or take a small block into an empty one. A large block
    // into an empty buffer skips this step so that it can go to the host uncopied.
    if (buffer->uFill < OUTPUT_BUFFER_SIZE && (buffer->uFill > 0 || left < OUTPUT_BUFFER_SIZE)) {
        uint32_t taken = std::min(OUTPUT_BUFFER_SIZE - buffer->uFill, left);
        std::memcpy(buffer->data + buffer->uFill, next, taken);
        buffer->uFill += taken;
        next += taken;
        left -= taken;
    }
    if (left > 0) {
        if (buffer->uFill == OUTPUT_BUFFER_SIZE && OutputBufferFlush(buffer) == 0)
            return 0;
        // The buffer is empty here.
        if (left > OUTPUT_BUFFER_SIZE) {
            HostWrite(buffer, next, left);
        } else {
            std::memcpy(buffer->data, next, left);
            buffer->uFill = left;
        }
    }
    return buffer->iError == 0;
}

int32_t OutputBufferFlush(OutputBuffer* buffer) {
    if (buffer->iError == 0 && buffer->uFill > 0) {
        HostWrite(buffer, buffer->data, buffer->uFill);
        if (buffer->iError == 0)
            buffer->uFill = 0;
    }
    return buffer->iError == 0;
}

ChunkNode* ChunkChainAppend(ChunkChain* chain) {
    auto* node = static_cast<ChunkNode*>(MemAlloc(sizeof(ChunkNode)));
    if (node == nullptr)
        return nullptr;
    node->pNext = nullptr;
    node->uLength = 0;
    if (chain->pTail != nullptr)
        chain->pTail->pNext = node;
    else
        chain->pHead = node;
    chain->pTail = node;
    return node;
}

void ChunkChainFree(ChunkChain* chain) {
    ChunkNode* node = chain->pHead;
    while (node != nullptr) {
        ChunkNode* next = node->pNext;
        MemFree(node);
        node = next;
    }
    chain->pHead = nullptr;
    chain->pTail = nullptr;
    chain->bCutShort = 0;
}

void ChunkChainOutput(void* context, uint8_t** data, uint32_t* count) {
    auto* chain = static_cast<ChunkChain*>(context);
    if (*data != nullptr && chain->pTail != nullptr) {
        // A count beyond the chunk would make the writer read past the node later.
        chain->pTail->uLength = std::min(*count, CHUNK_DATA_SIZE);
        if (*count < CHUNK_DATA_SIZE)
            return;
    }
    ChunkNode* node = ChunkChainAppend(chain);
    if (node == nullptr) {
        // The encoder drops the rest of the page; the page end reports it.
        LogMessage(LOG_ERROR, "ChunkChainOutput", "Failed to allocate encode queue node");
        chain->bCutShort = 1;
    }
    *data = node != nullptr ? node->data : nullptr;
    *count = node != nullptr ? CHUNK_DATA_SIZE : 0;
}
