// The document lifecycle through the operation table: the PJL job header with its branches,
// the key quoting, the user name transliteration, the document and job end.
#include "core/translit.h"
#include "job_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace jobtest;

namespace {

// The job header and job end of a document with every job field zero.
const char kAllZeroJob[] = "\x1b%-12345X@PJL\r\n"
                           "@PJL SET DRIVERTYPE=XPS\r\n"
                           "@PJL SET COMPRESS=JBIG\r\n"
                           "@PJL SET USERNAME=\r\n"
                           "@PJL SET BOOKLET=OFF\r\n"
                           "@PJL SET COVER=OFF\r\n"
                           "@PJL SET HOLD=OFF\r\n"
                           "@PJL SET SECTION=OFF\r\n"
                           "@PJL EOJ\r\n"
                           "\x1b%-12345X\r\n";

// With every configuration field zero, DocBegin writes the bare header, DocEnd adds nothing, and
// JobEnd adds EOJ and the exit sequence. The whole output text is compared, so no other byte may
// appear.
TEST(JobHeader, AllZeroFieldsGiveTheBareHeaderAndTheJobEnd) {
    JobHost job;
    EXPECT_EQ(job.DocBegin(), 0);
    EXPECT_EQ(job.DocEnd(), 0);
    EXPECT_EQ(job.JobEnd(), 0);
    EXPECT_EQ(job.host.OutputText(), kAllZeroJob);
}

// One branch case: a setter applied to the fresh configuration before DocBegin, and the rows
// expected, in order, between USERNAME and EOJ.
struct HeaderCase {
    const char* name;
    void (*set)(OxaConfig&);
    std::vector<std::string> rows; // the lines after USERNAME
};

// The whole field is zeroed first, so the key ends with a NUL whatever the field held before. The
// key must be shorter than OXA_PATH_SIZE to keep that terminator, so kLongKey needs a field of at
// least 260 bytes.
void SetKey(char (&field)[OXA_PATH_SIZE], const std::string& key) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, key.data(), key.size());
}

// 259 bytes, used to show that HOLDKEY is written without truncation.
const std::string kLongKey(259, 'k');

