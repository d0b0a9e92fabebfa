/*
 * Turns a side's size, a media type index and a tray code into their text names. Paper names come
 * from an exact lookup in a table of 600-dpi sizes, which is halved for 300-dpi sheets. The other
 * names come from 1-based indexing into fixed tables.
 */
#include "core/media_names.h"

#include <cstddef>

namespace {

struct PaperSize {
    int32_t width;
    int32_t length;
    const char* name;
};

// Portrait sizes in pixels at 600 dpi, tested in this order; the first exact match wins.
constexpr PaperSize kPaperSizes[] = {
    {5100, 6600, "LETTER"}, {5100, 8400, "LEGAL"},     {6600, 10200, "LEDGER"},
    {7016, 9922, "A3"},     {4961, 7016, "A4"},        {3497, 4961, "A5"},
    {2481, 3497, "A6"},     {6071, 8599, "JISB4"},     {4300, 6071, "JISB5"},
    {3024, 4300, "JISB6"},  {4350, 6300, "EXECUTIVE"}, {2475, 5700, "COM10"},
    {2599, 5197, "DL"},     {2693, 3827, "MLTC6"},     {4949, 7800, "FLS"},
    {5100, 7800, "FLS"},    {5197, 7796, "FLS"},       {4874, 7949, "FLS"},
    {4800, 7800, "FLS"},    {5100, 8100, "FLS"},       {3300, 5100, "INVOICE"},
    {6378, 9213, "MLTM8K"}, {4607, 6378, "MLTM16K"},   {2175, 3898, "MLT114X224"},
};

constexpr const char* kMediaTypes[] = {
    "PLAIN",   "RECYCLE",  "ONESIDE", "SPECIAL",  "TRANSPARENCY", "CARDONE",
    "CARDTWO", "ENVELOPE", "PLAINS",  "CARDONES", "CARDTWOS",     "RECYCLES",
};

constexpr const char* kTrays[] = {"TRAY1", "TRAY2", "TRAY3", "TRAY4", "TRAY5", "MANUALFEED"};

constexpr int32_t kAutoSource = 256;

// Entry index - 1 of a table numbered from 1, or null outside it.
template <size_t N> const char* NameFromOne(const char* const (&names)[N], int32_t index) {
    if (index < 1 || static_cast<size_t>(index) > N)
        return nullptr;
    return names[index - 1];
}

} // namespace

const char* PaperName(int32_t width, int32_t length, int32_t dpiY) {
    // Only 300 dpi is scaled, and halving rounds up: LETTER's 5100 x 6600 becomes 2550 x 3300, and
    // A4's 4961 x 7016 becomes 2481 x 3508. Any other dpi compares the 600-dpi sizes as they
    // stand.
    auto scaled = [dpiY](int32_t size) { return dpiY == 300 ? (size + 1) / 2 : size; };
    for (const PaperSize& paper : kPaperSizes)
        if (width == scaled(paper.width) && length == scaled(paper.length))
            return paper.name;
    return "CUSTOM";
}

const char* MediaTypeName(int32_t index) {
    return NameFromOne(kMediaTypes, index);
}

const char* TrayName(int32_t bin) {
    return NameFromOne(kTrays, bin);
}

const char* MediaSourceName(int32_t code) {
    // 256 is tested before the tray table, so it names AUTO though it lies outside 1 to 6; any
    // other code outside 1 to 6 gives null.
    return code == kAutoSource ? "AUTO" : TrayName(code);
}
