// GsdStream: the printer data stream of a render state. GsdDocStart chooses the mode (1 raw,
// 2 FLATE, 4 JBIG); GsdPageStart sets up the host's JBIG encoders for a side; GsdBand encodes
// a band's planes; GsdPageEnd writes the side's encoded chunks, each behind an IMAGELEN line.
// In raw and FLATE modes every band is written at once as big-endian GsdRecords (band start,
// one plane data record per plane, band end); in JBIG mode the host's encoders fill one
// ChunkChain per plane until the side ends. The stream owns its record block, chunks, deflate
// state and encoders; it only points at the format descriptors it is given.
#pragma once

#include "core/oxa_interface.h"
#include "stream/output_buffer.h"

#include <cstdint>

struct z_stream_s;

inline constexpr uint32_t GSD_MODE_RAW = 1;
inline constexpr uint32_t GSD_MODE_FLATE = 2;
inline constexpr uint32_t GSD_MODE_JBIG = 4;
inline constexpr uint32_t GSD_RECORD_BLOCK_SIZE = 1024;

struct GsdStream {
    OutputBuffer output;  // also the PJL writer
    z_stream_s* pDeflate; // FLATE compressor, null outside mode 2
    void* hEncoders[OXA_MAX_PLANES];
    ChunkChain chains[OXA_MAX_PLANES];
    int32_t iEncoderWidth; // previous page's width: a wider page renews the encoders
    uint8_t* pRecordBlock; // GSD_RECORD_BLOCK_SIZE bytes
    const OxaFormatDesc* pFormatA;
    const OxaFormatDesc* pFormatB;
    const OxaFormatDesc* pFormatCurrent;
    uint32_t uMode;              // 0 before the first document start
    OxaFormatDesc currentFormat; // copy of the current page's format, read by GsdBand
};

// The page description that the side lifecycle hands to GsdPageStart.
struct GsdPageDesc {
    int32_t iDpiX;
    int32_t iDpiY;
    const OxaRect* pRect;
    int32_t iPaperWidth; // thousandths of an inch
    int32_t iPaperLength;
    int32_t iMediaSource;
    const char* pMediaName;
    const OxaFormatDesc* pFormat;
};

// Clears the stream and allocates its record block: 0, or -3.
int32_t GsdInit(GsdStream* stream, void* hostContext);
// Frees what the stream holds and clears it.
void GsdRelease(GsdStream* stream);
// 0, -10 (unsupported mode) or -103 (FLATE set-up failed).
int32_t GsdDocStart(GsdStream* stream, uint32_t ignored, uint32_t mode, const OxaFormatDesc* a,
                    const OxaFormatDesc* b);
// 0, -3 (an encoder could not be created) or -1 (an encoder refused the page).
int32_t GsdPageStart(GsdStream* stream, const GsdPageDesc* page);
// 0, a negative code, or the host's write error.
int32_t GsdBand(GsdStream* stream, const OxaBandDesc* band);
// 0, -6 when the output stream has failed, or -3 when an encoder ran out of chunks during the
// page (what it had coded is still written).
int32_t GsdPageEnd(GsdStream* stream);
