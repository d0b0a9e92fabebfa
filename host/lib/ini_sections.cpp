/*
 * Splits the text at each CR or LF and collects, in order and with repeats, the name of each line
 * that holds a bracketed, non-empty name after its leading blanks.
 */
#include "ini_sections.h"

#include <algorithm>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> IniSectionNames(const std::string& text) {
    std::vector<std::string> names;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        size_t at = start;
        while (at < end && IsBlank(text[at]))
            ++at;
        if (at < end && text[at] == '[') {
            size_t name = at + 1;
            while (name < end && IsBlank(text[name]))
                ++name;
            // The search may run past this line, but a ']' found only on a later line, or none at
            // all (npos), fails close < end, so the line yields nothing; " [ a b ]" yields "a b".
            size_t close = text.find(']', name);
            if (close < end) {
                size_t nameEnd = close;
                while (nameEnd > name && IsBlank(text[nameEnd - 1]))
                    --nameEnd;
                if (nameEnd > name)
                    names.push_back(text.substr(name, nameEnd - name));
            }
        }
        start = end + 1;
    }
    return names;
}
