#include "jbig_service.h"

// jbig-kit's headers declare C functions without saying so.
extern "C" {
#include <jbig85.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The coding options, measured with callgrind on A4 600-dpi pages (bench/compare.sh makes them):
// a text page and a photo screened with a clustered dot that repeats every 8 pixels, as the
// library's default screen does.
// - Typical prediction (TPBON): a row equal to the one above costs one decision instead of a
//   row of pixels; without it the text page takes 83 % more instructions, the photo 3.5 % more,
//   and both come out larger.
// - The three-line template: the two-line one (LRLTWO) saves 5 to 7 % of the instructions but
//   makes the text page 12 % larger.
// - Adaptive-template offsets up to 8: the AT pixel can move onto the screen's period, which
//   codes the photo in a third of the bytes it takes with the pixel fixed (mx 0). Allowing
//   offsets up to 127 gives the same sizes for 19 % (photo) to 36 % (text) more instructions,
//   since the encoder scores every allowed offset over a whole row of each stripe.
// - 128-row stripes, T.85's basic stripe height, which every T.85 decoder accepts; 32-row
//   stripes would save 2 % on the photo for 4 to 7 % more instructions.
constexpr unsigned long kStripeRows = 128;
constexpr int kMaxAtOffset = 8;

struct HostJbigEncoder {
    jbg85_enc_state jbig;
    OxaChunkOutputFn output;
    void* context;
    uint32_t maxWidth;
    uint8_t* rowMemory; // two kept rows and one white row, each maxRowBytes long
    uint8_t* kept[2];   // the rows above the next row: [0] the older, [1] the newer
    const uint8_t* white;
    uint32_t width;
    uint32_t height;
    uint32_t rowsDone;
    bool started;
    bool outOfRoom;
    uint8_t* chunk; // the plug-in's current chunk, null until the page's first byte
    uint32_t chunkSize;
    uint32_t chunkUsed;
};

uint32_t RowBytes(uint32_t width) {
    return (width + 7) / 8;
}

// Passes the current chunk back and takes the next one; no room left ends the page's output.
void NextChunk(HostJbigEncoder* e) {
    uint8_t* data = e->chunk;
    uint32_t count = e->chunkUsed;
    e->output(e->context, &data, &count);
    e->chunk = data;
    e->chunkSize = data != nullptr ? count : 0;
    e->chunkUsed = 0;
    e->outOfRoom = data == nullptr || count == 0;
}

// Output beyond the usual single byte: fills the chunk, takes the next one when it is full.
void StoreRun(HostJbigEncoder* e, const unsigned char* start, size_t length) {
    while (length > 0 && !e->outOfRoom) {
        if (e->chunk == nullptr || e->chunkUsed == e->chunkSize) {
            NextChunk(e);
            continue;
        }
        size_t taken = std::min<size_t>(length, e->chunkSize - e->chunkUsed);
        std::memcpy(e->chunk + e->chunkUsed, start, taken);
        e->chunkUsed += static_cast<uint32_t>(taken);
        start += taken;
        length -= taken;
    }
}

// jbig-kit's output function. The arithmetic coder hands over one byte per call, so that case
// is a store into the chunk and nothing more; a closed page or a full chunk has no room
// (chunkSize is 0, or chunkUsed has reached it) and takes the general way.
void StoreOutput(unsigned char* start, size_t length, void* file) {
    auto* e = static_cast<HostJbigEncoder*>(file);
    if (length == 1 && e->chunkUsed < e->chunkSize) {
        e->chunk[e->chunkUsed++] = *start;
        return;
    }
    StoreRun(e, start, length);
}

// Keeps the last one or two rows of a run for the rows of the next one.
void KeepLastRows(HostJbigEncoder* e, const uint8_t* first, uint32_t count, int32_t stride) {
    size_t bytes = RowBytes(e->width);
    auto row = [&](uint32_t i) {
        return first != nullptr ? first + static_cast<ptrdiff_t>(i) * stride : e->white;
    };
    if (count >= 2) {
        std::memcpy(e->kept[0], row(count - 2), bytes);
        std::memcpy(e->kept[1], row(count - 1), bytes);
    } else if (count == 1) {
        std::swap(e->kept[0], e->kept[1]);
        std::memcpy(e->kept[1], row(0), bytes);
    }
}

void CodeRows(HostJbigEncoder* e, const uint8_t* first, uint32_t count, int32_t stride) {
    // jbig-kit takes non-const rows but only reads them.
    auto row = [&](uint32_t i) {
        return const_cast<uint8_t*>(first != nullptr ? first + static_cast<ptrdiff_t>(i) * stride
                                                     : e->white);
    };
    for (uint32_t i = 0; i < count && !e->outOfRoom; ++i) {
        uint8_t* above = i >= 1 ? row(i - 1) : e->kept[1];
        uint8_t* twoAbove = i >= 2 ? row(i - 2) : (i == 1 ? e->kept[1] : e->kept[0]);
        jbg85_enc_lineout(&e->jbig, row(i), above, twoAbove);
        ++e->rowsDone;
    }
    KeepLastRows(e, first, count, stride);
}

} // namespace

