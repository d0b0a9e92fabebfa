#include "stream/gsd.h"

#include "core/host_copy.h"
#include "core/status.h"
#include "stream/pjl.h"
#include "support/log.h"
#include "support/mem.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// GsdRecord framing: a 16-byte header, 12-byte items, then the data bytes; all big-endian.
constexpr uint32_t kRecordPlaneData = 7;
constexpr uint32_t kRecordBandStart = 8;
constexpr uint32_t kRecordBandEnd = 9;
constexpr uint32_t kRecordHeaderSize = 16;
constexpr uint32_t kItemSize = 12;
constexpr uint16_t kRecordMagic = 0x5A5A; // "ZZ"
constexpr uint8_t kItemKindU32 = 1;
constexpr uint16_t kItemBandX = 10; // then y, width and height as 11, 12, 13
constexpr uint16_t kItemPlane = 17;

// Rows of a plane without data are written as zero bytes taken from here.
constexpr uint8_t kBlank[4096] = {};

struct GsdItemValue {
    uint16_t uId;
    uint32_t uValue;
};

void PutBigEndian32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

void PutBigEndian16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

// Builds a record with its items in the record block and writes it; `dataBytes` are the bytes
// the caller writes right after it. Answers the result of the write.
int32_t WriteRecord(GsdStream* stream, uint32_t type, const GsdItemValue* items, uint32_t count,
                    uint32_t dataBytes) {
    uint8_t* record = stream->pRecordBlock;
    uint32_t size = kRecordHeaderSize + count * kItemSize;
    PutBigEndian32(record, size + dataBytes);
    PutBigEndian32(record + 4, type);
    PutBigEndian32(record + 8, count);
    PutBigEndian16(record + 12, 0);
    PutBigEndian16(record + 14, kRecordMagic);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* item = record + kRecordHeaderSize + i * kItemSize;
        PutBigEndian32(item, kItemSize);
        PutBigEndian16(item + 4, items[i].uId);
        item[6] = kItemKindU32;
        item[7] = 0;
        PutBigEndian32(item + 8, items[i].uValue);
    }
    return OutputBufferWrite(&stream->output, record, size);
}

int32_t WritePlaneRecord(GsdStream* stream, uint32_t plane, uint32_t dataBytes) {
    GsdItemValue item{kItemPlane, plane};
    return WriteRecord(stream, kRecordPlaneData, &item, 1, dataBytes);
}

// A descriptor's plane count, at most OXA_MAX_PLANES.
uint32_t PlaneCount(const OxaFormatDesc* format) {
    return format != nullptr ? std::min(format->uPlanes, OXA_MAX_PLANES) : 0;
}

uint32_t BytesPerLine(uint32_t bitsPerPixel, int32_t width) {
    if (width <= 0)
        return 0;
    return static_cast<uint32_t>((uint64_t{bitsPerPixel} * static_cast<uint32_t>(width) + 7) / 8);
}

uint32_t RowCount(const OxaBandPlane& plane) {
    return plane.iRows > 0 ? static_cast<uint32_t>(plane.iRows) : 0;
}

// Row `index` of a plane, or null for a plane without data (nothing is ever read from there).
const uint8_t* PlaneRow(const OxaBandPlane& plane, uint32_t index) {
    if (plane.uPresent == 0 || plane.pData == nullptr)
        return nullptr;
    return plane.pData + static_cast<ptrdiff_t>(index) * plane.iStride;
}

// --- deflate state -----------------------------------------------------------------------

void* DeflateAlloc(void*, uInt items, uInt size) {
    if (size != 0 && items > SIZE_MAX / size)
        return nullptr;
    return MemAlloc(size_t{items} * size);
}

void DeflateFree(void*, void* block) {
    MemFree(block);
}

// Sets up raw deflate (no header or trailer, 32 KiB window): a zlib result code.
int StartDeflate(GsdStream* stream) {
    auto* z = static_cast<z_stream*>(MemAllocZero(sizeof(z_stream)));
    if (z == nullptr)
        return Z_MEM_ERROR;
    z->zalloc = DeflateAlloc;
    z->zfree = DeflateFree;
    int rc = deflateInit2_(z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY,
                           "1.2.6", static_cast<int>(sizeof(z_stream)));
    if (rc != Z_OK) {
        MemFree(z);
        return rc;
    }
    stream->pDeflate = z;
    return Z_OK;
}

