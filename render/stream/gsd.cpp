#include "stream/gsd.h"

#include "support/log.h"
#include "support/mem.h"

#include <cstring>

int32_t GsdInit(GsdStream* stream, void* hostContext) {
    std::memset(stream, 0, sizeof *stream);
    stream->pRecordBlock = static_cast<uint8_t*>(MemAlloc(1024));
    if (stream->pRecordBlock == nullptr) {
        LogMessage(1, "GsdInit", "Failed to allocate chunk memory. size: %d", 1024);
        return -3;
    }
    stream->pHostContext = hostContext;
    return 0;
}

void GsdRelease(GsdStream* stream) {
    MemFree(stream->pRecordBlock);
    std::memset(stream, 0, sizeof *stream);
}
