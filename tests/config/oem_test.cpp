// The host's private job data: the text form through the key table, the fixed record read at
// its byte offsets, and blocks that are neither quite one nor the other.
#include "config/config_keys.h"
#include "config/config_test_support.h"
#include "config/oem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Entries each followed by their NUL, as the host lays out the text form.
std::string TextBlock(std::initializer_list<std::string> entries) {
    // An empty list yields an empty block; each entry's trailing NUL is added here, so callers
    // pass entries without one.
    std::string block;
    for (const std::string& entry : entries)
        block += entry + '\0';
    return block;
}

OxaConfig Defaults() {
    // The record is zeroed first and then filled with defaults, so SameRecord compares a known
    // starting state.
    OxaConfig config{};
    ConfigSetDefaults(&config);
    return config;
}

bool SameRecord(const OxaConfig& a, const OxaConfig& b) {
    // Compares every byte, so a write to a field a test did not name still fails the check.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct FormCase {
    std::string block;
    // Whether OemIsStringForm should accept the block as the text form.
    bool text;
};

TEST(OemIsStringForm, NeedsATerminatedBlockWithAModelNameEntry) {
    // Acceptance needs three things. The block must end in a NUL. Some entry must begin with
    // exactly "modelName=", case included, and the value may be empty. Empty entries before it are
    // allowed. Unterminated trailing text rejects a block that would otherwise pass.
    const FormCase cases[] = {
        {TextBlock({"modelName=X"}), true},
        {TextBlock({"modelName="}), true},
        {TextBlock({"dpi.x=1", "modelName=X"}), true},
        {"\0\0modelName=X\0"s, true},
        {TextBlock({"modelNameX=1"}), false},
        {TextBlock({"xmodelName=1"}), false},
        {TextBlock({"modelname=X"}), false},
        {TextBlock({"modelName"}), false},
        {"modelName=X"s, false},
        {TextBlock({"modelName=X"}) + "dpi.x=300", false},
        {""s, false},
    };
    for (const FormCase& c : cases)
        EXPECT_EQ(OemIsStringForm(c.block.data(), static_cast<uint32_t>(c.block.size())), c.text)
            << c.block;
    // A null block is rejected even when a nonzero size is given.
    EXPECT_FALSE(OemIsStringForm(nullptr, 10));
}

TEST(OemFind, UsesTheFirstEntryOfExactlyTheKey) {
    // "dpi.xx" precedes "dpi.x" to show that a longer key is not matched, and "dpi.x" appears
    // twice so the first value, 300, must win over 400.
    std::string block = TextBlock(
        {"modelName=X", "dpi.xx=5", "dpi.x=300", "dpi.x=400", "media=Plain paper", "empty="});
    auto size = static_cast<uint32_t>(block.size());
    // Preset so a failed lookup can be seen to leave the output alone.
    uint32_t value = 42;
    EXPECT_TRUE(OemFindInt("dpi.x", block.data(), size, &value));
    EXPECT_EQ(value, 300u);
    value = 42;
    EXPECT_FALSE(OemFindInt("dpi.y", block.data(), size, &value));
    // "dpi" is only a prefix of stored keys, so it does not match.
    EXPECT_FALSE(OemFindInt("dpi", block.data(), size, &value));
    EXPECT_EQ(value, 42u);
    // An empty value still counts as found and reads as 0.
    EXPECT_TRUE(OemFindInt("empty", block.data(), size, &value));
    EXPECT_EQ(value, 0u);

    // Six bytes hold at most five characters plus the NUL. "Plain" fits that limit exactly.
    char text[6] = "xxxxx";
    EXPECT_TRUE(OemFindText("media", block.data(), size, text, sizeof text));
    EXPECT_STREQ(text, "Plain");
    // "paper" occurs only inside a value, never as a key.
    EXPECT_FALSE(OemFindText("paper", block.data(), size, text, sizeof text));
    // A zero-length output buffer makes the lookup fail.
    EXPECT_FALSE(OemFindText("media", block.data(), size, text, 0));
    // Without its final NUL the block holds no entries at all.
    EXPECT_FALSE(OemFindInt("dpi.x", block.data(), size - 1, &value));
    EXPECT_FALSE(OemFindText("media", nullptr, size, text, sizeof text));
}