void EndDeflate(GsdStream* stream) {
    if (stream->pDeflate == nullptr)
        return;
    deflateEnd(stream->pDeflate);
    MemFree(stream->pDeflate);
    stream->pDeflate = nullptr;
}

// Deflates `length` bytes into the chain, appending chunks as they fill: 0, -3 or -103.
int32_t DeflateBytes(GsdStream* stream, ChunkChain* chain, const uint8_t* bytes, uint32_t length,
                     int flush) {
    z_stream* z = stream->pDeflate;
    z->next_in = const_cast<Bytef*>(bytes);
    z->avail_in = length;
    for (;;) {
        ChunkNode* tail = chain->pTail;
        if (tail->uLength == CHUNK_DATA_SIZE) {
            tail = ChunkChainAppend(chain);
            if (tail == nullptr) {
                LogMessage(LOG_ERROR, "GsdBand", "Failed to allocate encode queue node");
                return OXA_E_NO_MEMORY;
            }
        }
        z->next_out = tail->data + tail->uLength;
        z->avail_out = CHUNK_DATA_SIZE - tail->uLength;
        int rc = deflate(z, flush);
        tail->uLength = CHUNK_DATA_SIZE - z->avail_out;
        if (rc < 0) {
            LogMessage(LOG_ERROR, "GsdBand", "Compression of image scan line failed; err: %d", rc);
            return OXA_E_COMPRESSION;
        }
        // Room left means deflate took all input and wrote all it had; else it needs more.
        if (rc == Z_STREAM_END || z->avail_out > 0)
            return 0;
    }
}

// Deflates one row; the plane's last row ends the deflate stream.
int32_t DeflateRow(GsdStream* stream, ChunkChain* chain, const uint8_t* row, uint32_t length,
                   bool last) {
    if (row != nullptr)
        return DeflateBytes(stream, chain, row, length, last ? Z_FINISH : Z_NO_FLUSH);
    int32_t result = 0;
    do {
        uint32_t piece = std::min<uint32_t>(length, sizeof kBlank);
        length -= piece;
        result =
            DeflateBytes(stream, chain, kBlank, piece, last && length == 0 ? Z_FINISH : Z_NO_FLUSH);
    } while (result == 0 && length > 0);
    return result;
}

// Compresses all rows of one plane into the plane's chain, whose first chunk is in place:
// 0, -3 or -103.
int32_t DeflatePlane(GsdStream* stream, const OxaBandDesc* band, uint32_t index) {
    ChunkChain* chain = &stream->chains[index];
    const OxaBandPlane& plane = band->planes[index];
    uint32_t length =
        BytesPerLine(stream->currentFormat.planes[index].uBitsPerPixel, band->planes[0].iWidth);
    uint32_t rows = RowCount(plane);
    if (rows == 0) // still a complete, empty deflate stream
        return DeflateRow(stream, chain, nullptr, 0, true);
    int32_t result = 0;
    for (uint32_t row = 0; row < rows && result == 0; ++row)
        result = DeflateRow(stream, chain, PlaneRow(plane, row), length, row + 1 == rows);
    return result;
}

// Writes a plane data record holding the chain's chunks, then frees them.
void WriteChainAsPlane(GsdStream* stream, uint32_t index) {
    ChunkChain* chain = &stream->chains[index];
    uint32_t total = 0;
    for (ChunkNode* node = chain->pHead; node != nullptr; node = node->pNext)
        total += node->uLength;
    WritePlaneRecord(stream, index, total);
    for (ChunkNode* node = chain->pHead; node != nullptr; node = node->pNext)
        OutputBufferWrite(&stream->output, node->data, node->uLength);
    ChunkChainFree(chain);
}