// BOOKLET is ON only for value 1. COVER is OFF for 0 and FRONT for 1. Any other value, negative
// included, gives FRONTCOPY when booklet is zero and FRONTBOOKLET when it is not. HOLD and SECTION
// are ON for any nonzero value, and each then adds its quoted key row, even when the key is empty.
const HeaderCase kHeaderCases[] = {
    {"BookletOn",
     [](OxaConfig& c) { c.sBookletPrint = 1; },
     {"BOOKLET=ON", "COVER=OFF", "HOLD=OFF", "SECTION=OFF"}},
    {"BookletTwoIsOff",
     [](OxaConfig& c) { c.sBookletPrint = 2; },
     {"BOOKLET=OFF", "COVER=OFF", "HOLD=OFF", "SECTION=OFF"}},
    {"CoverFront",
     [](OxaConfig& c) { c.sFrontCover = 1; },
     {"BOOKLET=OFF", "COVER=FRONT", "HOLD=OFF", "SECTION=OFF"}},
    {"CoverFrontWithBooklet",
     [](OxaConfig& c) {
         // Value 1 gives FRONT whatever the booklet setting is.
         c.sFrontCover = 1;
         c.sBookletPrint = 1;
     },
     {"BOOKLET=ON", "COVER=FRONT", "HOLD=OFF", "SECTION=OFF"}},
    {"CoverOtherWithoutBooklet",
     [](OxaConfig& c) { c.sFrontCover = 2; },
     {"BOOKLET=OFF", "COVER=FRONTCOPY", "HOLD=OFF", "SECTION=OFF"}},
    {"CoverNegativeWithoutBooklet",
     [](OxaConfig& c) { c.sFrontCover = -1; },
     {"BOOKLET=OFF", "COVER=FRONTCOPY", "HOLD=OFF", "SECTION=OFF"}},
    {"CoverOtherWithBooklet",
     [](OxaConfig& c) {
         // Cover 2 with booklet 1 takes the booklet branch: FRONTBOOKLET.
         c.sFrontCover = 2;
         c.sBookletPrint = 1;
     },
     {"BOOKLET=ON", "COVER=FRONTBOOKLET", "HOLD=OFF", "SECTION=OFF"}},
    {"CoverOtherWithBookletTwo",
     [](OxaConfig& c) {
         // Booklet 2 writes BOOKLET=OFF, yet the cover still becomes FRONTBOOKLET. The cover
         // choice treats any nonzero booklet as on, while the BOOKLET row needs exactly 1.
         c.sFrontCover = 3;
         c.sBookletPrint = 2;
     },
     {"BOOKLET=OFF", "COVER=FRONTBOOKLET", "HOLD=OFF", "SECTION=OFF"}},
    {"HoldWithKey",
     [](OxaConfig& c) {
         c.sHold = 1;
         SetKey(c.szHoldKey, "4711");
     },
     {"BOOKLET=OFF", "COVER=OFF", "HOLD=ON", "HOLDKEY=\"4711\"", "SECTION=OFF"}},
    {"HoldWithEmptyKey",
     [](OxaConfig& c) { c.sHold = 1; },
     {"BOOKLET=OFF", "COVER=OFF", "HOLD=ON", "HOLDKEY=\"\"", "SECTION=OFF"}},
    {"HoldAnyNonZero",
     [](OxaConfig& c) {
         // -3 is nonzero, so HOLD=ON, just as for 1.
         c.sHold = -3;
         SetKey(c.szHoldKey, "x");
     },
     {"BOOKLET=OFF", "COVER=OFF", "HOLD=ON", "HOLDKEY=\"x\"", "SECTION=OFF"}},
    {"HoldOffIgnoresKey",
     [](OxaConfig& c) { SetKey(c.szHoldKey, "4711"); },
     {"BOOKLET=OFF", "COVER=OFF", "HOLD=OFF", "SECTION=OFF"}},
    {"SectionWithKey",
     [](OxaConfig& c) {
         c.sSection = 1;
         SetKey(c.szSectionKey, "Sales 2");
     },
     {"BOOKLET=OFF", "COVER=OFF", "HOLD=OFF", "SECTION=ON", "SECTIONKEY=\"Sales 2\""}},
    {"SectionWithEmptyKey",
     [](OxaConfig& c) { c.sSection = 1; },
     {"BOOKLET=OFF", "COVER=OFF", "HOLD=OFF", "SECTION=ON", "SECTIONKEY=\"\""}},
    {"HoldAndSection",
     [](OxaConfig& c) {
         // With both switches on, the hold pair comes before the section pair.
         c.sHold = 1;
         SetKey(c.szHoldKey, "1");
         c.sSection = 1;
         SetKey(c.szSectionKey, "2");
     },
     {"BOOKLET=OFF", "COVER=OFF", "HOLD=ON", "HOLDKEY=\"1\"", "SECTION=ON", "SECTIONKEY=\"2\""}},
    // A double quote in a key would close the printer's quoted value early: it is dropped.
    {"QuotesDroppedFromHoldKey",
     [](OxaConfig& c) {
         c.sHold = 1;
         // "a\"b\"c\"" loses all three quotes and keeps the other bytes in order, giving abc.
         SetKey(c.szHoldKey, "a\"b\"c\"");
     },
     {"BOOKLET=OFF", "COVER=OFF", "HOLD=ON", "HOLDKEY=\"abc\"", "SECTION=OFF"}},
    {"QuotesDroppedFromSectionKey",
     [](OxaConfig& c) {
         c.sSection = 1;
         // A key made only of quotes ends up as an empty quoted value, the same as an unset key.
         SetKey(c.szSectionKey, "\"\"\"");
     },
     {"BOOKLET=OFF", "COVER=OFF", "HOLD=OFF", "SECTION=ON", "SECTIONKEY=\"\""}},
    // A key longer than a PJL line's usual room is written whole.
    {"LongHoldKeyWrittenWhole",
     [](OxaConfig& c) {
         c.sHold = 1;
         SetKey(c.szHoldKey, kLongKey);
     },
     {"BOOKLET=OFF", "COVER=OFF", "HOLD=ON", "HOLDKEY=\"" + kLongKey + "\"", "SECTION=OFF"}},
};

