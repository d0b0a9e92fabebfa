// Integral values, symbols, the two handlers and the one-line dump of a field.
#include "config/config_keys.h"
#include "config/config_test_support.h"
#include "config/config_value.h"
#include "core/state.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>

namespace {

struct ParseCase {
    const char* text;
    uint32_t expected;
};

TEST(ConfigParseValue, ParsesNumbersSymbolsAndTheirCombinations) {
    // The cases trace the parsing rules. Terms split at blanks and '|' are ORed, so "||  5 ||| 8
    // " gives 5|8 = 13 and "2 3" gives 3. A term counts by its leading number, so "12abc" gives
    // 12, "08" stops at 0 as octal, and "5\t6" gives 5. Symbols match exactly and by case, so
    // "true" and "OXA_CAPS_OPT_GRAY\t" give 0. A minus sign wraps, so "-20" gives 0xFFFFFFEC, and
    // numbers out of range in either direction give 0xFFFFFFFF.
    const ParseCase cases[] = {
        {nullptr, 0},
        {"", 0},
        {"600", 600},
        {"TRUE", 1},
        {"FALSE", 0},
        {"true", 0},
        {"0x10|OXA_CAPS_OPT_GRAY", 0x18},
        {"OXA_CAPS_TRIM_BAND | OXA_CAPS_BAND_SKIP", 0x21},
        {"12abc", 12},
        {"2 3", 3},
        {"0x", 0},
        {"0xZ", 0},
        {"NOT_A_SYMBOL", 0},
        {"0X1f", 0x1f},
        {"010", 8},
        {"08", 0},
        {"-20", 0xFFFFFFECu},
        {"-0x10", 0xFFFFFFF0u},
        {"+7", 7},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu},
        {"-99999999999", 0xFFFFFFFFu},
        {"||  5 ||| 8  ", 13},
        {"\t5", 5},
        {"5\t6", 5},
        {"OXA_CAPS_OPT_GRAY\t", 0},
        {"OCM_FORMAT_FLAG_DIFF OCM_FORMAT_GRAY1", 0x10006000},
        {"OXA_OVERSTRIKE_PCT_MAX", 2000},
        {"0 OXA_FEEDEDGE_LONG", 2},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(ConfigParseValue(c.text), c.expected) << (c.text != nullptr ? c.text : "null");
}

TEST(ConfigParseValue, ParsesExactlyTheGivenSpan) {
    const char text[] = "12OXA_CAPS_OPT_GRAY";
    // Only the span is read: one character of "12..." gives 1, the full 17-character symbol gives
    // 8, and 16 characters miss its last letter and match nothing.
    EXPECT_EQ(ConfigParseSpan(text, 1), 1u);
    EXPECT_EQ(ConfigParseSpan(text + 2, 17), 0x8u);
    EXPECT_EQ(ConfigParseSpan(text + 2, 16), 0u);
    const char withNul[] = {'3', '\0', '4'};
    // The span holds '3', a NUL and '4', and it parses to 3, so the '4' after the NUL adds
    // nothing.
    EXPECT_EQ(ConfigParseSpan(withNul, sizeof withNul), 3u);
}

TEST(ConfigSymbols, HoldsUniqueNamesEndedByAnEmptyRow) {
    std::set<std::string> names;
    size_t rows = 0;
    // The table ends at the first row with a null name; 116 rows with 116 distinct names means no
    // name is listed twice.
    for (const ConfigSymbol* s = ConfigSymbols; s->name != nullptr; ++s, ++rows)
        names.insert(s->name);
    EXPECT_EQ(rows, 116u);
    EXPECT_EQ(names.size(), 116u);
    // Every name parses to its own value, aliases included.
    for (const ConfigSymbol* s = ConfigSymbols; s->name != nullptr; ++s)
        EXPECT_EQ(ConfigParseValue(s->name), static_cast<uint32_t>(s->value)) << s->name;
    // Two different names that parse to the same value.
    EXPECT_EQ(ConfigParseValue("OXA_MANUAL_DUPLEX_REV_BACKS"),
              ConfigParseValue("OXA_MANUAL_DUPLEX_REVERSE"));
}

// Searches the rows in order and answers null when no row has the key.
const ConfigKeyDesc* Row(const char* key) {
    for (const ConfigKeyDesc& row : ConfigKeys)
        if (std::strcmp(row.key, key) == 0)
            return &row;
    return nullptr;
}

// Rows without a handler each own a distinct offset, 64 in all; the trim and tagPlane rows share
// the offsets of caps and options and must sit directly after those rows.
TEST(ConfigKeys, DescribesEveryFieldOnceWithItsWidth) {
    std::set<size_t> plainOffsets;
    for (const ConfigKeyDesc& row : ConfigKeys) {
        if (row.handler == nullptr) {
            EXPECT_TRUE(plainOffsets.insert(row.offset).second) << row.key;
        }
        if (row.kind == ConfigKeyKind::Integral) {
            EXPECT_TRUE(row.width == 1 || row.width == 2 || row.width == 4) << row.key;
        }
        EXPECT_LE(row.offset + row.width, sizeof(OxaConfig)) << row.key;
    }
    EXPECT_EQ(plainOffsets.size(), 64u);
    EXPECT_EQ(Row("trim")->offset, offsetof(OxaConfig, ulCaps));
    EXPECT_EQ(Row("trim") - Row("caps"), 1);
    EXPECT_EQ(Row("tagPlane")->offset, offsetof(OxaConfig, ulOptions));
    EXPECT_EQ(Row("tagPlane") - Row("options"), 1);
    EXPECT_EQ(Row("duplexMode")->width, 1u);
    EXPECT_EQ(Row("contrast")->width, 2u);
    // Media is a text field of 32 bytes, which is why the applier cuts media text to 31
    // characters.
    EXPECT_EQ(Row("media")->width, 32u);
}

struct HandlerStep {
    const char* value;
    int result;
    uint32_t after;
};

// Starts from the defaults, puts start into the row's field, then runs each step's value through
// the row's handler, checking both its answer and the field afterwards; valid values must log
// nothing.
void RunSteps(const char* key, uint32_t start, const HandlerStep* steps, size_t count) {
    const ConfigKeyDesc* row = Row(key);
    OxaConfig config{};
    ConfigSetDefaults(&config);
    // The field is read as 32 bits, which fits the handler rows used here, whose fields are ulCaps
    // and ulOptions.
    uint32_t* field =
        reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&config) + row->offset);
    *field = start;
    LogCapture logs;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(row->handler(&config, row, steps[i].value), steps[i].result)
            << key << " step " << i << " value " << steps[i].value;
        EXPECT_EQ(*field, steps[i].after) << key << " step " << i;
    }
    EXPECT_TRUE(logs.lines().empty());
}

