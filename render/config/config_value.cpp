/*
 * Turns integral configuration value text into a 32-bit number by splitting it into tokens,
 * converting each as a number or else looking it up by name in ConfigSymbols, and ORing the
 * results. ConfigParseSpan does the splitting, and TokenValue chooses between ConvertNumber and
 * LookUpSymbol for each token. ConfigParseValue only measures a terminated string before handing
 * it on. The symbol table ends with a null-name row that LookUpSymbol stops on, and the
 * static_assert ties its size to CONFIG_SYMBOL_COUNT plus that row.
 */
#include "config/config_value.h"

#include <cstring>
#include <iterator>
#include <string_view>

// clang-format off
constexpr ConfigSymbol ConfigSymbols[] = {
    {"OXA_FEEDEDGE_EITHER", 0},
    {"OXA_FEEDEDGE_SHORT", 1},
    {"OXA_FEEDEDGE_LONG", 2},
    {"OXA_CAPS_TRIM_BAND_TO_CONTENT", 0x1},
    {"OXA_CAPS_TRIM_BAND", 0x1},
    {"OXA_CAPS_TRIM_AREA", 0x80},
    {"OXA_CAPS_TRIM_PAGE", 0x100},
    {"OXA_CAPS_REPEAT_SHEET", 0x2},
    {"OXA_CAPS_REPEAT_DOC", 0x4},
    {"OXA_CAPS_OPT_GRAY", 0x8},
    {"OXA_CAPS_HETERO_BANDING", 0x10},
    {"OXA_CAPS_BAND_SKIP", 0x20},
    {"OXA_CAPS_OPT_BW", 0x40},
    {"OXA_CAPS_TRIM_SIDE_TO_CONTENT", 0x80},
    {"OXA_CAPS_TRIM_SIDE_TO_PRINTABLE", 0x100},
    {"OXA_CAPS_MANUAL_DUPLEX", 0x200},
    {"OXA_CAPS_TRIM_LEFT", 0x400},
    {"OXA_CAPS_TRIM_RIGHT", 0x800},
    {"OXA_CAPS_TRIM_TOP", 0x1000},
    {"OXA_CAPS_TRIM_BOTTOM", 0x2000},
    {"OXA_CAPS_TRIM_ALIGN", 0x4000},
    {"OXA_CAPS_BAND_HEIGHT", 0x8000},
    {"OXA_CAPS_TRIM_OVERRIDE", 0x10000},
    {"OXA_CAPS_ORIENTED_MEDIA", 0x20000},
    {"OXA_CAPS_SMART_COLLATE", 0x40000},
    {"OXA_MEDIA_MIRRORED", 0x1},
    {"OXA_MEDIA_ROTATE180", 0x8},
    {"OXA_TRANSPARENCY_MODE_MASK", 0},
    {"OXA_TRANSPARENCY_MODE_BLEND", 1},
    {"OXA_TRANSPARENCY_MODE_ROP", 2},
    {"OXA_OVERSTRIKE_PCT_DEFAULT", 25},
    {"OXA_OVERSTRIKE_PCT_MIN", 0},
    {"OXA_OVERSTRIKE_PCT_MAX", 2000},
    {"OXA_DUPLEX_MODE_NORMAL", 0},
    {"OXA_DUPLEX_MODE_ROTATED", 1},
    {"OXA_MANUAL_DUPLEX_REVERSE", 0x1},
    {"OXA_MANUAL_DUPLEX_REV_FRONTS", 0x4},
    {"OXA_MANUAL_DUPLEX_REV_BACKS", 0x1},
    {"OXA_MANUAL_DUPLEX_BIN", 0x2},
    {"OXA_OPTION_BRUSH_SCALE", 0x1},
    {"OXA_OPTION_IMAGE_HINTS", 0x2},
    {"OXA_OPTION_PEN_SCALE", 0x4},
    {"OXA_OPTION_THINLINE_HINTS", 0x8},
    {"OXA_OPTION_SIDE_ORDER", 0x10},
    {"OXA_OPTION_SIDE_MEDIA_OVERRIDE", 0x20},
    {"OXA_OPTION_APPDATA_HINTS", 0x40},
    {"OXA_OPTION_PRINT_TICKETS", 0x80},
    {"OXA_OPTION_TAG2", 0x100},
    {"OXA_OPTION_TAG4", 0x200},
    {"OXA_OPTION_COLLECT_INSETS", 0x400},
    {"OXA_OPTION_TAG24", 0x800},
    {"OXA_OPTION_INTERFACE_LOGGING", 0x1000},
    {"OCM_FORMAT_COLOR_NONE", 0x0},
    {"OCM_FORMAT_COLOR_BGR24", 0x1},
    {"OCM_FORMAT_COLOR_RGB24", 0x2},
    {"OCM_FORMAT_COLOR_RGB24P", 0x8},
    {"OCM_FORMAT_COLOR_RGB24_B", 0xB},
    {"OCM_FORMAT_COLOR_RGB24P_B", 0xD},
    {"OCM_FORMAT_COLOR_RGB24_24", 0x9},
    {"OCM_FORMAT_COLOR_RGB24_24_B", 0xC},
    {"OCM_FORMAT_COLOR_RGB24P_24", 0xA},
    {"OCM_FORMAT_COLOR_RGB24P_24_B", 0xE},
    {"OCM_FORMAT_COLOR_RGB32", 0x3},
    {"OCM_FORMAT_COLOR_BGR32", 0x4},
    {"OCM_FORMAT_COLOR_RGB24K1", 0x5},
    {"OCM_FORMAT_COLOR_K1RGB24", 0x6},
    {"OCM_FORMAT_COLOR_RGB48", 0x7},
    {"OCM_FORMAT_COLOR_CMY24", 0x20},
    {"OCM_FORMAT_COLOR_CMY24P_HI", 0x21},
    {"OCM_FORMAT_COLOR_CMY6", 0x22},
    {"OCM_FORMAT_COLOR_CMY3", 0x23},
    {"OCM_FORMAT_COLOR_CMY9", 0x24},
    {"OCM_FORMAT_COLOR_CMY12", 0x25},
    {"OCM_FORMAT_COLOR_CMYK32", 0x40},
    {"OCM_FORMAT_COLOR_CMYK32P_HI", 0x41},
    {"OCM_FORMAT_COLOR_CMYK16", 0x42},
    {"OCM_FORMAT_COLOR_CMYK12", 0x43},
    {"OCM_FORMAT_COLOR_CMYK8", 0x44},
    {"OCM_FORMAT_COLOR_C4M4Y2K2", 0x45},
    {"OCM_FORMAT_COLOR_C2M2Y2K1", 0x46},
    {"OCM_FORMAT_COLOR_C2M2Y1K1", 0x47},
    {"OCM_FORMAT_COLOR_CcMmYK6", 0x48},
    {"OCM_FORMAT_COLOR_KCMYcm6", 0x49},
    {"OCM_FORMAT_COLOR_KCMY4", 0x4A},
    {"OCM_FORMAT_COLOR_KB2", 0x202},
    {"OCM_FORMAT_COLOR_KG2", 0x201},
    {"OCM_FORMAT_COLOR_KR2", 0x200},
    {"OCM_FORMAT_COLOR_CMYK4", 0x4B},
    {"OCM_FORMAT_COLOR_KCMY32P_HI", 0x4C},
    {"OCM_FORMAT_COLOR_KCMYCM48P_HI", 0x4D},
    {"OCM_FORMAT_COLOR_CMYK64", 0x4E},
    {"OCM_FORMAT_COLOR_CIELAB24", 0x100},
    {"OCM_FORMAT_GRAY_NONE", 0x0},
    {"OCM_FORMAT_GRAY8_HI", 0x1000},
    {"OCM_FORMAT_GRAY8_LO", 0x2000},
    {"OCM_FORMAT_GRAY8_8_HI", 0x9000},
    {"OCM_FORMAT_GRAY8_HI_B", 0xA000},
    {"OCM_FORMAT_GRAY8_8_HI_B", 0xB000},
    {"OCM_FORMAT_GRAY4", 0x3000},
    {"OCM_FORMAT_GRAY3", 0x4000},
    {"OCM_FORMAT_GRAY2", 0x5000},
    {"OCM_FORMAT_GRAY1", 0x6000},
    {"OCM_FORMAT_GRAY16_HI", 0x7000},
    {"OCM_FORMAT_GRAY16_LO", 0x8000},
    {"OCM_FORMAT_BLACK1", 0x80000},
    {"OCM_FORMAT_TAG_NONE", 0x0},
    {"OCM_FORMAT_TAG24", 0x100000},
    {"OCM_FORMAT_TAG4", 0x200000},
    {"OCM_FORMAT_TAG2", 0x300000},
    {"OCM_FORMAT_FLAG_DIFF", 0x10000000},
    {"OCM_INTENT_PERCEPTUAL", 2},
    {"OCM_INTENT_SATURATION", 1},
    {"OCM_INTENT_FORCE_OFF", 0},
    {"OCM_INTENT_COLORIMETRIC", 3},
    {"TRUE", 1},
    {"FALSE", 0},
    {nullptr, 0},
};
// clang-format on
static_assert(std::size(ConfigSymbols) == CONFIG_SYMBOL_COUNT + 1);