class JobHeaderBranches : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(JobHeaderBranches, WriteTheirRows) {
    JobHost job;
    // The configuration must be set before DocBegin, because DocBegin writes the header from it.
    GetParam().set(job.config());
    EXPECT_EQ(job.DocBegin(), 0);
    job.JobEnd();
    // Every case shares these first four lines; only the rows after USERNAME differ.
    std::vector<std::string> expected = {kEnter, "@PJL SET DRIVERTYPE=XPS",
                                         "@PJL SET COMPRESS=JBIG", "@PJL SET USERNAME="};
    for (const std::string& row : GetParam().rows)
        expected.push_back("@PJL SET " + row);
    expected.push_back("@PJL EOJ");
    expected.push_back(kExit);
    EXPECT_EQ(job.Lines(), expected);
}

// Each instance is reported under its case name, so the names must be unique and contain only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, JobHeaderBranches, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JobHeader, UserNameIsWrittenUnquoted) {
    // An English user gets no transliteration, so the name is written byte for byte. The space and
    // period stay, and there are no quotes, unlike HOLDKEY and SECTIONKEY.
    OXA_WITH_USER_LANGUAGE("0x0409");
    JobHost job;
    SetKey(job.config().sUserName, "J. Doe");
    job.DocBegin();
    job.JobEnd();
    // Index 3 follows the enter line, DRIVERTYPE and COMPRESS.
    EXPECT_EQ(job.Lines()[3], "@PJL SET USERNAME=J. Doe");
}

TEST(JobHeader, InstallsTheOnePlaneGray1FormatAndStartsAtSideOne) {
    JobHost job;
    job.DocBegin();
    // The descriptor is value-initialised so that every unset field and padding byte is zero. The
    // memcmp below compares raw bytes, so stray bytes would fail it.
    OxaFormatDesc expected{};
    expected.uFormat = OCM_FORMAT_GRAY1;
    expected.uWord3 = 8;
    expected.uPlanes = 1;
    expected.planes[0] = {0, 2, 1, {0, 0}};
    EXPECT_EQ(std::memcmp(&job.state()->format, &expected, sizeof expected), 0);
    // DocBegin starts the side count at 1, not 0.
    EXPECT_EQ(job.state()->iSide, 1);
}

// Only a non-null pointer with a nonzero size avoids the missing-data log. A null pointer with
// size 4 and a real pointer with size 0 are both logged. DocBegin returns 0 in every case.
TEST(JobHeader, MissingPrivateDataIsLogged) {
    JobHost job;
    static const uint8_t data[4] = {};
    struct {
        const uint8_t* data;
        uint32_t size;
        bool logged;
    } cases[] = {{nullptr, 0, true}, {nullptr, 4, true}, {data, 0, true}, {data, 4, false}};
    for (const auto& c : cases) {
        // The logs are cleared on each pass so that a message from an earlier DocBegin is not
        // counted again.
        job.host.ClearLogs();
        EXPECT_EQ(job.DocBegin(c.data, c.size), 0);
        EXPECT_EQ(job.host.HasLog("OxaDocBeginEx", "OEM data missing orzero-sized"), c.logged)
            << c.size;
        // Without bIgnoreOEM, the ignore message never appears, whatever the data.
        EXPECT_FALSE(job.host.HasLog("OxaDocBeginEx", "Ignoring OEM data"));
    }
}

// With bIgnoreOEM set, present data gets only the ignore log, not the missing one. The header then
// comes from the configuration, so booklet 1 shows as BOOKLET=ON at index 4.
TEST(JobHeader, IgnoredPrivateDataIsLoggedAndTheHeaderComesFromTheConfiguration) {
    JobHost job;
    job.config().bIgnoreOEM = 1;
    job.config().sBookletPrint = 1;
    static const uint8_t data[16] = {1, 2, 3};
    EXPECT_EQ(job.DocBegin(data, sizeof data), 0);
    EXPECT_TRUE(job.host.HasLog("OxaDocBeginEx", "Ignoring OEM data"));
    EXPECT_FALSE(job.host.HasLog("OxaDocBeginEx", "OEM data missing orzero-sized"));
    job.JobEnd();
    EXPECT_EQ(job.Lines()[4], "@PJL SET BOOKLET=ON");
}

// Private job data in its text form: NUL-ended "key=value" entries with a modelName entry.
const char kPrivateText[] = "modelName=X\0sUserName=jdoe\0sHold=1\0szHoldKey=42\0dmCopies=3";