TEST(OxaConfigApplyStringOEM, StopsWhenTheBlockAsksToBeIgnored) {
    // "ignoreOem=1" comes after "dpi.x=300", yet the expected record differs from the defaults
    // only in bIgnoreOEM. The earlier entry is therefore not applied either.
    std::string block = TextBlock({"modelName=X", "dpi.x=300", "ignoreOem=1"});
    OxaConfig config = Defaults();
    OxaConfig expected = config;
    expected.bIgnoreOEM = 1;
    LogCapture logs;
    OxaConfigApplyOEM(block.data(), static_cast<uint32_t>(block.size()), &config);
    EXPECT_TRUE(SameRecord(config, expected));
    // The warning at level 2 is the only log line, so no table dump follows.
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_EQ(logs.lines()[0].level, 2);
    EXPECT_EQ(logs.lines()[0].tag, "OxaConfigApplyStringOEM");
    EXPECT_EQ(logs.lines()[0].text, "bIgnoreOEM is TRUE, ignoring this OEM data");
}

// The dump has one row per ConfigKeys entry, in table order. The applied key is marked '*' and
// every other row ' '. Each value is padded in hex to its field width and then shown in decimal:
// "00000003" for dmCopies, "0009" for sContrast, "01" for ucDuplexMode.
TEST(OxaConfigApplyStringOEM, AppliesTheEntriesAndDumpsEveryRow) {
    std::string block = TextBlock({"modelName=X", "dmCopies=3"});
    OxaConfig config = Defaults();
    // A non-default value not named in the block, to show the dump prints current values unmarked.
    config.sContrast = 9;
    OxaConfig expected = config;
    expected.dmCopies = 3;
    LogCapture logs;
    OxaConfigApplyOEM(block.data(), static_cast<uint32_t>(block.size()), &config);
    EXPECT_TRUE(SameRecord(config, expected));
    std::vector<std::string> dump = logs.Texts("OxaConfigApplyStringOEM");
    ASSERT_EQ(dump.size(), 66u);
    // The dump is all the logging on this path.
    EXPECT_EQ(logs.lines().size(), 66u);
    for (size_t i = 0; i < dump.size(); ++i)
        EXPECT_EQ(dump[i][0], ConfigKeys[i].key == "dmCopies"s ? '*' : ' ') << dump[i];
    EXPECT_EQ(dump[47], "*dmCopies=00000003 (3)");
    EXPECT_EQ(dump[14], " sContrast=0009 (9)");
    EXPECT_EQ(dump[8], " ucDuplexMode=01 (1)");
}

TEST(OxaConfigApplyStringOEM, AppliesHandlersAndCutsLongTexts) {
    // Entries before "modelName=X" are applied as well as those after it.
    std::string block =
        TextBlock({"caps=0x4", "halftone=" + std::string(300, 'h'), "modelName=X",
                   "media=" + std::string(300, 'm'), "trim=2", "tagPlane=9", "dpi.x=-20",
                   "duplexMode=0x1FF", "contrast=0x12345", "sUserName=J. Doe"});
    OxaConfig config = Defaults();
    LogCapture logs;
    OxaConfigApplyOEM(block.data(), static_cast<uint32_t>(block.size()), &config);
    // 300 characters are cut to 259 for cHalftone and to 31 for cMedia, each followed by its NUL.
    EXPECT_EQ(std::string(config.cHalftone), std::string(259, 'h'));
    EXPECT_EQ(std::string(config.cMedia), std::string(31, 'm'));
    // "caps=0x4" together with "trim=2" ends as 0x84, which the dump shows under the ulCaps
    // (Trimming) row.
    EXPECT_EQ(config.ulCaps, 0x84u);
    // tagPlane=9 is refused with a log line, so ulOptions keeps its default of 0.
    EXPECT_EQ(config.ulOptions, 0u);
    EXPECT_EQ(config.szDpi.cx, -20);
    // Overwide values keep only the field's low bytes: 0x1FF becomes 0xFF and 0x12345 becomes
    // 0x2345.
    EXPECT_EQ(config.ucDuplexMode, 0xFF);
    EXPECT_EQ(config.sContrast, 0x2345);
    EXPECT_STREQ(config.sUserName, "J. Doe");
    EXPECT_TRUE(
        logs.Has("ConfigHandleTagPlane", "9 is not a valid value for ulOptions (Tag Plane)"));
    EXPECT_TRUE(logs.Has("OxaConfigApplyStringOEM", "*ulCaps (Trimming)=00000084 (132)"));
    EXPECT_TRUE(logs.Has("OxaConfigApplyStringOEM", " ulOptions (Tag Plane)=00000000 (0)"));
}

