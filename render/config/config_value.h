// Integral configuration values: the symbolic constants (ConfigSymbols) and the parser that
// turns a value text such as "OXA_CAPS_TRIM_BAND | 0x20" into a 32-bit number. The same
// syntax serves the INI file and the host's private job data, for every integral field.
#pragma once

#include <cstddef>
#include <cstdint>

struct ConfigSymbol {
    const char* name; // null ends the table
    uint64_t value;   // only the low 32 bits are used
};

inline constexpr size_t CONFIG_SYMBOL_COUNT = 116;
extern const ConfigSymbol ConfigSymbols[CONFIG_SYMBOL_COUNT + 1];

// Parses a NUL-terminated value text; null or empty yields 0. Tokens are separated by runs of
// '|' and ' '; each is a number (0x hex, leading 0 octal, else decimal, an optional sign, cut
// at the first foreign character) or, when that gives 0, a symbol name matched exactly. The
// result ORs the tokens; unknown tokens contribute nothing.
uint32_t ConfigParseValue(const char* text);
// The same on exactly `length` bytes at `text`, which need not be terminated.
uint32_t ConfigParseSpan(const char* text, size_t length);