TEST(JobHeader, PrivateDataIsAppliedBeforeTheHeaderIsWritten) {
    OXA_WITH_USER_LANGUAGE("0x0409");
    JobHost job;
    const auto* data = reinterpret_cast<const uint8_t*>(kPrivateText);
    // sizeof counts the array's final NUL, so the last entry, dmCopies=3, arrives NUL-ended like
    // the others.
    EXPECT_EQ(job.DocBegin(data, sizeof kPrivateText), 0);
    EXPECT_EQ(job.config().dmCopies, 3);
    job.JobEnd();
    std::vector<std::string> lines = job.Lines();
    // Eleven lines: enter, DRIVERTYPE, COMPRESS, USERNAME, BOOKLET, COVER, HOLD, HOLDKEY, SECTION,
    // EOJ and exit. DocEnd is not called, so no COPYEND appears despite dmCopies 3.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[3], "@PJL SET USERNAME=jdoe");
    EXPECT_EQ(lines[6], "@PJL SET HOLD=ON");
    EXPECT_EQ(lines[7], "@PJL SET HOLDKEY=\"42\"");
}

// When the data is ignored, its entries never reach the configuration, so copies stay 0 and the
// user name stays empty.
TEST(JobHeader, IgnoredPrivateDataLeavesTheConfiguration) {
    JobHost job;
    job.config().bIgnoreOEM = 1;
    const auto* data = reinterpret_cast<const uint8_t*>(kPrivateText);
    EXPECT_EQ(job.DocBegin(data, sizeof kPrivateText), 0);
    EXPECT_EQ(job.config().dmCopies, 0);
    EXPECT_STREQ(job.config().sUserName, "");
}

TEST(JobHeader, NullDocumentRecordCountsAsMissingPrivateData) {
    JobHost job;
    // A null OxaDocInfo pointer is accepted with result 0 and logged as missing data.
    EXPECT_EQ(job.host.Call<OxaOpDocBeginEx>(OXA_OP_DOC_BEGIN_EX, nullptr), 0);
    EXPECT_TRUE(job.host.HasLog("OxaDocBeginEx", "OEM data missing orzero-sized"));
}

TEST(UserContext, IsKeptAndANullRecordChangesNothing) {
    JobHost job;
    int token = 0;
    EXPECT_EQ(job.UserContext(&token), 0);
    EXPECT_EQ(job.state()->pUserContext, &token);
    // A null record still returns 0 and keeps the context stored earlier.
    EXPECT_EQ(job.host.Call<OxaOpSetUserContext>(OXA_OP_SET_USER_CONTEXT, nullptr), 0);
    EXPECT_EQ(job.state()->pUserContext, &token);
}

// "Ivan Petrov" and "Yozh No 5" in Windows-1251.
const char kIvanCp1251[] = "\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2";
const char kYozhCp1251[] = "\xA8\xE6 \xB9 5 \xB8";

// langId is the LANGID text given to OXA_WITH_USER_LANGUAGE; name is the stored user name; written
// is what both the output line and the configuration must hold afterwards.
struct TranslitCase {
    const char* langId;
    const char* name;
    const char* written;
};

// Transliteration follows the primary language, the low 10 bits of the LANGID. 0x0419, 0x0819,
// 0x0C19 and 0x0019 all reduce to 0x19, while 0x0409 and 0x0422 do not. Bytes without a table
// entry pass through unchanged.
const TranslitCase kTranslitCases[] = {
    {"0x0419", kIvanCp1251, "Ivan Petrov"},
    {"0x0819", kIvanCp1251, "Ivan Petrov"}, // another Russian sublanguage
    {"0x0419", kYozhCp1251, "Ez N 5 e"},
    {"0x0419", "jdoe", "jdoe"},                 // nothing of the table
    {"0x0419", "\xB2\xB3\x80", "\xB2\xB3\x80"}, // Cyrillic bytes outside the table
    {"0x0409", kIvanCp1251, kIvanCp1251},       // English user
    {"0x0422", kIvanCp1251, kIvanCp1251},       // Ukrainian user
    {"0x0019", kIvanCp1251, "Ivan Petrov"},     // the primary language alone
    {"0x0C19", "\xDF\xED\xE0 \xDE\xF0\xFC\xE5\xE2\xE0", "Ana Urjeva"},
};