// A fixed record of `size` bytes; fields are written little-endian at their offsets.
class Record {
  public:
    // The bytes start zeroed, so every field not written reads as 0.
    explicit Record(size_t size) : bytes_(size) {}
    Record& U32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    Record& S16(size_t at, int16_t v) {
        bytes_[at] = static_cast<uint8_t>(v);
        bytes_[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        return *this;
    }
    Record& Text(size_t at, const std::string& text) {
        // Copies the text without a NUL. A terminator comes only from the zeroed bytes after it,
        // if the field has room.
        std::memcpy(bytes_.data() + at, text.data(), text.size());
        return *this;
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

Record FullRecord() {
    // The fields are uFormat at 232, screening at 236, four option groups of two u32 each at 238,
    // 302, 366 and 430, profile choice and name at 494 and 496, screen choice and name at 696 and
    // 698, and four s16 values at 898 through 904.
    Record r(906);
    r.U32(232, 0x6000).S16(236, 2);
    r.U32(238, 6).U32(242, 1);     // text
    r.U32(302, 3).U32(306, 0);     // image
    r.U32(366, 0x101).U32(370, 7); // graphics
    r.U32(430, 2).U32(434, 0);     // general
    r.S16(494, 2).Text(496, "gray.icm");
    r.S16(696, 1).Text(698, "fine.hft");
    r.S16(898, 300).S16(900, -600).S16(902, -5).S16(904, 7);
    return r;
}

// Lines are in group order; SizeCase.groups counts how many leading lines a given size should
// produce.
const char* const kFullRecordLog[] = {
    "dwColorFormat=00006000 -> uFormat=00006000",
    "sScreening=2 -> bUseErrDiff=1",
    "dwTextOption=6,1 -> uIntent=2, bK=1",
    "dwImageOption=3,0 -> uIntent=3, bK=0",
    "dwGraphicsOption=257,7 -> uIntent=1, bK=7",
    "dwGeneralOption=2,0 -> uIntent=2, bK=0",
    "sProfile=2, profile_name=gray.icm -> bCmm=1, cProfile=gray.icm",
    "sScreen=1, screen_name=fine.hft -> cHalftone=fine.hft",
    "sXResolution=300  -> szDpi.cx=300, szDpi.cy=300",
    "sYResolution=-600  -> szDpi.cx=300, szDpi.cy=-600",
    "sContrast=-5",
    "sBrightness=7",
};

TEST(OxaConfigApplyStructOEM, MapsEveryGroupOfAFullRecordAtAnyAlignment) {
    std::vector<uint8_t> record = FullRecord().bytes();
    // One byte off any alignment the host might have.
    std::vector<uint8_t> shifted(record.size() + 1);
    // The copy starts one byte into its buffer, so every multi-byte field sits at an odd address.
    std::memcpy(shifted.data() + 1, record.data(), record.size());
    OxaConfig config = Defaults();
    // dmCopies is not in the record, so it must survive. bCmm starts at 0 to show that the profile
    // choice sets it.
    config.dmCopies = 2;
    config.bCmm = 0;
    LogCapture logs;
    OxaConfigApplyOEM(shifted.data() + 1, static_cast<uint32_t>(record.size()), &config);

    OxaConfig expected = Defaults();
    expected.dmCopies = 2;
    expected.uFormat = 0x6000;
    expected.bErrDiff = 1;
    expected.uIntents[OCM_OBJECT_TEXT] = 2;
    expected.bK[OCM_OBJECT_TEXT] = 1;
    expected.uIntents[OCM_OBJECT_IMAGE] = 3;
    expected.bK[OCM_OBJECT_IMAGE] = 0;
    expected.uIntents[OCM_OBJECT_GRAPHICS] = 1;
    expected.bK[OCM_OBJECT_GRAPHICS] = 7;
    // The general group lands in the OCM_OBJECT_IMAGE_GRAY slot.
    expected.uIntents[OCM_OBJECT_IMAGE_GRAY] = 2;
    expected.bK[OCM_OBJECT_IMAGE_GRAY] = 0;
    expected.bCmm = 1;
    std::strcpy(expected.cProfile, "gray.icm");
    std::strcpy(expected.cHalftone, "fine.hft");
    expected.szDpi = {300, -600};
    expected.sContrast = -5;
    expected.sBrightness = 7;
    EXPECT_TRUE(SameRecord(config, expected));
    EXPECT_EQ(logs.Texts("OxaConfigApplyStructOEM"),
              std::vector<std::string>(std::begin(kFullRecordLog), std::end(kFullRecordLog)));
    // Every line on this path is logged at level 3.
    for (const LogLine& line : logs.lines())
        EXPECT_EQ(line.level, 3);
}

struct SizeCase {
    uint32_t size;
    size_t groups; // leading lines of kFullRecordLog
};

TEST(OxaConfigApplyStructOEM, AppliesOnlyTheGroupsTheSizeHoldsWhole) {
    const SizeCase cases[] = {
        {1, 0},   {235, 0}, {236, 1}, {237, 1},  {238, 2},  {301, 2},  {302, 3},  {365, 3},
        {366, 4}, {430, 5}, {493, 5}, {494, 6},  {695, 6},  {696, 7},  {897, 7},  {898, 8},
        {899, 8}, {900, 9}, {901, 9}, {902, 10}, {903, 10}, {904, 11}, {905, 11}, {906, 12},
    };
    std::vector<uint8_t> record = FullRecord().bytes();
    // Beyond 906 the bytes are zero padding.
    record.resize(2000);
    for (const SizeCase& c : cases) {
        // The block is copied to its own allocation so that reading past it would be caught.
        std::vector<uint8_t> block(record.begin(), record.begin() + c.size);
        OxaConfig config = Defaults();
        LogCapture logs;
        OxaConfigApplyOEM(block.data(), c.size, &config);
        std::vector<std::string> texts = logs.Texts("OxaConfigApplyStructOEM");
        EXPECT_EQ(texts, std::vector<std::string>(kFullRecordLog, kFullRecordLog + c.groups))
            << c.size;
    }
    OxaConfig config = Defaults();
    // A block longer than the record still applies every group.
    OxaConfigApplyOEM(record.data(), 2000, &config);
    EXPECT_EQ(config.sBrightness, 7);
}

TEST(OxaConfigApplyStructOEM, ANineHundredByteBlockStopsBeforeTheVerticalResolution) {
    std::vector<uint8_t> block = FullRecord().bytes();
    // 900 bytes hold only sXResolution, which sets both dpi axes to 300.
    block.resize(900);
    OxaConfig config = Defaults();
    LogCapture logs;
    OxaConfigApplyOEM(block.data(), 900, &config);
    EXPECT_EQ(config.szDpi.cx, 300);
    EXPECT_EQ(config.szDpi.cy, 300);
    EXPECT_EQ(config.sContrast, 0);
    EXPECT_EQ(config.sBrightness, 0);
}

struct ProfileCase {
    int16_t profile;
    uint32_t bCmm;
    const char* log;
};

TEST(OxaConfigApplyStructOEM, SwitchesColorManagementByTheProfileChoice) {
    const ProfileCase cases[] = {
        {0, 1, "sProfile=0,  -> bCmm=1"},
        {1, 0, "sProfile=1,  -> bCmm=0"},
        {3, 1, "sProfile=3,  -> bCmm=1"},
        {-1, 1, "sProfile=-1,  -> bCmm=1"},
    };
    for (const ProfileCase& c : cases) {
        Record record(696);
        record.S16(494, c.profile).Text(496, "ignored.icm");
        OxaConfig config = Defaults();
        // 7 is not a value any case produces, so each case must really write bCmm.
        config.bCmm = 7;
        std::strcpy(config.cProfile, "kept.icm");
        LogCapture logs;
        OxaConfigApplyOEM(record.bytes().data(), 696, &config);
        EXPECT_EQ(config.bCmm, c.bCmm) << c.profile;
        EXPECT_STREQ(config.cProfile, "kept.icm");
        EXPECT_TRUE(logs.Has("OxaConfigApplyStructOEM", c.log)) << c.profile;
    }
}

TEST(OxaConfigApplyStructOEM, CopiesAnUnterminatedNameOverTheFieldStartOnly) {
    Record record(898);
    // Both 200-byte names fill their fields with no NUL.
    record.S16(494, 2).Text(496, std::string(200, 'n'));
    record.S16(696, 1).Text(698, std::string(200, 's'));
    OxaConfig config = Defaults();
    std::memset(config.cProfile, 'p', sizeof config.cProfile - 1);
    LogCapture logs;
    OxaConfigApplyOEM(record.bytes().data(), 898, &config);
    // Only the field's start is overwritten. The preset 'p' characters after it remain, ending at
    // the defaults' NUL.
    EXPECT_EQ(std::string(config.cProfile), std::string(200, 'n') + std::string(59, 'p'));
    EXPECT_EQ(std::string(config.cHalftone), std::string(200, 's'));
    std::vector<std::string> texts = logs.Texts("OxaConfigApplyStructOEM");
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[6], "sProfile=2, profile_name=" + std::string(200, 'n') +
                            " -> bCmm=1, cProfile=" + std::string(config.cProfile));
    EXPECT_EQ(texts[7], "sScreen=1, screen_name=" + std::string(200, 's') +
                            " -> cHalftone=" + std::string(200, 's'));
}

TEST(OxaConfigApplyStructOEM, KeepsErrorDiffusionAndHalftoneUnlessAsked) {
    Record record(898);
    // Screening 0 and screen choice 2 should leave bErrDiff and cHalftone as they were.
    record.S16(236, 0).S16(696, 2).Text(698, "other.hft");
    OxaConfig config = Defaults();
    config.bErrDiff = 1;
    std::strcpy(config.cHalftone, "kept.hft");
    LogCapture logs;
    OxaConfigApplyOEM(record.bytes().data(), 898, &config);
    EXPECT_EQ(config.bErrDiff, 1u);
    EXPECT_STREQ(config.cHalftone, "kept.hft");
    EXPECT_TRUE(logs.Has("OxaConfigApplyStructOEM", "sScreening=0 -> bUseErrDiff=1"));
    // With choice 2, the screen group writes no log line at all.
    for (const std::string& text : logs.Texts("OxaConfigApplyStructOEM"))
        EXPECT_NE(text.rfind("sScreen=", 0), 0u) << text;
}

TEST(OxaConfigApplyStructOEM, WarnsButAppliesWhenTheRecordIsToBeIgnored) {
    std::vector<uint8_t> block = FullRecord().bytes();
    OxaConfig config = Defaults();
    config.bIgnoreOEM = 1;
    LogCapture logs;
    OxaConfigApplyStructOEM(block.data(), static_cast<uint32_t>(block.size()), &config);
    // The 13 lines are one warning followed by the twelve group lines, so the record is still
    // applied.
    ASSERT_EQ(logs.lines().size(), 13u);
    EXPECT_EQ(logs.lines()[0].level, 2);
    EXPECT_EQ(logs.lines()[0].text, "Applying OEM datato config even though bIgnoreOEM is TRUE!");
    EXPECT_EQ(config.uFormat, 0x6000u);
}

TEST(OxaConfigApplyOEM, ReadsAnUnterminatedTextBlockAsTheFixedRecord) {
    std::string text = TextBlock({"modelName=X", "dpi.x=300"});
    // Dropping the final NUL turns the 22-byte text into a fixed record too short for any group,
    // so nothing changes and nothing is logged.
    text.pop_back();
    OxaConfig config = Defaults();
    OxaConfig before = config;
    LogCapture logs;
    OxaConfigApplyOEM(text.data(), static_cast<uint32_t>(text.size()), &config);
    EXPECT_TRUE(SameRecord(config, before));
    EXPECT_TRUE(logs.lines().empty());

    // Long enough to hold the first group, whose bytes are then text.
    std::string padded = TextBlock({"modelName=X"}) + std::string(224, 'A');
    OxaConfigApplyOEM(padded.data(), static_cast<uint32_t>(padded.size()), &config);
    EXPECT_EQ(config.uFormat, 0x41414141u);
    EXPECT_EQ(logs.Texts("OxaConfigApplyStructOEM"),
              std::vector<std::string>{"dwColorFormat=41414141 -> uFormat=41414141"});
}

} // namespace
