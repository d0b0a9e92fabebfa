// The names the side lifecycle writes into PJL: the paper name of a side from its size in
// pixels, the media type names and the tray names.
#pragma once

#include <cstdint>

// The paper name of a portrait side of width x length pixels at the sheet's vertical
// resolution, or "CUSTOM" when no paper of the table has exactly that size. The table holds
// 600-dpi sizes; at 300 dpi each is halved, rounding up.
const char* PaperName(int32_t width, int32_t length, int32_t dpiY);

// "PLAIN" ... "RECYCLES" for media type 1 to 12, else null.
const char* MediaTypeName(int32_t index);

// "TRAY1" ... "TRAY5", "MANUALFEED" for bin 1 to 6, else null.
const char* TrayName(int32_t bin);

// The tray name of a sheet's media source code, which may also be 256 for "AUTO"; else null.
const char* MediaSourceName(int32_t code);