void* HostJbigCreate(uint32_t bitsPerLine, uint32_t, OxaChunkOutputFn output, void* context) {
    if (bitsPerLine == 0 || output == nullptr)
        return nullptr;
    auto* e = new (std::nothrow) HostJbigEncoder{};
    if (e == nullptr)
        return nullptr;
    size_t rowBytes = RowBytes(bitsPerLine);
    e->rowMemory = static_cast<uint8_t*>(std::calloc(3, rowBytes));
    if (e->rowMemory == nullptr) {
        delete e;
        return nullptr;
    }
    e->kept[0] = e->rowMemory;
    e->kept[1] = e->rowMemory + rowBytes;
    e->white = e->rowMemory + 2 * rowBytes;
    e->output = output;
    e->context = context;
    e->maxWidth = bitsPerLine;
    return e;
}

void HostJbigFree(void* encoder) {
    auto* e = static_cast<HostJbigEncoder*>(encoder);
    if (e == nullptr)
        return;
    std::free(e->rowMemory);
    delete e;
}

int32_t HostJbigStartPage(void* encoder, const uint32_t* widthHeight, uint32_t height) {
    auto* e = static_cast<HostJbigEncoder*>(encoder);
    if (e == nullptr || widthHeight == nullptr)
        return -1;
    uint32_t width = widthHeight[0];
    if (width == 0 || width > e->maxWidth || height == 0)
        return -1;
    jbg85_enc_init(&e->jbig, width, height, StoreOutput, e);
    HostJbigConfigure(&e->jbig);
    e->width = width;
    e->height = height;
    e->rowsDone = 0;
    e->started = true;
    e->outOfRoom = false;
    e->chunk = nullptr;
    e->chunkSize = 0;
    e->chunkUsed = 0;
    std::memset(e->kept[0], 0, RowBytes(width));
    std::memset(e->kept[1], 0, RowBytes(width));
    return 0;
}

int32_t HostJbigEncodeLines(void* encoder, const uint8_t* firstLine, uint32_t lineCount,
                            int32_t stride) {
    auto* e = static_cast<HostJbigEncoder*>(encoder);
    if (e == nullptr || !e->started || lineCount > e->height - e->rowsDone)
        return -1;
    if (!e->outOfRoom)
        CodeRows(e, firstLine, lineCount, stride);
    return e->outOfRoom ? -3 : 0;
}

void HostJbigFinish(void* encoder) {
    auto* e = static_cast<HostJbigEncoder*>(encoder);
    if (e == nullptr || !e->started)
        return;
    if (!e->outOfRoom)
        CodeRows(e, nullptr, e->height - e->rowsDone, 0);
    if (e->chunk != nullptr && !e->outOfRoom) {
        uint8_t* data = e->chunk;
        uint32_t count = e->chunkUsed;
        e->output(e->context, &data, &count);
    }
    e->chunk = nullptr;
    e->started = false;
}

void HostJbigConfigure(jbg85_enc_state* encoder) {
    jbg85_enc_options(encoder, JBG_TPBON, kStripeRows, kMaxAtOffset);
}

void HostJbigFillServices(OxaHostServices* services) {
    services->jbigFree = HostJbigFree;
    services->jbigCreate = HostJbigCreate;
    services->jbigEncodeLines = HostJbigEncodeLines;
    services->jbigStartPage = HostJbigStartPage;
    services->jbigFinish = HostJbigFinish;
}
