// The host reads an INI file's section names as the plug-in does, so that `oxa print` can
// refuse a section the plug-in would not find.
#include "ini_sections.h"

#include <gtest/gtest.h>

namespace {

struct SectionCase {
    const char* text;
    std::vector<std::string> names;
};

TEST(IniSectionNames, FindsHeadersAsThePluginDoes) {
    const SectionCase kCases[] = {
        {"[default]\nkey=1\n[mine]\n", {"default", "mine"}},
        {"  \t[ padded name\t ] trailing words\r\n", {"padded name"}},
        {"[last]", {"last"}},
        {"[a]\r[b]\r\n[c]", {"a", "b", "c"}},
        // Not headers: comments, empty brackets, no closing bracket on the line, text first.
        {";[commented]\n[]\n[   ]\n[open\n]\nkey=[value]\n", {}},
        {"[Default]\n", {"Default"}},
        {"", {}},
    };
    for (const SectionCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IniSectionNames(c.text), c.names);
    }
}

} // namespace