TEST(ConfigHandleTrim, MovesBetweenTheTrimModes) {
    // The handler answers 1 when it set the mode and 0 when the field already held it. Traced from
    // 0x100002: value 2 sets 0x80, giving 0x100082; value 1 swaps that bit for 0x100, giving
    // 0x100102; value 0 clears 0x100; value 3 adds 0x1 to 0x100102, giving 0x100103; value 2 from
    // there clears 0x1 and sets 0x80 but keeps 0x100, giving 0x100182. The 0x100000 and 0x2 bits
    // never change.
    const HandlerStep steps[] = {
        {"2", 1, 0x100082},
        {"2", 0, 0x100082},
        {"1", 1, 0x100102},
        {"0", 1, 0x100002},
        {"0", 0, 0x100002},
        {"1", 1, 0x100102},
        {"3", 1, 0x100103},
        {"3", 0, 0x100103},
        {"2", 1, 0x100182},
        {"1", 1, 0x100102},
        // A symbol is just its number: TRIM_BAND is 1, the page mode.
        {"OXA_CAPS_TRIM_BAND", 0, 0x100102},
    };
    RunSteps("trim", 0x100002, steps, std::size(steps));
}

TEST(ConfigHandleTrim, PageModeWithBandBitSetClearsIt) {
    // Starting at 0x101, value 1 clears the 0x1 bit and leaves 0x100 set.
    const HandlerStep steps[] = {{"1", 1, 0x100}, {"2", 1, 0x180}, {"1", 1, 0x100}};
    RunSteps("trim", 0x101, steps, std::size(steps));
}

TEST(ConfigHandleTagPlane, SelectsOneTagPlane) {
    // From 0x900, value 4 leaves only 0x200 set; 0 is refused silently and the field is kept;
    // repeating 4 answers 0; 2 gives 0x100, and 24 gives 0x800.
    const HandlerStep steps[] = {
        {"4", 1, 0x200}, {"0", 0, 0x200}, {"4", 0, 0x200}, {"2", 1, 0x100}, {"24", 1, 0x800},
    };
    RunSteps("tagPlane", 0x900, steps, std::size(steps));
}

TEST(ConfigHandleTagPlane, ClearsTheOtherPlanesEvenWhenItsOwnIsSet) {
    // From 0x1B00, value 2 clears 0x200 and 0x800 and keeps 0x1000, giving 0x1100, yet it answers
    // 0 because its own bit 0x100 was already set.
    const HandlerStep steps[] = {{"2", 0, 0x1100}};
    RunSteps("tagPlane", 0x1B00, steps, std::size(steps));
}

struct InvalidCase {
    const char* key;
    const char* value;
    const char* tag;
    const char* message;
};

