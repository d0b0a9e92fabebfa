// The sheet and side entries: a sheet's resolution, paper and media with its media PJL; a
// side's PJL lines, printer page and TIFF file, and its closing lines; the counters that
// number sheets and sides.
#include "core/entries.h"
#include "core/media_names.h"
#include "core/state.h"
#include "core/status.h"
#include "stream/pjl.h"
#include "support/log.h"

#include <cstring>

namespace {

constexpr int32_t kPaperCustomFirst = 448; // host paper codes of user-defined sizes
constexpr int32_t kPaperCustomLast = 479;
constexpr int32_t kScaleIgnoredBit = 0x2;

// The printer document carries one band format; the second one it accepts stays empty.
constexpr OxaFormatDesc kNoFormat = {};

// Converts thousandths of an inch to pixels, truncating toward zero; the product is formed in 64
// bits. For example, 8500 thousandths at 600 dpi gives 5,100,000 / 1000 = 5100 pixels.
int32_t Pixels(int32_t thousandths, int32_t dpi) {
    return static_cast<int32_t>(static_cast<int64_t>(thousandths) * dpi / 1000);
}

// end - start, wrapping like the host's 32-bit arithmetic for a rectangle that is not one.
int32_t Span(int32_t start, int32_t end) {
    // For example, left 100 and right 50 give 50 - 100, which wraps to -50 instead of failing.
    return static_cast<int32_t>(static_cast<uint32_t>(end) - static_cast<uint32_t>(start));
}

// Clears all 38 bytes and then copies at most 37 characters, so the result is always
// NUL-terminated. A null name leaves it empty, and a longer name is cut.
void CopyMediaName(char (&target)[38], const char* name) {
    std::memset(target, 0, sizeof target);
    for (size_t i = 0; name != nullptr && i < sizeof target - 1 && name[i] != '\0'; ++i)
        target[i] = name[i];
}

void WriteMediaLines(const OxaState* state, OutputBuffer* out) {
    const OxaConfig& config = state->config;
    // Only on document side 1, with a front cover configured, does the cover's media go out as
    // both COVERMEDIATYPE and MEDIATYPE, plus COVERTRAY. Otherwise only the configured media type
    // is written. A lookup that answers null skips its line.
    if (config.sFrontCover != 0 && state->iSide == 1) {
        if (const char* media = MediaTypeName(config.sFrontMediaIndex)) {
            PjlSetText(out, "COVERMEDIATYPE", media);
            PjlSetText(out, "MEDIATYPE", media);
        }
        if (const char* tray = TrayName(config.sFrontBin))
            PjlSetText(out, "COVERTRAY", tray);
    } else if (const char* media = MediaTypeName(config.sMediaTypeIndex)) {
        PjlSetText(out, "MEDIATYPE", media);
    }
    // MEDIASOURCE follows in both cases and comes from the sheet's source, not from the
    // configuration.
    if (const char* source = MediaSourceName(state->sMediaSource))
        PjlSetText(out, "MEDIASOURCE", source);
}

void WriteDuplex(OutputBuffer* out, int32_t duplex) {
    // Duplex 2 binds on the long edge and 3 on the short edge. Any other value writes DUPLEX OFF
    // and no BINDING line.
    const char* binding = duplex == 2 ? "LONGEDGE" : duplex == 3 ? "SHORTEDGE" : nullptr;
    PjlSetText(out, "DUPLEX", binding != nullptr ? "ON" : "OFF");
    if (binding != nullptr)
        PjlSetText(out, "BINDING", binding);
}

// A user-defined paper printed unscaled is custom whatever its size.
const char* SidePaperName(const OxaState* state, int32_t width, int32_t length) {
    const OxaConfig& config = state->config;
    // Codes 448 through 479, both ends included. A scale of 0 or 2 counts as unscaled; 1 or 3 does
    // not.
    bool userDefined = config.dmPaper >= kPaperCustomFirst && config.dmPaper <= kPaperCustomLast;
    if (userDefined && (config.sScale & ~kScaleIgnoredBit) == 0)
        return "CUSTOM";
    return PaperName(width, length, state->iDpiY);
}

void WriteSideLines(const OxaState* state, OutputBuffer* out, int32_t width, int32_t length) {
    const OxaConfig& config = state->config;
    // Opens the side's PJL block, which OxaSideEnd closes with PAGESTATUS END.
    PjlSetText(out, "PAGESTATUS", "START");
    PjlSetText(out, "ORIENTATION", config.sOrientation == 1 ? "PORTRAIT" : "LANDSCAPE");
    // With collation the quantity is fixed at 1; otherwise COPIES carries the configured count.
    if (config.dmCollate == 1)
        PjlSetInt(out, "QTY", 1);
    else
        PjlSetInt(out, "COPIES", config.dmCopies);
    WriteDuplex(out, config.sDuplex);
    PjlSetInt(out, "RESOLUTION", state->iDpiX);
    PjlSetInt(out, "PAPERWIDTH", width);
    PjlSetInt(out, "PAPERLENGTH", length);
    PjlSetText(out, "PAPER", SidePaperName(state, width, length));
}

// The side's TIFF file is named by the sheet and the side within the sheet, both from 0.
int32_t OpenSideTiff(OxaState* state) {
    const int32_t origin[2] = {0, 0};
    const int32_t dpi[2] = {state->iDpiX, state->iDpiY};
    const uint32_t size[2] = {static_cast<uint32_t>(state->iPaperWidthPx),
                              static_cast<uint32_t>(state->iPaperLengthPx)};
    // The TIFF size is the sheet's paper size in pixels from OxaSheetBegin, not the side
    // rectangle.
    state->pTiffFile = TiffCreate(&state->tiff, origin, dpi, size, &state->format, nullptr, 0,
                                  state->uSheetsDone, state->uSheetSidesDone);
    if (state->pTiffFile != nullptr)
        return 0;
    LogMessage(LOG_ERROR, "OxaSideBeginEx", "Failed to open TIFF image; sht: %u, side: %u",
               state->uSheetsDone, state->uSidesDone);
    return OXA_E_FAIL;
}

} // namespace

