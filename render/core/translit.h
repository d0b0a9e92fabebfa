// Transliteration of a user name typed in Windows-1251 Cyrillic into Latin letters, one byte
// for one byte, so that a printer panel that shows only ASCII can still show whose job it is.
#pragma once

#include <cstddef>
#include <cstdint>

struct TranslitPair {
    uint8_t from;
    uint8_t to;
};

inline constexpr size_t TRANSLIT_PAIR_COUNT = 67;

// The Russian alphabet in both cases, then the numero sign.
extern const TranslitPair kUserNameTranslit[TRANSLIT_PAIR_COUNT];

// Replaces, in the NUL-terminated text, every byte that is the source of a pair by the
// replacement of the first such pair; other bytes stay. The length does not change.
void UserNameTransliterate(char* name);
