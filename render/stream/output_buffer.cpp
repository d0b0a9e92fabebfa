// Interim: plain pass-through until the batching rules land.
#include "stream/output_buffer.h"

#include "core/host_copy.h"

void OutputBufferInit(OutputBuffer* buffer, void* hostContext) {
    buffer->pHostContext = hostContext;
    buffer->iError = 0;
    buffer->uFill = 0;
}
int32_t OutputBufferWrite(OutputBuffer* buffer, const void* bytes, uint32_t length) {
    if (buffer->iError == 0)
        buffer->iError = g_HostServices.outputWrite(buffer->pHostContext,
                                                    static_cast<const uint8_t*>(bytes), length);
    return buffer->iError == 0;
}
int32_t OutputBufferFlush(OutputBuffer* buffer) { return buffer->iError == 0; }
ChunkNode* ChunkChainAppend(ChunkChain*) { return nullptr; }
void ChunkChainOutput(void*, uint8_t**, uint32_t*) {}