class UserNameTransliteration : public ::testing::TestWithParam<TranslitCase> {};

TEST_P(UserNameTransliteration, FollowsTheUsersLanguage) {
    OXA_WITH_USER_LANGUAGE(GetParam().langId);
    JobHost job;
    // The name must be set before DocBegin, which transliterates it while writing the header.
    SetKey(job.config().sUserName, GetParam().name);
    job.DocBegin();
    job.JobEnd();
    EXPECT_EQ(job.Lines()[3], std::string("@PJL SET USERNAME=") + GetParam().written);
    // The change is made in the configuration and stays there.
    EXPECT_STREQ(job.config().sUserName, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserNameTransliteration, ::testing::ValuesIn(kTranslitCases));

// Each source byte appears once and is at least 0x80, so ASCII is never touched. Each target is a
// Latin letter. The 64 bytes 0xC0 to 0xFF plus 0xA8 and 0xB8 are all covered, so
// TRANSLIT_PAIR_COUNT is at least 66.
TEST(UserNameTransliteration, TableMapsEveryRussianLetterToALatinLetter) {
    std::set<uint8_t> sources;
    for (const TranslitPair& pair : kUserNameTranslit) {
        // insert returns false in .second for a duplicate source byte.
        EXPECT_TRUE(sources.insert(pair.from).second) << int(pair.from);
        EXPECT_GE(pair.from, 0x80);
        EXPECT_TRUE((pair.to >= 'A' && pair.to <= 'Z') || (pair.to >= 'a' && pair.to <= 'z'))
            << int(pair.from);
    }
    // Equal counts mean the TRANSLIT_PAIR_COUNT entries hold no repeated source byte.
    EXPECT_EQ(sources.size(), TRANSLIT_PAIR_COUNT);
    for (unsigned letter = 0xC0; letter <= 0xFF; ++letter)
        EXPECT_TRUE(sources.count(static_cast<uint8_t>(letter))) << letter;
    for (uint8_t yo : {0xA8, 0xB8})
        EXPECT_TRUE(sources.count(yo));
}

TEST(UserNameTransliteration, KeepsTheCaseOfEachLetter) {
    for (unsigned upper = 0xC0; upper <= 0xDF; ++upper) {
        // The byte at upper + 0x20 is paired with its upper byte. The function works in place on
        // this NUL-ended two-byte string.
        char name[] = {static_cast<char>(upper), static_cast<char>(upper + 0x20), 0};
        UserNameTransliterate(name);
        EXPECT_TRUE(name[0] >= 'A' && name[0] <= 'Z') << upper;
        // The second letter must be the lowercase form of the first.
        EXPECT_EQ(name[1], name[0] - 'A' + 'a') << upper;
    }
}

TEST(UserNameTransliteration, LeavesAsciiAndOtherBytesAlone) {
    char all[256];
    // Bytes 1 to 255 are laid out in order; 0 is left out because it would end the string.
    for (unsigned b = 1; b < 256; ++b)
        all[b - 1] = static_cast<char>(b);
    all[255] = '\0';
    UserNameTransliterate(all);
    for (unsigned b = 1; b < 256; ++b) {
        bool inTable = false;
        // A linear search over the table; only bytes absent from it are checked here.
        for (const TranslitPair& pair : kUserNameTranslit)
            inTable |= pair.from == b;
        if (!inTable) {
            EXPECT_EQ(static_cast<uint8_t>(all[b - 1]), b);
        }
    }
}

struct CopyEndCase {
    int32_t copies;
    int32_t collate;
    bool copyEnd;
};

class DocumentEnd : public ::testing::TestWithParam<CopyEndCase> {};

// Copies and collate are set before DocBegin, so the document runs with them from the start.
TEST_P(DocumentEnd, WritesCopyEndOnlyForCollatedCopies) {
    JobHost job;
    job.config().dmCopies = GetParam().copies;
    job.config().dmCollate = GetParam().collate;
    job.DocBegin();
    job.SheetBegin(LetterSheet());
    job.Side(kLetterSide);
    job.SheetEnd();
    job.host.ClearOutput(); // the side end flushed everything before
    EXPECT_EQ(job.DocEnd(), 0);
    EXPECT_EQ(job.JobEnd(), 0);
    // COPYEND, when written, comes before EOJ.
    std::string expected = GetParam().copyEnd ? "@PJL COPYEND\r\n" : "";
    expected += "@PJL EOJ\r\n\x1b%-12345X\r\n";
    EXPECT_EQ(job.host.OutputText(), expected);
}

// COPYEND is written only when copies are above 1 and collate is exactly 1. One or zero copies, or
// collate 0 or 2, write nothing.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentEnd,
                         ::testing::Values(CopyEndCase{2, 1, true}, CopyEndCase{5, 1, true},
                                           CopyEndCase{1, 1, false}, CopyEndCase{0, 1, false},
                                           CopyEndCase{3, 0, false}, CopyEndCase{3, 2, false}));