// Writes `length` bytes of a row, or as many zero bytes for a plane without data.
int32_t WriteRow(OutputBuffer* out, const uint8_t* row, uint32_t length) {
    if (row != nullptr)
        return OutputBufferWrite(out, row, length);
    int32_t ok = 1;
    while (length > 0 && ok != 0) {
        uint32_t piece = std::min<uint32_t>(length, sizeof kBlank);
        ok = OutputBufferWrite(out, kBlank, piece);
        length -= piece;
    }
    return ok;
}

// The steps' result when the band's final flush succeeds, else the stream's error code.
int32_t EndBand(GsdStream* stream, int32_t result) {
    WriteRecord(stream, kRecordBandEnd, nullptr, 0, 0);
    return OutputBufferFlush(&stream->output) != 0 ? result : stream->output.iError;
}

// The data bytes of a plane's raw record: rows times the row length, which a plane of a
// large band can take past 32 bits.
uint64_t RawPlaneBytes(const GsdStream* stream, const OxaBandDesc* band, uint32_t index) {
    const OxaBandPlane& plane = band->planes[index];
    return uint64_t{BytesPerLine(stream->currentFormat.planes[index].uBitsPerPixel, plane.iWidth)} *
           RowCount(plane);
}

// A record states its whole size, header included, in 32 bits: a band with a plane too large
// for that is refused before anything of it is written.
bool RawBandFits(const GsdStream* stream, const OxaBandDesc* band) {
    for (uint32_t index = 0; index < PlaneCount(&stream->currentFormat); ++index) {
        uint64_t bytes = RawPlaneBytes(stream, band, index);
        if (bytes > UINT32_MAX - (kRecordHeaderSize + kItemSize)) {
            LogMessage(LOG_ERROR, "GsdBand",
                       "Band plane too large for a record; plane: %u, sz: %llu", index,
                       static_cast<unsigned long long>(bytes));
            return false;
        }
    }
    return true;
}

int32_t BandRaw(GsdStream* stream, const OxaBandDesc* band) {
    if (!RawBandFits(stream, band))
        return OXA_E_INPUT;
    WriteRecord(stream, kRecordBandStart, nullptr, 0, 0);
    int32_t result = 0;
    uint32_t planes = PlaneCount(&stream->currentFormat);
    for (uint32_t index = 0; index < planes && result == 0; ++index) {
        const OxaBandPlane& plane = band->planes[index];
        uint32_t length =
            BytesPerLine(stream->currentFormat.planes[index].uBitsPerPixel, plane.iWidth);
        uint32_t rows = RowCount(plane);
        WritePlaneRecord(stream, index, length * rows); // fits: RawBandFits
        for (uint32_t row = 0; row < rows; ++row) {
            if (WriteRow(&stream->output, PlaneRow(plane, row), length) == 0) {
                result = stream->output.iError;
                break;
            }
        }
    }
    return EndBand(stream, result);
}

int32_t BandFlate(GsdStream* stream, const OxaBandDesc* band) {
    if (stream->pDeflate == nullptr) // the document's FLATE set-up failed and was reported
        return OXA_E_COMPRESSION;
    const GsdItemValue items[] = {
        {kItemBandX, static_cast<uint32_t>(band->iX)},
        {kItemBandX + 1, static_cast<uint32_t>(band->iY)},
        {kItemBandX + 2, static_cast<uint32_t>(band->iWidth)},
        {kItemBandX + 3, static_cast<uint32_t>(band->iHeight)},
    };
    WriteRecord(stream, kRecordBandStart, items, 4, 0);
    int32_t result = 0;
    uint32_t planes = PlaneCount(&stream->currentFormat);
    for (uint32_t index = 0; index < planes && result == 0; ++index) {
        deflateReset(stream->pDeflate);
        if (ChunkChainAppend(&stream->chains[index]) == nullptr) {
            LogMessage(LOG_ERROR, "GsdBand", "Failed to allocate first encode queue node");
            result = OXA_E_NO_MEMORY;
            break;
        }
        result = DeflatePlane(stream, band, index);
        WriteChainAsPlane(stream, index); // what was compressed goes out even after an error
    }
    return EndBand(stream, result);
}

