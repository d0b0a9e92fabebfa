// The reference host's JBIG encoder services, on jbig-kit's T.85 line encoder. An encoder is
// created for a maximum line length and codes one bi-level page at a time: start page, encode
// lines band by band, finish. Its output room comes only from the plug-in's callback: bytes go
// into the plug-in's current chunk, a new chunk is asked for when that one is full, and the
// final count is reported once when the page is finished.
//
// Rows are handed to jbig-kit where the plug-in keeps them; only the last two rows of every
// band are copied, because jbig-kit reads the two rows above each row and the next band may
// reuse the memory. Rows must have their pad bits (beyond the page width) cleared.
#pragma once

#include "host/host_services.h"

#include <cstdint>

struct jbg85_enc_state;

// A new encoder for lines of up to `bitsPerLine` pixels, or null (zero length, no callback,
// memory exhausted). `zero` is unused. `output` is called with `context` for output room.
void* HostJbigCreate(uint32_t bitsPerLine, uint32_t zero, OxaChunkOutputFn output, void* context);
// Frees an encoder; a page in progress is dropped. Null is ignored.
void HostJbigFree(void* encoder);
// Starts a page of widthHeight[0] pixels by `height` rows: 0, or -1 when the width is 0 or
// beyond the encoder's line length, or the height is 0.
int32_t HostJbigStartPage(void* encoder, const uint32_t* widthHeight, uint32_t height);
// Codes `lineCount` rows, `stride` bytes apart from `firstLine`; a null `firstLine` codes
// white rows. 0; -1 without a started page or for rows beyond the page height (nothing is
// coded then); -3 once the callback had no more room (the rest of the page is dropped).
int32_t HostJbigEncodeLines(void* encoder, const uint8_t* firstLine, uint32_t lineCount,
                            int32_t stride);
// Codes white rows up to the page height, then reports the last chunk's count through the
// callback. Afterwards the page is closed; nothing happens without a started page.
void HostJbigFinish(void* encoder);

// Sets the options every page of these services is coded with on a freshly initialised
// jbig-kit encoder; a benchmark gives the bare encoder the same ones.
void HostJbigConfigure(jbg85_enc_state* encoder);

// Puts the five JBIG entries above into a service table.
void HostJbigFillServices(OxaHostServices* services);