TEST(ConfigHandlers, RejectInvalidValuesWithoutChangingTheField) {
    // Each refusal is logged at level 1 under the handler's name, quotes the value as written, and
    // leaves both fields at 0x900.
    const InvalidCase cases[] = {
        {"trim", "4", "ConfigHandleTrim", "4 is not a valid value for ulCaps (Trimming)"},
        {"trim", "-1", "ConfigHandleTrim", "-1 is not a valid value for ulCaps (Trimming)"},
        {"tagPlane", "OXA_OPTION_TAG2", "ConfigHandleTagPlane",
         "OXA_OPTION_TAG2 is not a valid value for ulOptions (Tag Plane)"},
        {"tagPlane", "3", "ConfigHandleTagPlane",
         "3 is not a valid value for ulOptions (Tag Plane)"},
    };
    for (const InvalidCase& c : cases) {
        OxaConfig config{};
        // Both fields are preset so that a handler writing the other field would also be caught.
        config.ulCaps = 0x900;
        config.ulOptions = 0x900;
        const ConfigKeyDesc* row = Row(c.key);
        LogCapture logs;
        EXPECT_EQ(row->handler(&config, row, c.value), 0) << c.value;
        EXPECT_EQ(config.ulCaps, 0x900u);
        EXPECT_EQ(config.ulOptions, 0x900u);
        ASSERT_EQ(logs.lines().size(), 1u);
        EXPECT_EQ(logs.lines()[0].level, 1);
        EXPECT_EQ(logs.lines()[0].tag, c.tag);
        EXPECT_EQ(logs.lines()[0].text, c.message);
    }
}

TEST(ConfigHandlers, TakeANullValueAsZero) {
    OxaConfig config{};
    config.ulCaps = 0x181;
    config.ulOptions = 0x100;
    // A null value counts as 0: trim clears all of 0x181 and answers 1, while tagPlane refuses it
    // and keeps 0x100.
    EXPECT_EQ(ConfigHandleTrim(&config, Row("trim"), nullptr), 1);
    EXPECT_EQ(config.ulCaps, 0u);
    EXPECT_EQ(ConfigHandleTagPlane(&config, Row("tagPlane"), nullptr), 0);
    EXPECT_EQ(config.ulOptions, 0x100u);
}

TEST(ConfigDumpKey, PrintsEachWidthAsHexAndSignedDecimal) {
    OxaConfig config{};
    config.ucDuplexMode = 0xFF;
    config.sContrast = -20;
    config.szDpi.cx = 600;
    config.iData3 = INT32_MIN;
    std::strcpy(config.cMedia, "Plain paper");
    // Any nonzero applied value, 7 included, gives a leading '*', and zero gives a blank. Integers
    // print as hex with two digits per byte, then as signed decimal, so 0xFF in one byte reads "FF
    // (-1)". Text fields print in quotes. Each dump is one line at level 3 under the given tag.
    struct DumpCase {
        const char* key;
        int applied;
        const char* text;
    } cases[] = {
        {"duplexMode", 1, "*ucDuplexMode=FF (-1)"},
        {"contrast", 0, " sContrast=FFEC (-20)"},
        {"dpi.x", 1, "*szDpi.cx=00000258 (600)"},
        {"data3", 7, "*iData3=80000000 (-2147483648)"},
        {"media", 1, "*cMedia=\"Plain paper\""},
        {"profile", 0, " cProfile=\"\""},
        {"intentGraphics", 0, " uIntents[OCM_OBJECT_GRAPHICS]=00000000 (0)"},
    };
    for (const DumpCase& c : cases) {
        LogCapture logs;
        ConfigDumpKey("SomeTag", &config, Row(c.key), c.applied);
        ASSERT_EQ(logs.lines().size(), 1u);
        EXPECT_EQ(logs.lines()[0].level, 3);
        EXPECT_EQ(logs.lines()[0].tag, "SomeTag");
        EXPECT_EQ(logs.lines()[0].text, c.text);
    }
}

TEST(ConfigDumpKey, ReportsAWidthItCannotPrint) {
    OxaConfig config{};
    ConfigKeyDesc odd = *Row("dpi.x");
    // A width the dumper cannot print yields a level-1 line instead, and that line starts with a
    // blank even though applied is 1.
    odd.width = 3;
    LogCapture logs;
    ConfigDumpKey("SomeTag", &config, &odd, 1);
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_EQ(logs.lines()[0].level, 1);
    EXPECT_EQ(logs.lines()[0].text, " szDpi.cx: Cannot handle 3-byte integral type");
}

TEST(ConfigDefaults, InitializeStoresExactlyTheDefaults) {
    FakeHost host;
    ASSERT_EQ(host.Initialize(nullptr), 0);
    LogCapture logs;
    // The stored defaults, dumped row by row with applied 0, must match the fixture file line for
    // line.
    for (const ConfigKeyDesc& row : ConfigKeys)
        ConfigDumpKey("Defaults", &host.state()->config, &row, 0);
    EXPECT_EQ(logs.Texts("Defaults"),
              ReadLines(std::string(OXA_TEST_FIXTURES) + "/config/defaults.dump"));
}

} // namespace