namespace {

// Only '|' and the space split tokens; a tab stays inside its token, where ConvertNumber skips it
// as leading space but it keeps the token from matching a symbol name.
bool IsSeparator(char c) {
    return c == '|' || c == ' ';
}

// The characters the C library's number conversion skips before a number.
bool IsLeadingSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// 36 is above every base used here (at most 16), so any character that is not a letter or digit
// ends the digit loop; letters above the base do too, e.g. 'g' gives 16 and stops a hex number.
int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 36;
}

// An unsigned 32-bit conversion with automatic base, as the C library's strtoul does where
// its long is 32 bits: a value that does not fit gives 0xFFFFFFFF, a minus sign negates.
uint32_t ConvertNumber(std::string_view token) {
    size_t i = 0;
    while (i < token.size() && IsLeadingSpace(token[i]))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    int base = 10;
    // A leading zero picks octal, or hex when x or X follows and a hex digit comes after it; "0x"
    // alone or "0xg" stays octal, reads the zero and stops at 'x', giving 0.
    if (i < token.size() && token[i] == '0') {
        bool hexPrefix = i + 2 < token.size() && (token[i + 1] == 'x' || token[i + 1] == 'X') &&
                         DigitValue(token[i + 2]) < 16;
        base = hexPrefix ? 16 : 8;
        i += hexPrefix ? 2 : 0;
    }
    uint64_t value = 0;
    bool overflow = false;
    // The running value is clamped at 0xFFFFFFFF once it passes 32 bits, so it never grows toward
    // the 64-bit limit however many digits follow; e.g. "0x100000000" gives 0xFFFFFFFF.
    for (; i < token.size() && DigitValue(token[i]) < base; ++i) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(token[i]));
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    // Overflow takes precedence over the sign, so "-0x100000000" also gives 0xFFFFFFFF, while "-1"
    // gives 0u - 1 = 0xFFFFFFFF by negation and "-2" gives 0xFFFFFFFE.
    if (overflow)
        return 0xFFFFFFFFu;
    uint32_t result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}

