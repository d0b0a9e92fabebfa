// The INI reader and applier on real files: the scanner's rules through the lookups, the
// read failures, and whole sections applied and dumped.
#include "config/config_test_support.h"
#include "config/ini.h"
#include "core/state.h"
#include "support/mem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using namespace std::string_literals;

// One lookup: the file text, what to ask for, and whether anything, and what, must be found.
struct LookupCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    bool found;
    std::string value;
};

// The cases trace the scanner. A header must close on its own line; its name is trimmed and
// compared by case, and text after ']' is ignored. Only the first matching section and the first
// matching key count, and even a lone '[' ends the section. Values are trimmed of blanks and tabs,
// and an empty or blank value counts as not found. ';' starts a comment only at the start of a
// line, quotes are ordinary characters, all three line-end styles work, and a NUL cuts a value
// short.
const LookupCase kLookupCases[] = {
    {"blanks inside the brackets", "[ default ]\ndpi.x=1\n", "default", "dpi.x", true, "1"},
    {"empty brackets are no header", "[]\ndpi.x=1\n", "", "dpi.x", false, ""},
    {"blank brackets are no header", "[  ]\n[x]\ndpi.x=1\n", "x", "dpi.x", true, "1"},
    {"unclosed bracket is no header", "[default\ndpi.x=1\n", "default", "dpi.x", false, ""},
    {"bracket closed on the next line", "[default\n]\ndpi.x=1\n", "default", "dpi.x", false, ""},
    {"text after the header", "[s] ignored = 1\nk=v\n", "s", "k", true, "v"},
    {"indented header, inner blanks", "   [my section]\n k = v\n", "my section", "k", true, "v"},
    {"first of two sections", "[s]\nk=1\n[s]\nk=2\n", "s", "k", true, "1"},
    {"second section never read", "[s]\na=1\n[s]\nk=2\n", "s", "k", false, ""},
    {"first of two keys", "[s]\nk=1\nk=2\n", "s", "k", true, "1"},
    {"blanks around = and after", "[s]\ndpi.x  =  300  \n", "s", "dpi.x", true, "300"},
    {"tabs around =", "[s]\nk\t=\tv w\t\n", "s", "k", true, "v w"},
    {"nothing after =", "[s]\ndpi.x=\n", "s", "dpi.x", false, ""},
    {"only blanks after =", "[s]\ndpi.x=  \t\nx=1\n", "s", "dpi.x", false, ""},
    {"commented key", "[s]\n;dpi.x=5\n", "s", "dpi.x", false, ""},
    {"indented comment", "[s]\n  ; k=5\nk=6\n", "s", "k", true, "6"},
    {"comment inside a value", "[s]\nk=300 ;note\n", "s", "k", true, "300 ;note"},
    {"quotes are ordinary", "[s]\nk=\"a;b\"\n", "s", "k", true, "\"a;b\""},
    {"key case matters", "[s]\nDPI.X=300\n", "s", "dpi.x", false, ""},
    {"section case matters", "[Default]\nk=1\n", "default", "k", false, ""},
    {"no final line break", "[s]\nk=last", "s", "k", true, "last"},
    {"CR LF line ends", "[s]\r\nk=v\r\nj=w\r\n", "s", "j", true, "w"},
    {"CR line ends", "[s]\rk=1\r", "s", "k", true, "1"},
    {"key before the first header", "k=1\n[s]\nj=2\n", "s", "k", false, ""},
    {"key of another section", "[a]\nk=1\n[s]\nj=2\n", "s", "k", false, ""},
    {"section ends at the next header", "[s]\n[t]\nk=1\n", "s", "k", false, ""},
    {"a lone bracket ends the section", "[s]\n[\nk=1\n", "s", "k", false, ""},
    {"line starting with =", "[s]\n=5\nk=6\n", "s", "k", true, "6"},
    {"line without =", "[s]\njunk line\nk=1\n", "s", "k", true, "1"},
    {"key with inner blank", "[s]\nmy key = v\n", "s", "my key", true, "v"},
    {"longer key is no match", "[s]\ndpi.xx=5\ndpi.x=6\n", "s", "dpi.x", true, "6"},
    {"empty key name", "[s]\n=5\n", "s", "", false, ""},
    {"empty file", "", "s", "k", false, ""},
    {"NUL bytes before the key", "[s]\n\0junk\nk=5\n"s, "s", "k", true, "5"},
    {"NUL byte in a header", "[s\0t]\nk=5\n"s, "s", "k", false, ""},
    {"NUL byte in a value", "[s]\nk=a\0b\n"s, "s", "k", true, "a"},
};

class IniLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, FindsTheValueTheRulesSay) {
    const LookupCase& c = GetParam();
    ScratchDir dir;
    std::string path = dir.Write("lookup.ini", c.text);
    // Preset so that a lookup which finds nothing can be seen leaving the buffer alone.
    char buffer[260] = "untouched";
    LogCapture logs;
    EXPECT_EQ(IniReadText(path.c_str(), c.section, c.key, buffer, sizeof buffer), c.found);
    EXPECT_EQ(std::string(buffer), c.found ? c.value : "untouched");
    EXPECT_TRUE(logs.lines().empty());
}

// Test names may hold only letters, digits and underscores, so every other character of a case
// name becomes '_'.
INSTANTIATE_TEST_SUITE_P(Cases, IniLookup, ::testing::ValuesIn(kLookupCases), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(IniLookups, ReadIntParsesExactlyTheValueSpan) {
    ScratchDir dir;
    std::string path =
        dir.Write("ints.ini", "[s]\na = 300 ; note\nb=OXA_CAPS_OPT_GRAY   \nc=7\0 9\nd=\n"s);
    struct {
        const char* key;
        bool found;
        uint32_t value;
    } cases[] = {{"a", true, 300}, {"b", true, 8}, {"c", true, 7 | 9}, {"d", false, 42}};
    for (const auto& c : cases) {
        uint32_t value = 42;
        EXPECT_EQ(IniReadInt(path.c_str(), "s", c.key, &value), c.found) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    EXPECT_TRUE(IniHasSection(path.c_str(), "s"));
    // Section names compare by case, and an empty name is never found.
    EXPECT_FALSE(IniHasSection(path.c_str(), "S"));
    EXPECT_FALSE(IniHasSection(path.c_str(), ""));
}

TEST(IniLookups, CutTextAtTheBufferSize) {
    ScratchDir dir;
    std::string path = dir.Write("long.ini", "[s]\nk=" + std::string(300, 'v') + "\n");
    char small[8];
    // A buffer of 8 takes 7 characters and the terminator, and the call still reports success.
    ASSERT_TRUE(IniReadText(path.c_str(), "s", "k", small, sizeof small));
    EXPECT_EQ(std::string(small), "vvvvvvv");
}

TEST(IniFileRead, AddsALineFeedAndANul) {
    ScratchDir dir;
    // Each content, whether empty, plain or holding a NUL, comes back whole, followed by "\n" and
    // a NUL; the length counts the added line feed but not the NUL, and the caller frees the text
    // with MemFree.
    for (const std::string& bytes : {""s, "a=1"s, "x\0y"s}) {
        std::string path = dir.Write("read.ini", bytes);
        char* text = nullptr;
        size_t length = 0;
        ASSERT_TRUE(IniFileRead(path.c_str(), &text, &length));
        EXPECT_EQ(length, bytes.size() + 1);
        EXPECT_EQ(std::string(text, length + 1), bytes + "\n"s + '\0');
        MemFree(text);
    }
}

// Applies section "s" of `path` and expects the read failure, then the section message.
void ExpectReadFailure(const std::string& path, const std::string& readMessage) {
    // Starts from the defaults and keeps a copy, so a byte comparison shows that a failed apply
    // changed nothing.
    OxaConfig config{};
    ConfigSetDefaults(&config);
    OxaConfig before = config;
    LogCapture logs;
    EXPECT_EQ(OxaConfigApplyINI(&config, path.c_str(), "s"), 0);
    EXPECT_EQ(std::memcmp(&config, &before, sizeof config), 0);
    // An empty readMessage means the file was read but lacked the section, which leaves only the
    // final message.
    ASSERT_EQ(logs.lines().size(), readMessage.empty() ? 1u : 2u) << path;
    if (!readMessage.empty()) {
        EXPECT_EQ(logs.lines()[0].level, 2);
        EXPECT_EQ(logs.lines()[0].tag, "IniFileRead");
        EXPECT_EQ(logs.lines()[0].text, readMessage);
    }
    EXPECT_EQ(logs.lines().back().level, 2);
    EXPECT_EQ(logs.lines().back().tag, "OxaConfigApplyINI");
    EXPECT_EQ(logs.lines().back().text,
              ".INI file does not contain given section; filename: " + path + ", section: s");
}

// Windows tells a missing folder (path not found) from a missing file; POSIX does not.
#ifdef _WIN32
constexpr int kMissingFolderError = 3;
#else
constexpr int kMissingFolderError = 2;
#endif

TEST(OxaConfigApplyINI, ReportsFilesItCannotUse) {
    ScratchDir dir;
    std::string missing = (dir.path() / "missing.ini").string();
    ExpectReadFailure(missing, "Could not open file; pIniFile: " + missing + "; err: 2");
    std::string inMissingDir = (dir.path() / "none" / "x.ini").string();
    ExpectReadFailure(inMissingDir, "Could not open file; pIniFile: " + inMissingDir +
                                        "; err: " + std::to_string(kMissingFolderError));
    std::string folder = dir.path().string();
    ExpectReadFailure(folder, "Could not open file; pIniFile: " + folder + "; err: 5");
    // These last three files are readable but have no section "s": one is empty, one has only
    // another section, and one has "[s]" behind a leading NUL.
    ExpectReadFailure(dir.Write("empty.ini", ""), "");
    ExpectReadFailure(dir.Write("other.ini", "[t]\nk=1\n"), "");
    ExpectReadFailure(dir.Write("nul.ini", "\0[s]\nk=1\n"s), "");
}

// Whether taking away a file's permissions makes it unreadable to this process.
bool PermissionsBind() {
#ifdef _WIN32
    return false;
#else
    // An effective user id of 0 is root, which reads files whatever their permission bits, so the
    // test skips there.
    return geteuid() != 0;
#endif
}

TEST(OxaConfigApplyINI, ReportsAnUnreadableFile) {
    if (!PermissionsBind())
        GTEST_SKIP() << "file permissions do not bind this process";
    ScratchDir dir;
    std::string path = dir.Write("locked.ini", "[s]\nk=1\n");
    // Strips every permission so that opening the file for reading fails.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    ExpectReadFailure(path, "Could not open file; pIniFile: " + path + "; err: 5");
}

TEST(OxaConfigApplyINI, ReportsMemoryItCannotGet) {
    ScratchDir dir;
    std::string path = dir.Write("ten.ini", "[s]\nk=123\n");
#ifdef _WIN32
    // A Windows file handle takes no allocation: the first one holds the text.
    MemSetFailAt(MemAllocationCount() + 1);
#else
    // The first allocation holds the open file, the second the text.
    MemSetFailAt(MemAllocationCount() + 1);
    // On POSIX, failing the first allocation fails the open itself, which is reported with error
    // 8.
    ExpectReadFailure(path, "Could not open file; pIniFile: " + path + "; err: 8");
    // Letting one allocation through makes the text buffer's allocation fail instead.
    MemSetFailAt(MemAllocationCount() + 2);
#endif
    // The file is 10 bytes, and the added line feed and NUL make the 12 bytes asked for.
    ExpectReadFailure(path, "Could not allocate 12 bytes for file");
    // Set back to 0 so that allocations in later tests are not failed.
    MemSetFailAt(0);
}

TEST(OxaConfigApplyINI, RefusesAMissingFileName) {
    // Null and empty names get the same refusal: an answer of 0 and one level-2 line.
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        OxaConfig config{};
        LogCapture logs;
        EXPECT_EQ(OxaConfigApplyINI(&config, path, "s"), 0);
        ASSERT_EQ(logs.lines().size(), 1u);
        EXPECT_EQ(logs.lines()[0].level, 2);
        EXPECT_EQ(logs.lines()[0].text, "NULL or zero-length .INI file name");
    }
}

TEST(OxaConfigApplyINI, AppliesCapsBeforeTrimWhateverTheLineOrder) {
    ScratchDir dir;
    // caps comes after trim in the file, yet the result is 0x84: caps sets 0x4 and then trim 2
    // adds 0x80, so the trim bit survives only because caps is written first.
    std::string path = dir.Write("order.ini", "[s]\ntrim=2\ncaps=0x4\n");
    OxaConfig config{};
    ConfigSetDefaults(&config);
    LogCapture logs;
    ASSERT_EQ(OxaConfigApplyINI(&config, path.c_str(), "s"), 1);
    EXPECT_EQ(config.ulCaps, 0x84u);
}

TEST(OxaConfigApplyINI, CutsLongTextsAtTheFieldSize) {
    ScratchDir dir;
    // halftone and profile keep 259 characters, and media keeps 31, its width of 32 less the
    // terminator; the 259-character profile fits exactly.
    std::string path = dir.Write("long.ini", "[s]\nhalftone=" + std::string(300, 'h') +
                                                 "\nmedia=" + std::string(300, 'm') +
                                                 "\nprofile=" + std::string(259, 'p') + "\n");
    OxaConfig config{};
    LogCapture logs;
    ASSERT_EQ(OxaConfigApplyINI(&config, path.c_str(), "s"), 1);
    EXPECT_EQ(std::string(config.cHalftone), std::string(259, 'h'));
    EXPECT_EQ(std::string(config.cMedia), std::string(31, 'm'));
    EXPECT_EQ(std::string(config.cProfile), std::string(259, 'p'));
    // dpi.x is absent from the file, so the zero from config{} stays.
    EXPECT_EQ(config.szDpi.cx, 0);
}

TEST(OxaConfigApplyINI, GoesOnWhenTheFileVanishesBetweenLookups) {
    ScratchDir dir;
    std::string path = dir.Write("vanish.ini", "[s]\nresourceDir=r\ndpi.x=300\n");
    OxaConfig config{};
    ConfigSetDefaults(&config);
    LogCapture logs;
    // The first dump line comes right after the first key is applied, so the file disappears
    // before the remaining lookups.
    logs.onLine = [&](const LogLine& line) {
        if (line.tag == "OxaConfigApplyINI")
            std::filesystem::remove(path);
    };
    // Each remaining lookup opens the file again: 65 of the 66 keys fail to read, log once each
    // and keep their defaults, so dpi.x stays at 600, and the apply still answers 1.
    ASSERT_EQ(OxaConfigApplyINI(&config, path.c_str(), "s"), 1);
    EXPECT_STREQ(config.cRscDir, "r");
    EXPECT_EQ(config.szDpi.cx, 600);
    std::vector<std::string> dump = logs.Texts("OxaConfigApplyINI");
    ASSERT_EQ(dump.size(), 66u);
    EXPECT_EQ(dump[0], "*cRscDir=\"r\"");
    EXPECT_EQ(dump[1], " szDpi.cx=00000258 (600)");
    std::vector<std::string> failures = logs.Texts("IniFileRead");
    ASSERT_EQ(failures.size(), 65u);
    EXPECT_EQ(failures[0], "Could not open file; pIniFile: " + path + "; err: 2");
}

// The path of a named file in the configuration fixtures folder.
std::string Fixture(const char* name) {
    return std::string(OXA_TEST_FIXTURES) + "/config/" + name;
}

// The dump of a whole section through Initialize, line for line against a fixture.
void ExpectSectionDump(const char* section, const char* dumpFixture, FakeHost& host) {
    // Initialize takes comma-separated fields; the second names the INI file and the third names
    // its section.
    std::string args = "job," + Fixture("sections.ini") + "," + section;
    ASSERT_EQ(host.Initialize(args.c_str()), 0);
    std::vector<std::string> expected = ReadLines(Fixture(dumpFixture));
    // One dump line per configuration key, 66 lines in all, each at level 3.
    ASSERT_EQ(expected.size(), 66u);
    std::vector<std::string> dump;
    for (const LogLine& line : host.logs())
        if (line.tag == "OxaConfigApplyINI") {
            EXPECT_EQ(line.level, 3);
            dump.push_back(line.text);
        }
    EXPECT_EQ(dump, expected);
}

TEST(InitializeWithIni, AppliesAndDumpsEveryKeyOfASection) {
    FakeHost host;
    ExpectSectionDump("all", "all.dump", host);
    const OxaConfig& c = host.state()->config;
    EXPECT_EQ(c.ulCaps, 0xA2u);
    EXPECT_EQ(c.ulOptions, 0x804u);
    EXPECT_EQ(c.ucDuplexMode, 0xFF);
    EXPECT_EQ(c.sManDuplexBin, -3);
    EXPECT_EQ(c.sContrast, -20);
    EXPECT_EQ(c.dmCopies, 3);
    // The quotes and the ';' are kept as ordinary characters of the value.
    EXPECT_STREQ(c.cProfile, "\"quoted; value\"");
    EXPECT_STREQ(c.sUserName, "Jane Doe");
}

TEST(InitializeWithIni, LeavesTheDefaultsOfMissingKeys) {
    FakeHost host;
    ExpectSectionDump("some", "some.dump", host);
    const OxaConfig& c = host.state()->config;
    EXPECT_EQ(c.szDpi.cx, 600);
    EXPECT_EQ(c.szDpi.cy, 300);
    EXPECT_EQ(c.ulCaps, 0x100001u);
    EXPECT_STREQ(c.cMedia, "Heavyweight glossy photo paper,");
    // The refused tag plane 7 is logged, but a refused value does not make Initialize report a
    // failed parse.
    EXPECT_TRUE(
        host.HasLog("ConfigHandleTagPlane", "7 is not a valid value for ulOptions (Tag Plane)"));
    EXPECT_FALSE(host.HasLog("OxaInitialize", "Could not parse config; cCfgFile: " +
                                                  Fixture("sections.ini") + "; cCfgSect: some"));
}

TEST(InitializeWithIni, ReadsSectionDefaultWhenNoneIsNamed) {
    ScratchDir dir;
    std::string path = dir.Write("plain.ini", "[default]\ndpi.x=300\n[job]\ndpi.x=200\n");
    FakeHost host;
    // With no third field, the section "default" is read rather than "job", so dpi.x is 300.
    ASSERT_EQ(host.Initialize(("job," + path).c_str()), 0);
    EXPECT_EQ(host.state()->config.szDpi.cx, 300);
}

TEST(InitializeWithIni, ReportsASectionItCannotFind) {
    ScratchDir dir;
    std::string path = dir.Write("plain.ini", "[default]\ndpi.x=300\n");
    FakeHost host;
    // Section names compare by case, so "Default" is not found; Initialize still answers 0, dpi.x
    // keeps its default of 600, and both the applier and Initialize log the failure.
    ASSERT_EQ(host.Initialize(("job," + path + ",Default").c_str()), 0);
    EXPECT_EQ(host.state()->config.szDpi.cx, 600);
    EXPECT_TRUE(host.HasLog("OxaConfigApplyINI",
                            ".INI file does not contain given section; filename: " + path +
                                ", section: Default"));
    EXPECT_TRUE(host.HasLog("OxaInitialize",
                            "Could not parse config; cCfgFile: " + path + "; cCfgSect: Default"));
}

} // namespace
