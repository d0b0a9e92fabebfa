#include "core/translit.h"

#include <array>

// One Latin letter per Cyrillic letter: the letter a reader would start the usual spelling
// with (Zh -> Z, Kh -> H, Ts -> C, Ch -> C, Sh -> S, Shch -> S), the vowel of the iotated
// vowels (Yu -> U, Ya -> A), and J for the short i and for both signs, which soften or separate
// like a j. Yo is written as E, as it mostly is in print; the numero sign becomes N.
const TranslitPair kUserNameTranslit[TRANSLIT_PAIR_COUNT] = {
    {0xC0, 'A'}, {0xC1, 'B'}, {0xC2, 'V'}, {0xC3, 'G'}, {0xC4, 'D'}, {0xC5, 'E'}, {0xC6, 'Z'},
    {0xC7, 'Z'}, {0xC8, 'I'}, {0xC9, 'J'}, {0xCA, 'K'}, {0xCB, 'L'}, {0xCC, 'M'}, {0xCD, 'N'},
    {0xCE, 'O'}, {0xCF, 'P'}, {0xD0, 'R'}, {0xD1, 'S'}, {0xD2, 'T'}, {0xD3, 'U'}, {0xD4, 'F'},
    {0xD5, 'H'}, {0xD6, 'C'}, {0xD7, 'C'}, {0xD8, 'S'}, {0xD9, 'S'}, {0xDA, 'J'}, {0xDB, 'Y'},
    {0xDC, 'J'}, {0xDD, 'E'}, {0xDE, 'U'}, {0xDF, 'A'}, {0xE0, 'a'}, {0xE1, 'b'}, {0xE2, 'v'},
    {0xE3, 'g'}, {0xE4, 'd'}, {0xE5, 'e'}, {0xE6, 'z'}, {0xE7, 'z'}, {0xE8, 'i'}, {0xE9, 'j'},
    {0xEA, 'k'}, {0xEB, 'l'}, {0xEC, 'm'}, {0xED, 'n'}, {0xEE, 'o'}, {0xEF, 'p'}, {0xF0, 'r'},
    {0xF1, 's'}, {0xF2, 't'}, {0xF3, 'u'}, {0xF4, 'f'}, {0xF5, 'h'}, {0xF6, 'c'}, {0xF7, 'c'},
    {0xF8, 's'}, {0xF9, 's'}, {0xFA, 'j'}, {0xFB, 'y'}, {0xFC, 'j'}, {0xFD, 'e'}, {0xFE, 'u'},
    {0xFF, 'a'}, {0xA8, 'E'}, {0xB8, 'e'}, {0xB9, 'N'},
};

namespace {

// Byte -> replacement, built so that the first pair of a source byte wins.
std::array<uint8_t, 256> BuildLookup() {
    std::array<uint8_t, 256> lookup{};
    for (size_t b = 0; b < lookup.size(); ++b)
        lookup[b] = static_cast<uint8_t>(b);
    for (size_t i = TRANSLIT_PAIR_COUNT; i-- > 0;)
        lookup[kUserNameTranslit[i].from] = kUserNameTranslit[i].to;
    return lookup;
}

} // namespace

void UserNameTransliterate(char* name) {
    static const std::array<uint8_t, 256> lookup = BuildLookup();
    for (char* p = name; *p != '\0'; ++p)
        *p = static_cast<char>(lookup[static_cast<uint8_t>(*p)]);
}