int32_t BandJbig(GsdStream* stream, const OxaBandDesc* band) {
    uint32_t planes = PlaneCount(&stream->currentFormat);
    for (uint32_t index = 0; index < planes; ++index) {
        void* encoder = stream->hEncoders[index];
        if (encoder == nullptr) // its creation failed and was reported at page start
            return OXA_E_NO_MEMORY;
        const OxaBandPlane& plane = band->planes[index];
        int32_t rc = g_HostServices.jbigEncodeLines(encoder, PlaneRow(plane, 0), RowCount(plane),
                                                    plane.iStride);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// --- JBIG encoders -----------------------------------------------------------------------

void FreeEncoder(GsdStream* stream, uint32_t index) {
    if (stream->hEncoders[index] != nullptr && g_HostServices.jbigFree != nullptr)
        g_HostServices.jbigFree(stream->hEncoders[index]);
    stream->hEncoders[index] = nullptr;
}

void* CreateEncoder(GsdStream* stream, uint32_t index, uint32_t bitsPerLine) {
    if (g_HostServices.jbigCreate == nullptr)
        return nullptr;
    return g_HostServices.jbigCreate(bitsPerLine, 0, ChunkChainOutput, &stream->chains[index]);
}

bool EncodersReusable(const GsdStream* stream, const OxaFormatDesc* format, int32_t width) {
    if (stream->pFormatCurrent == nullptr || width > stream->iEncoderWidth ||
        std::memcmp(format, &stream->currentFormat, sizeof(OxaFormatDesc)) != 0)
        return false;
    for (uint32_t index = 0; index < PlaneCount(format); ++index)
        if (stream->hEncoders[index] == nullptr)
            return false;
    return true;
}

// Creates (when needed) and starts the encoders of every plane: 0, -3 or -1.
int32_t StartEncoders(GsdStream* stream, const OxaFormatDesc* format, int32_t width,
                      int32_t height) {
    uint32_t planes = PlaneCount(format);
    if (!EncodersReusable(stream, format, width)) {
        for (uint32_t index = 0; index < planes; ++index) {
            FreeEncoder(stream, index);
            uint32_t bitsPerLine =
                format->planes[index].uBitsPerPixel * static_cast<uint32_t>(width);
            stream->hEncoders[index] = CreateEncoder(stream, index, bitsPerLine);
            if (stream->hEncoders[index] == nullptr) {
                LogMessage(LOG_ERROR, "GsdPageStart",
                           "Could not initialized JBIG encoder for plane; pln: %u", index);
                return OXA_E_NO_MEMORY;
            }
        }
    }
    const uint32_t size[2] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    for (uint32_t index = 0; index < planes; ++index) {
        int32_t rc = g_HostServices.jbigStartPage(stream->hEncoders[index], size, size[1]);
        if (rc != 0) {
            LogMessage(LOG_ERROR, "GsdPageStart",
                       "Could not start page on encoder; pln: %u, err: %d", index, rc);
            return OXA_E_FAIL;
        }
    }
    return 0;
}

// Finishes a plane's encoder and writes its chunks, each behind its IMAGELEN line.
void WriteEncodedPlane(GsdStream* stream, uint32_t index) {
    ChunkChain* chain = &stream->chains[index];
    if (stream->hEncoders[index] != nullptr && g_HostServices.jbigFinish != nullptr)
        g_HostServices.jbigFinish(stream->hEncoders[index]);
    while (chain->pHead != nullptr) {
        ChunkNode* node = chain->pHead;
        PjlSetInt(&stream->output, "IMAGELEN", static_cast<int32_t>(node->uLength));
        OutputBufferFlush(&stream->output);
        OutputBufferWrite(&stream->output, node->data, node->uLength);
        chain->pHead = node->pNext;
        MemFree(node);
    }
    chain->pTail = nullptr;
}

// Plane count of a document format; a descriptor with format code 0 has none.
uint32_t DocumentPlanes(const OxaFormatDesc* format) {
    return format != nullptr && format->uFormat != 0 ? PlaneCount(format) : 0;
}

} // namespace

int32_t GsdInit(GsdStream* stream, void* hostContext) {
    std::memset(stream, 0, sizeof *stream);
    stream->pRecordBlock = static_cast<uint8_t*>(MemAlloc(GSD_RECORD_BLOCK_SIZE));
    if (stream->pRecordBlock == nullptr) {
        LogMessage(LOG_ERROR, "GsdInit", "Failed to allocate chunk memory. size: %d",
                   static_cast<int>(GSD_RECORD_BLOCK_SIZE));
        return OXA_E_NO_MEMORY;
    }
    OutputBufferInit(&stream->output, hostContext);
    return 0;
}

void GsdRelease(GsdStream* stream) {
    // Whatever an earlier document of another mode left behind goes too.
    EndDeflate(stream);
    for (uint32_t index = 0; index < OXA_MAX_PLANES; ++index) {
        FreeEncoder(stream, index);
        ChunkChainFree(&stream->chains[index]);
    }
    MemFree(stream->pRecordBlock);
    std::memset(stream, 0, sizeof *stream);
}

int32_t GsdDocStart(GsdStream* stream, uint32_t, uint32_t mode, const OxaFormatDesc* a,
                    const OxaFormatDesc* b) {
    stream->pFormatA = a;
    stream->pFormatB = b;
    stream->uMode = mode;
    EndDeflate(stream); // a previous FLATE document's state
    uint32_t chainsUsed = 0;
    switch (mode) {
    case GSD_MODE_RAW:
        break;
    case GSD_MODE_FLATE: {
        int rc = StartDeflate(stream);
        if (rc != Z_OK) {
            LogMessage(LOG_ERROR, "GsdDocStart", "Failed to initialize FLATE compression; err: %d",
                       rc);
            return OXA_E_COMPRESSION;
        }
        chainsUsed = 1;
        break;
    }
    case GSD_MODE_JBIG:
        chainsUsed = std::max(DocumentPlanes(a), DocumentPlanes(b));
        break;
    default:
        LogMessage(LOG_ERROR, "GsdDocStart", "Unsupported compression format; cmp: %u", mode);
        return OXA_E_NOT_SUPPORTED;
    }
    for (uint32_t index = 0; index < chainsUsed; ++index)
        ChunkChainFree(&stream->chains[index]);
    return 0;
}

int32_t GsdPageStart(GsdStream* stream, const GsdPageDesc* page) {
    if (page == nullptr || page->pRect == nullptr || page->pFormat == nullptr)
        return OXA_E_FAIL;
    const OxaRect& rect = *page->pRect;
    auto width = static_cast<int32_t>(int64_t{rect.right} - rect.left);
    auto height = static_cast<int32_t>(int64_t{rect.bottom} - rect.top);
    // Width and format are recorded whatever the encoders answered, so that the side's bands
    // meet a missing or unstarted encoder and report it.
    int32_t result = 0;
    if (stream->uMode == GSD_MODE_JBIG)
        result = StartEncoders(stream, page->pFormat, width, height);
    stream->iEncoderWidth = width;
    stream->pFormatCurrent = page->pFormat;
    stream->currentFormat = *page->pFormat;
    return result;
}

int32_t GsdBand(GsdStream* stream, const OxaBandDesc* band) {
    if (band == nullptr)
        return OXA_E_FAIL;
    switch (stream->uMode) {
    case GSD_MODE_RAW:
        return BandRaw(stream, band);
    case GSD_MODE_FLATE:
        return BandFlate(stream, band);
    case GSD_MODE_JBIG:
        return BandJbig(stream, band);
    default:
        return 0;
    }
}

int32_t GsdPageEnd(GsdStream* stream) {
    bool cutShort = false;
    if (stream->uMode == GSD_MODE_JBIG) {
        uint32_t planes = PlaneCount(&stream->currentFormat);
        for (uint32_t index = 0; index < planes; ++index) {
            ChunkChain* chain = &stream->chains[index];
            if (chain->pHead != nullptr)
                WriteEncodedPlane(stream, index);
            cutShort = cutShort || chain->bCutShort != 0;
            chain->bCutShort = 0;
        }
    }
    if (stream->output.iError != 0)
        return OXA_E_STREAM;
    return cutShort ? OXA_E_NO_MEMORY
                    : OXA_OK; // a plane's encoder ran out of chunks: its image is incomplete
}