// Must run before the sheet's sides. It sets the DPI, pixel paper size and media that
// OxaSideBeginEx and OpenSideTiff read, and it resets the per-sheet side count. A null sheet
// returns OXA_E_INPUT and leaves the state untouched.
int32_t OxaSheetBegin(OxaState* state, const OxaSheetInfo* sheet) {
    if (sheet == nullptr)
        return OXA_E_INPUT;
    state->iDpiX = sheet->iDpiX;
    state->iDpiY = sheet->iDpiY;
    state->uSheetSidesDone = 0;
    state->iPaperWidthPx = Pixels(sheet->iPaperWidth, sheet->iDpiX);
    state->iPaperLengthPx = Pixels(sheet->iPaperLength, sheet->iDpiY);
    state->sMediaSource = sheet->sMediaSource;
    CopyMediaName(state->cMediaName, sheet->pMediaName);
    state->iPaperWidth = sheet->iPaperWidth;
    state->iPaperLength = sheet->iPaperLength;

    int32_t result = 0;
    // Only the first sheet starts the printer document, because OxaSheetEnd raises uSheetsDone.
    // The media lines are still written if that start fails, and its status is returned.
    if (state->uSheetsDone == 0)
        result = GsdDocStart(&state->stream, sheet->uDocStartArg, GSD_MODE_JBIG, &state->format,
                             &kNoFormat);
    WriteMediaLines(state, &state->stream.output);
    return result;
}

int32_t OxaSideBeginEx(OxaState* state, const OxaSideInfo* side) {
    if (side == nullptr)
        return OXA_E_INPUT;
    const OxaRect& rect = side->rect;
    // The side's PJL lines are written before the printer page starts.
    WriteSideLines(state, &state->stream.output, Span(rect.left, rect.right),
                   Span(rect.top, rect.bottom));
    state->uNewSide = 1;

    GsdPageDesc page = {state->iDpiX,       state->iDpiY,        &rect,
                        state->iPaperWidth, state->iPaperLength, state->sMediaSource,
                        state->cMediaName,  &state->format};
    int32_t result = GsdPageStart(&state->stream, &page);
    // Stored even when the page start fails.
    state->sideRect = rect;
    if (result != 0)
        return result;
    // A TIFF is opened only when saving is configured and the page started.
    return state->config.bSaveTiffs != 0 ? OpenSideTiff(state) : 0;
}

int32_t OxaSideEnd(OxaState* state) {
    // The closing PJL lines are written, the counters advance and the dot count is cleared,
    // whatever GsdPageEnd answers. Its status is returned at the end.
    int32_t result = GsdPageEnd(&state->stream);
    OutputBuffer* out = &state->stream.output;
    PjlSetInt(out, "DATATYPE", static_cast<int32_t>(state->uDataType));
    PjlSetInt(out, "DOTCOUNT", static_cast<int32_t>(state->uDotCount));
    PjlSetText(out, "PAGESTATUS", "END");
    PjlFlush(out);
    ++state->uSidesDone;
    ++state->uSheetSidesDone;
    // Clearing the pointer keeps a later side that saves no TIFF from finishing this file again.
    if (state->pTiffFile != nullptr) {
        TiffFinish(state->pTiffFile);
        state->pTiffFile = nullptr;
    }
    ++state->iSide;
    // DOTCOUNT restarts at 0 for the next side; uDataType is not reset.
    state->uDotCount = 0;
    return result;
}

int32_t OxaSheetEnd(OxaState* state) {
    // This count names the TIFF files and tells OxaSheetBegin that the document has already
    // started. Always succeeds.
    ++state->uSheetsDone;
    return 0;
}
