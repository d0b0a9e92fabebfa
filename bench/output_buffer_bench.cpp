// OutputBufferWrite with PJL-sized writes (a line of some 25 bytes, batched into 4096-byte
// host writes) and chunk-sized writes (32768 bytes, handed to the host uncopied). The host's
// output write takes the bytes and does nothing with them, so that only the buffer is timed.
#include "core/host_copy.h"
#include "stream/output_buffer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

int32_t DiscardingWrite(void*, const uint8_t* bytes, uint32_t length) {
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(length);
    return 0;
}

void BM_OutputBufferWrite(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    g_HostServices.outputWrite = DiscardingWrite;
    std::vector<uint8_t> block(size, 'x');
    OutputBuffer buffer;
    OutputBufferInit(&buffer, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(OutputBufferWrite(&buffer, block.data(), size));
    OutputBufferFlush(&buffer);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// "@PJL SET IMAGELEN=32768\r\n" is 25 bytes.
BENCHMARK(BM_OutputBufferWrite)->Arg(25)->Arg(int64_t{CHUNK_DATA_SIZE});

} // namespace
