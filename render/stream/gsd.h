// GsdStream: the printer data stream of a render state.
#pragma once

#include <cstdint>

struct GsdStream {
    void* pHostContext;
    uint8_t* pRecordBlock; // 1024 bytes
};

// Clears the stream and allocates its record block: 0, or -3.
int32_t GsdInit(GsdStream* stream, void* hostContext);
// Frees what the stream holds and clears it.
void GsdRelease(GsdStream* stream);