// A linear scan up to the null-name row with an exact, case-sensitive comparison of length and
// bytes; the first matching row wins, and an unknown name gives 0, which adds nothing to the OR.
uint32_t LookUpSymbol(std::string_view token) {
    for (const ConfigSymbol* symbol = ConfigSymbols; symbol->name != nullptr; ++symbol)
        if (token == symbol->name)
            return static_cast<uint32_t>(symbol->value);
    return 0;
}

uint32_t TokenValue(std::string_view token) {
    // A symbol is tried only when the numeric reading is 0, which holds for every name in the
    // table since none starts with a decimal digit; e.g. "TRUE" converts to 0 and then looks up as
    // 1, while "0" matches no name and stays 0.
    uint32_t number = ConvertNumber(token);
    return number != 0 ? number : LookUpSymbol(token);
}

} // namespace

uint32_t ConfigParseSpan(const char* text, size_t length) {
    uint32_t result = 0;
    size_t i = 0;
    // Each pass skips a run of separators and then takes the run up to the next one; a trailing
    // run leaves an empty token, which the length check drops. E.g. "OXA_CAPS_TRIM_BAND | 0x20"
    // yields tokens worth 0x1 and 0x20, so 0x21.
    while (i < length) {
        while (i < length && IsSeparator(text[i]))
            ++i;
        size_t start = i;
        while (i < length && !IsSeparator(text[i]))
            ++i;
        if (i > start)
            result |= TokenValue(std::string_view(text + start, i - start));
    }
    return result;
}

uint32_t ConfigParseValue(const char* text) {
    // A null text gives 0 without calling strlen.
    return text != nullptr ? ConfigParseSpan(text, std::strlen(text)) : 0;
}