// SheetBegin takes the paper size from LetterSheet as 8500 by 11000 mils. DocEnd resets it to zero
// even though SheetEnd was never called.
TEST(DocumentEnd, ClearsThePaperSizeAndReleasesNothingTwice) {
    JobHost job;
    job.DocBegin();
    job.SheetBegin(LetterSheet());
    EXPECT_EQ(job.state()->iPaperWidth, 8500);
    EXPECT_EQ(job.state()->iPaperLength, 11000);
    job.Side(kLetterSide);
    EXPECT_EQ(job.DocEnd(), 0);
    EXPECT_EQ(job.state()->iPaperWidth, 0);
    EXPECT_EQ(job.state()->iPaperLength, 0);
    EXPECT_EQ(job.DocRelease(), 0);
    // The second DocRelease also returns 0, and ~JobHost may call it once more.
    EXPECT_EQ(job.DocRelease(), 0);
}

// The reference colour engine behind wrappers that count its inits and deinits.
struct EngineCounts {
    // These counters are static and outlive each test, so the test resets them before use.
    static inline int inits = 0;
    static inline int deinits = 0;
    // Each wrapper counts the call, then hands it to the reference engine unchanged.
    static void* Init(OxaCmm* cmm) {
        ++inits;
        return HostCeInit(cmm);
    }
    static void Deinit(void* engine) {
        ++deinits;
        HostCeDeinit(engine);
    }
};

TEST(ColourBackend, SwitchingToWindowsIcmEndsTheHostsEngineFirst) {
    EngineCounts::inits = EngineCounts::deinits = 0;
    {
        JobHost job;
        // The plug-in copies the services at Initialize.
        ASSERT_EQ(job.host.Terminate(), 0);
        job.host.services().ceInit = &EngineCounts::Init;
        job.host.services().ceDeinit = &EngineCounts::Deinit;
        ASSERT_EQ(job.host.Initialize(nullptr), 0);
        // Document 1 with the default module: the host's engine.
        EXPECT_EQ(job.DocBegin(), 0);
        EXPECT_EQ(job.DocEnd(), 0);
        // The first DocBegin starts the engine once, and DocEnd leaves it running.
        EXPECT_EQ(EngineCounts::inits, 1);
        EXPECT_EQ(EngineCounts::deinits, 0);
        // Document 2 asks for Windows ICM in its private data: the engine ends before it starts.
        static const char kIcm[] = "modelName=X\0cmmModule=WINDOWS_ICM";
        EXPECT_EQ(job.DocBegin(reinterpret_cast<const uint8_t*>(kIcm), sizeof kIcm), 0);
        // The second DocBegin ends the running engine before it switches to ICM, without starting
        // a new one.
        EXPECT_EQ(EngineCounts::deinits, 1);
        EXPECT_EQ(job.state()->cmm.hBackend, &job.state()->cmm) << "the ICM backend's handle";
        EXPECT_EQ(job.DocEnd(), 0);
        EXPECT_EQ(job.JobEnd(), 0);
        EXPECT_EQ(job.host.Terminate(), 0);
    }
    // After the job is destroyed there is still one init and one deinit: the ICM document started
    // no host engine, and nothing was ended twice.
    EXPECT_EQ(EngineCounts::inits, 1);
    EXPECT_EQ(EngineCounts::deinits, 1) << "every engine the plug-in started is ended";
}

} // namespace
