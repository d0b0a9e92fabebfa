/*
 * Walks INI text with a cursor made of a position and a remaining count, so the text needs no
 * terminator and every read is bounded by the count. Lookups chain together: IniFindSection leaves
 * the cursor on a header name, and IniSkipLine moves it to the next line. IniFindKey then steps
 * through IniNextKey to a key, and IniValueSpan moves the cursor onto its value.
 */
#include "config/ini_scan.h"

#include <cstring>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}
bool IsWhitespace(char c) {
    return IsBlank(c) || IsLineEnd(c);
}

// The end is reached when the count runs out, not at a NUL byte.
bool AtEnd(const IniCursor* c) {
    return c->left == 0;
}

void Advance(IniCursor* c, size_t count) {
    c->pos += count;
    c->left -= count;
}

void SkipWhitespace(IniCursor* c) {
    while (!AtEnd(c) && IsWhitespace(*c->pos))
        Advance(c, 1);
}

// Length of the line from the cursor, up to its CR or LF or the end of the text.
size_t LineLength(const IniCursor* c) {
    size_t n = 0;
    while (n < c->left && !IsLineEnd(c->pos[n]))
        ++n;
    return n;
}

// Offset of `wanted` in the rest of the cursor's line, or the line's length when absent.
size_t FindOnLine(const IniCursor* c, char wanted) {
    size_t length = LineLength(c);
    // The search is limited to the current line, so a character on a later line is never found.
    const void* hit = std::memchr(c->pos, wanted, length);
    return hit != nullptr ? static_cast<size_t>(static_cast<const char*>(hit) - c->pos) : length;
}

size_t TrimBlanksBack(const char* start, size_t length) {
    while (length > 0 && IsBlank(start[length - 1]))
        --length;
    return length;
}

// Skips whitespace and whole comment lines; false at the end of the text.
bool SkipToContent(IniCursor* c) {
    SkipWhitespace(c);
    // A ';' counts as a comment only as the first non-blank character of a line; elsewhere it is
    // part of the text.
    while (!AtEnd(c) && *c->pos == ';')
        IniSkipLine(c);
    return !AtEnd(c);
}

bool SameName(const char* a, size_t aLength, const char* b, size_t bLength) {
    return aLength == bLength && std::memcmp(a, b, aLength) == 0;
}

// With the cursor on '[': the header's name, trimmed, when the line is a header.
bool HeaderName(const IniCursor* c, const char** name, size_t* nameLength) {
    // E.g. "[ Main ]" gives the name "Main" with length 4; a line without ']' is no header, and "[
    // ]" gives length 0 and is refused.
    IniCursor inside = {c->pos + 1, c->left - 1};
    while (!AtEnd(&inside) && IsBlank(*inside.pos))
        Advance(&inside, 1);
    size_t close = FindOnLine(&inside, ']');
    if (close == LineLength(&inside))
        return false;
    *name = inside.pos;
    *nameLength = TrimBlanksBack(inside.pos, close);
    return *nameLength > 0;
}

} // namespace

void IniSkipLine(IniCursor* cursor) {
    Advance(cursor, LineLength(cursor));
    SkipWhitespace(cursor);
}

bool IniFindSection(IniCursor* cursor, const char* name, size_t nameLength) {
    if (nameLength == 0)
        return false;
    while (SkipToContent(cursor)) {
        const char* header = nullptr;
        size_t headerLength = 0;
        if (*cursor->pos == '[' && HeaderName(cursor, &header, &headerLength) &&
            SameName(header, headerLength, name, nameLength)) {
            // The cursor moves past '[' and the blanks to the name's first character.
            Advance(cursor, static_cast<size_t>(header - cursor->pos));
            return true;
        }
        IniSkipLine(cursor);
    }
    return false;
}

bool IniNextKey(IniCursor* cursor, size_t* keyLength) {
    while (SkipToContent(cursor)) {
        if (*cursor->pos == '[')
            return false;
        size_t equals = FindOnLine(cursor, '=');
        // A line whose first character is '=' has no key and, like a line with no '=', is skipped;
        // the first '=' splits the line, so values may hold more. E.g. "  Mode = 3" leaves the
        // cursor on 'M' with keyLength 4.
        if (equals > 0 && equals < LineLength(cursor)) {
            *keyLength = TrimBlanksBack(cursor->pos, equals);
            return true;
        }
        IniSkipLine(cursor);
    }
    return false;
}

bool IniFindKey(IniCursor* cursor, const char* key, size_t keyLength) {
    if (keyLength == 0)
        return false;
    size_t length = 0;
    while (IniNextKey(cursor, &length)) {
        // Only the first line carrying the key counts; later lines with the same key are never
        // reached.
        if (SameName(cursor->pos, length, key, keyLength))
            return true;
        IniSkipLine(cursor);
    }
    return false;
}

bool IniValueSpan(IniCursor* cursor, size_t* valueLength) {
    size_t equals = FindOnLine(cursor, '=');
    if (equals == LineLength(cursor))
        return false;
    IniCursor value = *cursor;
    Advance(&value, equals + 1);
    while (!AtEnd(&value) && IsBlank(*value.pos))
        Advance(&value, 1);
    size_t length = LineLength(&value);
    // A '=' that ends its line, or is followed only by blanks, gives an empty value, which counts
    // as missing.
    if (length == 0)
        return false;
    *valueLength = TrimBlanksBack(value.pos, length);
    *cursor = value;
    return true;
}
