// The INI scanner: a cursor over file text that finds section headers, key lines and value
// spans. It compares and copies bytes only (case matters, no character set conversion) and
// never reads past the cursor's count. On success a cursor is moved to what was found; on
// failure it is left somewhere after its start.
#pragma once

#include <cstddef>

struct IniCursor {
    const char* pos;
    size_t left; // bytes at pos and after
};

// From the cursor, finds the first header "[name]" (blanks around the name ignored); the
// cursor then points at the name's first character. An empty name finds nothing.
bool IniFindSection(IniCursor* cursor, const char* name, size_t nameLength);
// Finds the next "key=..." line of the current section, skipping comment lines; stops at the
// next header. The cursor then points at the key, `keyLength` excludes blanks before '='.
bool IniNextKey(IniCursor* cursor, size_t* keyLength);
// Finds the first line of the current section whose key is exactly `key`.
bool IniFindKey(IniCursor* cursor, const char* key, size_t keyLength);
// From a cursor on a key, finds its value: the cursor then points at the value's first
// character and `valueLength` excludes trailing blanks. An empty value counts as missing.
bool IniValueSpan(IniCursor* cursor, size_t* valueLength);
// Moves the cursor past the rest of its line and the whitespace after it.
void IniSkipLine(IniCursor* cursor);
