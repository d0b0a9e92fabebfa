#include "stream/gsd.h"

#include "support/log.h"
#include "support/mem.h"

#include <cstring>

int32_t GsdInit(GsdStream* stream, void* hostContext) {
    std::memset(stream, 0, sizeof *stream);
    stream->pRecordBlock = static_cast<uint8_t*>(MemAlloc(GSD_RECORD_BLOCK_SIZE));
    if (stream->pRecordBlock == nullptr) {
        LogMessage(LOG_ERROR, "GsdInit", "Failed to allocate chunk memory. size: %d",
                   static_cast<int>(GSD_RECORD_BLOCK_SIZE));
        return -3;
    }
    OutputBufferInit(&stream->output, hostContext);
    return 0;
}

void GsdRelease(GsdStream* stream) {
    MemFree(stream->pRecordBlock);
    std::memset(stream, 0, sizeof *stream);
}

// Interim: the encoding modes arrive with the stream work.
int32_t GsdDocStart(GsdStream* stream, uint32_t, uint32_t mode, const OxaFormatDesc* a,
                    const OxaFormatDesc* b) {
    stream->pFormatA = a;
    stream->pFormatB = b;
    stream->uMode = mode;
    return 0;
}
int32_t GsdPageStart(GsdStream*, const GsdPageDesc*) { return 0; }
int32_t GsdBand(GsdStream*, const OxaBandDesc*) { return 0; }
int32_t GsdPageEnd(GsdStream* stream) { return stream->output.iError != 0 ? -6 : 0; }
