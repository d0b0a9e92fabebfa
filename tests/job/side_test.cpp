// The sheet and side lifecycle through the operation table: the side's PJL lines, the paper
// classification, the media lines, the closing lines with data type and dot count, the
// counters, and a host write failure that sticks.
#include "core/data_type.h"
#include "job_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using namespace jobtest;

namespace {

// A whole job of one duplex sheet, byte for byte.
TEST(WholeJob, OneDuplexSheetByteForByte) {
    // Collated copies here turn into QTY=1 on each side rather than a COPIES line, as the expected
    // side text below shows.
    JobHost job;
    OxaConfig& c = job.config();
    c.dmCollate = 1;
    c.dmCopies = 2;
    c.sOrientation = 1;
    // sDuplex 2 gives DUPLEX=ON with BINDING=LONGEDGE on every side; media type index 1 gives
    // MEDIATYPE=PLAIN once, before the first side.
    c.sDuplex = 2;
    c.sMediaTypeIndex = 1;
    std::strcpy(c.sUserName, "jdoe");
    // A hold with a key writes HOLD=ON and the key in double quotes in the job header, after the
    // user name.
    c.sHold = 1;
    std::strcpy(c.szHoldKey, "1234");
    // The job header lines come first in the output, ahead of the sheet's media lines.
    EXPECT_EQ(job.UserContext(nullptr), 0);
    EXPECT_EQ(job.DocBegin(), 0);
    // LetterSheet(1) asks for tray 1, so the sheet begin writes MEDIASOURCE=TRAY1 just before the
    // first side.
    EXPECT_EQ(job.SheetBegin(LetterSheet(1)), 0);
    // Both sides of the duplex sheet write the same block, so the expected text repeats it twice.
    EXPECT_EQ(job.Side(kLetterSide), 0);
    EXPECT_EQ(job.Side(kLetterSide), 0);
    EXPECT_EQ(job.SheetEnd(), 0);
    EXPECT_EQ(job.DocEnd(), 0);
    EXPECT_EQ(job.JobEnd(), 0);
    // Letter is 8.5 x 11 inches, so at 600 dpi it is 5100 x 6600 pixels; DATATYPE and DOTCOUNT
    // stay 0 because nothing was converted on either side.
    const std::string side = "@PJL SET PAGESTATUS=START\r\n"
                             "@PJL SET ORIENTATION=PORTRAIT\r\n"
                             "@PJL SET QTY=1\r\n"
                             "@PJL SET DUPLEX=ON\r\n"
                             "@PJL SET BINDING=LONGEDGE\r\n"
                             "@PJL SET RESOLUTION=600\r\n"
                             "@PJL SET PAPERWIDTH=5100\r\n"
                             "@PJL SET PAPERLENGTH=6600\r\n"
                             "@PJL SET PAPER=LETTER\r\n"
                             "@PJL SET DATATYPE=0\r\n"
                             "@PJL SET DOTCOUNT=0\r\n"
                             "@PJL SET PAGESTATUS=END\r\n";
    // The output opens with the escape and @PJL line, then header, media lines and two sides, and
    // closes with COPYEND, EOJ and a second escape.
    EXPECT_EQ(job.host.OutputText(), "\x1b%-12345X@PJL\r\n"
                                     "@PJL SET DRIVERTYPE=XPS\r\n"
                                     "@PJL SET COMPRESS=JBIG\r\n"
                                     "@PJL SET USERNAME=jdoe\r\n"
                                     "@PJL SET BOOKLET=OFF\r\n"
                                     "@PJL SET COVER=OFF\r\n"
                                     "@PJL SET HOLD=ON\r\n"
                                     "@PJL SET HOLDKEY=\"1234\"\r\n"
                                     "@PJL SET SECTION=OFF\r\n"
                                     "@PJL SET MEDIATYPE=PLAIN\r\n"
                                     "@PJL SET MEDIASOURCE=TRAY1\r\n" +
                                         side + side +
                                         "@PJL COPYEND\r\n"
                                         "@PJL EOJ\r\n"
                                         "\x1b%-12345X\r\n");
}

// Runs one Letter side at 600 dpi and answers its lines.
std::vector<std::string> LetterSideLines(void (*set)(OxaConfig&)) {
    // No UserContext call is made, so the job starts at DocBegin; SideLines picks the first side's
    // lines from PAGESTATUS=START to PAGESTATUS=END.
    JobHost job;
    set(job.config());
    job.DocBegin();
    job.SheetBegin(LetterSheet());
    job.Side(kLetterSide);
    return SideLines(job.Lines(), 0);
}

// One table case: a test name, a setter applied to a fresh config, and the option lines the side
// should write.
struct SideCase {
    const char* name;
    void (*set)(OxaConfig&);
    std::vector<std::string> lines; // between PAGESTATUS=START and RESOLUTION
};

// Only orientation 1 is PORTRAIT; only collate 1 turns copies into QTY=1, while 0 or 2 print
// COPIES with dmCopies; only duplex 2 and 3 write DUPLEX=ON plus a binding, and 0, 1 and 4 write
// DUPLEX=OFF with no binding.
const SideCase kSideCases[] = {
    {"AllZero", [](OxaConfig&) {}, {"ORIENTATION=LANDSCAPE", "COPIES=0", "DUPLEX=OFF"}},
    {"Portrait",
     [](OxaConfig& c) { c.sOrientation = 1; },
     {"ORIENTATION=PORTRAIT", "COPIES=0", "DUPLEX=OFF"}},
    {"OrientationTwoIsLandscape",
     [](OxaConfig& c) { c.sOrientation = 2; },
     {"ORIENTATION=LANDSCAPE", "COPIES=0", "DUPLEX=OFF"}},
    {"CollatedCopies",
     [](OxaConfig& c) {
         c.dmCollate = 1;
         c.dmCopies = 5;
     },
     {"ORIENTATION=LANDSCAPE", "QTY=1", "DUPLEX=OFF"}},
    {"UncollatedCopies",
     [](OxaConfig& c) {
         c.dmCollate = 0;
         c.dmCopies = 3;
     },
     {"ORIENTATION=LANDSCAPE", "COPIES=3", "DUPLEX=OFF"}},
    {"CollateTwoIsUncollated",
     [](OxaConfig& c) {
         c.dmCollate = 2;
         c.dmCopies = 4;
     },
     {"ORIENTATION=LANDSCAPE", "COPIES=4", "DUPLEX=OFF"}},
    {"DuplexLongEdge",
     [](OxaConfig& c) { c.sDuplex = 2; },
     {"ORIENTATION=LANDSCAPE", "COPIES=0", "DUPLEX=ON", "BINDING=LONGEDGE"}},
    {"DuplexShortEdge",
     [](OxaConfig& c) { c.sDuplex = 3; },
     {"ORIENTATION=LANDSCAPE", "COPIES=0", "DUPLEX=ON", "BINDING=SHORTEDGE"}},
    {"SimplexOne",
     [](OxaConfig& c) { c.sDuplex = 1; },
     {"ORIENTATION=LANDSCAPE", "COPIES=0", "DUPLEX=OFF"}},
    {"DuplexFourIsOff",
     [](OxaConfig& c) { c.sDuplex = 4; },
     {"ORIENTATION=LANDSCAPE", "COPIES=0", "DUPLEX=OFF"}},
};

class SideOptionLines : public ::testing::TestWithParam<SideCase> {};

TEST_P(SideOptionLines, AreWrittenInOrder) {
    // The expected side is the start line, the case's own lines, then the fixed tail every Letter
    // side at 600 dpi ends with.
    std::vector<std::string> expected = {"@PJL SET PAGESTATUS=START"};
    for (const std::string& line : GetParam().lines)
        expected.push_back("@PJL SET " + line);
    for (const char* line : {"RESOLUTION=600", "PAPERWIDTH=5100", "PAPERLENGTH=6600",
                             "PAPER=LETTER", "DATATYPE=0", "DOTCOUNT=0", "PAGESTATUS=END"})
        expected.push_back(std::string("@PJL SET ") + line);
    EXPECT_EQ(LetterSideLines(GetParam().set), expected);
}

// Each instance is named after its case, so a failure names the option that broke.
INSTANTIATE_TEST_SUITE_P(Cases, SideOptionLines, ::testing::ValuesIn(kSideCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A size in pixels at 600 dpi and the PAPER name that size should get.
struct PaperRow {
    int32_t width;
    int32_t length;
    const char* name;
};

// Six different sizes all map to FLS; every other name appears once.
const PaperRow kPaperTable[] = {
    {5100, 6600, "LETTER"}, {5100, 8400, "LEGAL"},     {6600, 10200, "LEDGER"},
    {7016, 9922, "A3"},     {4961, 7016, "A4"},        {3497, 4961, "A5"},
    {2481, 3497, "A6"},     {6071, 8599, "JISB4"},     {4300, 6071, "JISB5"},
    {3024, 4300, "JISB6"},  {4350, 6300, "EXECUTIVE"}, {2475, 5700, "COM10"},
    {2599, 5197, "DL"},     {2693, 3827, "MLTC6"},     {4949, 7800, "FLS"},
    {5100, 7800, "FLS"},    {5197, 7796, "FLS"},       {4874, 7949, "FLS"},
    {4800, 7800, "FLS"},    {5100, 8100, "FLS"},       {3300, 5100, "INVOICE"},
    {6378, 9213, "MLTM8K"}, {4607, 6378, "MLTM16K"},   {2175, 3898, "MLT114X224"},
};

// The PAPER line and the paper size lines of one side of width x length pixels.
struct PaperLines {
    // Full text of the PAPERWIDTH, PAPERLENGTH and PAPER lines, empty when the side was too short.
    std::string width;
    std::string length;
    std::string paper;
};

// The sheet is always 8500 x 11000 thousandths of an inch; only the side rectangle and dpi decide
// the paper lines. The three lines sit sixth, fifth and fourth from the end, before DATATYPE,
// DOTCOUNT and PAGESTATUS=END.
PaperLines SidePaper(int32_t dpiX, int32_t dpiY, OxaRect rect, int32_t dmPaper = 0,
                     int32_t sScale = 0) {
    JobHost job;
    job.config().dmPaper = dmPaper;
    job.config().sScale = sScale;
    job.DocBegin();
    job.SheetBegin(Sheet(dpiX, dpiY, 8500, 11000));
    job.Side(rect);
    std::vector<std::string> side = SideLines(job.Lines(), 0);
    // A side with fewer than nine lines answers empty strings, so the comparisons fail instead of
    // indexing outside the vector.
    if (side.size() < 9)
        return {};
    return {side[side.size() - 6], side[side.size() - 5], side[side.size() - 4]};
}

std::string PaperLine(const char* name) {
    return std::string("@PJL SET PAPER=") + name;
}

TEST(PaperName, EveryRowOfTheTableAt600Dpi) {
    for (const PaperRow& row : kPaperTable) {
        // At 600 dpi each row must print its own size and name exactly.
        PaperLines lines = SidePaper(600, 600, {0, 0, row.width, row.length});
        EXPECT_EQ(lines.width, "@PJL SET PAPERWIDTH=" + std::to_string(row.width));
        EXPECT_EQ(lines.length, "@PJL SET PAPERLENGTH=" + std::to_string(row.length));
        EXPECT_EQ(lines.paper, PaperLine(row.name)) << row.width << "x" << row.length;
    }
}

TEST(PaperName, At300DpiEveryRowIsHalvedRoundingUp) {
    for (const PaperRow& row : kPaperTable) {
        // Rounding up keeps odd sizes matching: A4 4961 x 7016 becomes 2481 x 3508.
        int32_t width = (row.width + 1) / 2;
        int32_t length = (row.length + 1) / 2;
        EXPECT_EQ(SidePaper(300, 300, {0, 0, width, length}).paper, PaperLine(row.name))
            << row.name;
    }
    // At 300 dpi a 600-dpi size is compared with the halved table: A4 is no paper there, while
    // the invoice size is the halved ledger.
    EXPECT_EQ(SidePaper(300, 300, {0, 0, 4961, 7016}).paper, PaperLine("CUSTOM"));
    // 3300 x 5100 is half of the ledger's 6600 x 10200, so the halved table names it LEDGER rather
    // than INVOICE.
    EXPECT_EQ(SidePaper(300, 300, {0, 0, 3300, 5100}).paper, PaperLine("LEDGER"));
}

TEST(PaperName, OnlyTheVerticalResolutionSelectsThe300DpiTable) {
    // The halved A4 size is A4 when dpiY is 300 even with dpiX 600, and CUSTOM when dpiY is 600;
    // the full A4 size is A4 at dpiY 600 even with dpiX 300.
    EXPECT_EQ(SidePaper(600, 300, {0, 0, 2481, 3508}).paper, PaperLine("A4"));
    EXPECT_EQ(SidePaper(300, 600, {0, 0, 2481, 3508}).paper, PaperLine("CUSTOM"));
    EXPECT_EQ(SidePaper(300, 600, {0, 0, 4961, 7016}).paper, PaperLine("A4"));
}

TEST(PaperName, At1200DpiTheDoubledSizesAreCustom) {
    for (const PaperRow& row : kPaperTable) {
        // The invoice doubled is the ledger's 600-dpi size, which the 1200-dpi table keeps.
        const char* expected = std::string(row.name) == "INVOICE" ? "LEDGER" : "CUSTOM";
        EXPECT_EQ(SidePaper(1200, 1200, {0, 0, 2 * row.width, 2 * row.length}).paper,
                  PaperLine(expected))
            << row.name;
    }
    // The undoubled 600-dpi A4 size is still named A4 at 1200 dpi.
    EXPECT_EQ(SidePaper(1200, 1200, {0, 0, 4961, 7016}).paper, PaperLine("A4"));
}

TEST(PaperName, LandscapeSidesAreCustom) {
    // Swapping width and length gives a size no row has, so every landscape side is CUSTOM.
    for (const PaperRow& row : kPaperTable)
        EXPECT_EQ(SidePaper(600, 600, {0, 0, row.length, row.width}).paper, PaperLine("CUSTOM"))
            << row.name;
}

TEST(PaperName, SizeComesFromTheRectangleNotItsOrigin) {
    // The size is right minus left and bottom minus top: 5200 - 100 = 5100 and 7216 - 200 = 7016,
    // a pair no row has, so CUSTOM.
    PaperLines lines = SidePaper(600, 600, {100, 200, 5200, 7216});
    EXPECT_EQ(lines.width, "@PJL SET PAPERWIDTH=5100");
    EXPECT_EQ(lines.length, "@PJL SET PAPERLENGTH=7016");
    EXPECT_EQ(lines.paper, PaperLine("CUSTOM"));
    // 4971 - 10 = 4961 and 7036 - 20 = 7016 give the A4 row; one pixel over Letter's width is
    // CUSTOM, so matching is exact.
    EXPECT_EQ(SidePaper(600, 600, {10, 20, 4971, 7036}).paper, PaperLine("A4"));
    EXPECT_EQ(SidePaper(600, 600, {0, 0, 5101, 6600}).paper, PaperLine("CUSTOM"));
}

// A dmPaper and sScale pair and the PAPER name expected for a Letter-sized side.
struct UserPaperCase {
    int32_t dmPaper;
    int32_t sScale;
    const char* name;
};

class UserDefinedPaper : public ::testing::TestWithParam<UserPaperCase> {};

TEST_P(UserDefinedPaper, IsCustomUnlessScaled) {
    EXPECT_EQ(SidePaper(600, 600, kLetterSide, GetParam().dmPaper, GetParam().sScale).paper,
              PaperLine(GetParam().name));
}

// With sScale 0 or 2, the tested values 448, 450 and 479 name a Letter side CUSTOM; 447, 480 and
// 1, or sScale 1, 3 or 4, keep LETTER.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserDefinedPaper,
    ::testing::Values(UserPaperCase{450, 0, "CUSTOM"}, UserPaperCase{450, 2, "CUSTOM"},
                      UserPaperCase{450, 1, "LETTER"}, UserPaperCase{450, 3, "LETTER"},
                      UserPaperCase{450, 4, "LETTER"}, UserPaperCase{448, 0, "CUSTOM"},
                      UserPaperCase{479, 2, "CUSTOM"}, UserPaperCase{447, 0, "LETTER"},
                      UserPaperCase{480, 0, "LETTER"}, UserPaperCase{1, 0, "LETTER"}));

// The lines a sheet begin writes before its first side.
std::vector<std::string> MediaLines(void (*set)(OxaConfig&), int16_t mediaSource = 0) {
    // LinesBeforeSide answers the lines between the previous side (or the start) and the given
    // side, here the sheet begin's media lines.
    JobHost job;
    set(job.config());
    job.DocBegin();
    job.SheetBegin(LetterSheet(mediaSource));
    job.Side(kLetterSide);
    return LinesBeforeSide(job.Lines(), 0);
}

// Prefixes each option with "@PJL SET " to build expected lines.
std::vector<std::string> Set(std::initializer_list<std::string> lines) {
    std::vector<std::string> result;
    for (const std::string& line : lines)
        result.push_back("@PJL SET " + line);
    return result;
}

TEST(MediaLines, MediaTypeNames) {
    // Indices 1 to 12 map in this order, so names[index - 1] is the expected name.
    const char* names[] = {"PLAIN",        "RECYCLE",  "ONESIDE",  "SPECIAL",
                           "TRANSPARENCY", "CARDONE",  "CARDTWO",  "ENVELOPE",
                           "PLAINS",       "CARDONES", "CARDTWOS", "RECYCLES"};
    // Static so the lambdas can read it without capturing, which lets them convert to the plain
    // function pointer MediaLines takes.
    static int32_t index;
    for (index = 1; index <= 12; ++index)
        EXPECT_EQ(MediaLines([](OxaConfig& c) { c.sMediaTypeIndex = index; }),
                  Set({std::string("MEDIATYPE=") + names[index - 1]}));
    // The loop runs once with -1 and once with 13, the values just outside 1..12; neither writes a
    // MEDIATYPE line.
    for (index = -1; index <= 13; index += 14)
        EXPECT_EQ(MediaLines([](OxaConfig& c) { c.sMediaTypeIndex = index; }), Set({}));
    EXPECT_EQ(MediaLines([](OxaConfig& c) { c.sMediaTypeIndex = 0; }), Set({}));
}

TEST(MediaLines, MediaSourceNames) {
    const char* trays[] = {"TRAY1", "TRAY2", "TRAY3", "TRAY4", "TRAY5", "MANUALFEED"};
    auto none = [](OxaConfig&) {};
    // Sources 1 to 6 are trays 1 to 5 and manual feed.
    for (int16_t source = 1; source <= 6; ++source)
        EXPECT_EQ(MediaLines(none, source), Set({std::string("MEDIASOURCE=") + trays[source - 1]}));
    EXPECT_EQ(MediaLines(none, 256), Set({"MEDIASOURCE=AUTO"}));
    // 255 and 257 check that only 256 exactly means AUTO.
    for (int16_t source : {0, 7, 255, 257, -1})
        EXPECT_EQ(MediaLines(none, source), Set({})) << source;
}

TEST(MediaLines, MediaTypeThenSource) {
    // The media type line is written before the media source line.
    EXPECT_EQ(MediaLines([](OxaConfig& c) { c.sMediaTypeIndex = 8; }, 6),
              Set({"MEDIATYPE=ENVELOPE", "MEDIASOURCE=MANUALFEED"}));
}

// A test name, a config setter and the exact media lines of the first sheet.
struct CoverCase {
    const char* name;
    void (*set)(OxaConfig&);
    std::vector<std::string> lines;
};

// Each case runs on LetterSheet(3), hence MEDIASOURCE=TRAY3. Front media replaces MEDIATYPE with
// the cover's type, a cover without front media writes no MEDIATYPE even with index 1, and bins 7
// and 256 give no COVERTRAY line.
const CoverCase kCoverCases[] = {
    {"MediaAndTray",
     [](OxaConfig& c) {
         c.sFrontCover = 1;
         c.sFrontMediaIndex = 6;
         c.sFrontBin = 2;
         c.sMediaTypeIndex = 1;
     },
     Set({"COVERMEDIATYPE=CARDONE", "MEDIATYPE=CARDONE", "COVERTRAY=TRAY2", "MEDIASOURCE=TRAY3"})},
    {"TrayWithoutMedia",
     [](OxaConfig& c) {
         c.sFrontCover = 2;
         c.sFrontBin = 6;
         c.sMediaTypeIndex = 1;
     },
     Set({"COVERTRAY=MANUALFEED", "MEDIASOURCE=TRAY3"})},
    {"MediaWithoutTray",
     [](OxaConfig& c) {
         c.sFrontCover = 1;
         c.sFrontMediaIndex = 5;
         c.sFrontBin = 7;
     },
     Set({"COVERMEDIATYPE=TRANSPARENCY", "MEDIATYPE=TRANSPARENCY", "MEDIASOURCE=TRAY3"})},
    {"AutoIsNoCoverTray",
     [](OxaConfig& c) {
         c.sFrontCover = 1;
         c.sFrontBin = 256;
     },
     Set({"MEDIASOURCE=TRAY3"})},
    {"NoCoverUsesTheMediaType",
     [](OxaConfig& c) {
         // With sFrontCover 0 the front media and bin are ignored.
         c.sFrontMediaIndex = 6;
         c.sFrontBin = 2;
         c.sMediaTypeIndex = 12;
     },
     Set({"MEDIATYPE=RECYCLES", "MEDIASOURCE=TRAY3"})},
};

class CoverMedia : public ::testing::TestWithParam<CoverCase> {};

TEST_P(CoverMedia, OnTheFirstSheet) {
    JobHost job;
    GetParam().set(job.config());
    job.DocBegin();
    job.SheetBegin(LetterSheet(3));
    job.Side(kLetterSide);
    EXPECT_EQ(LinesBeforeSide(job.Lines(), 0), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, CoverMedia, ::testing::ValuesIn(kCoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the first side of a sheet gets media lines; only the first sheet gets cover lines, and the
// second falls back to sMediaTypeIndex 1, PLAIN.
TEST(CoverMedia, LaterSheetsUseTheMediaTypeAndOnlySheetBeginsWriteMedia) {
    JobHost job;
    OxaConfig& c = job.config();
    c.sFrontCover = 1;
    c.sFrontMediaIndex = 6;
    c.sFrontBin = 2;
    c.sMediaTypeIndex = 1;
    job.DocBegin();
    for (int sheet = 0; sheet < 2; ++sheet) {
        job.SheetBegin(LetterSheet(256));
        job.Side(kLetterSide);
        job.Side(kLetterSide);
        job.SheetEnd();
    }
    std::vector<std::string> lines = job.Lines();
    EXPECT_EQ(LinesBeforeSide(lines, 0), Set({"COVERMEDIATYPE=CARDONE", "MEDIATYPE=CARDONE",
                                              "COVERTRAY=TRAY2", "MEDIASOURCE=AUTO"}));
    EXPECT_EQ(LinesBeforeSide(lines, 1), Set({}));
    EXPECT_EQ(LinesBeforeSide(lines, 2), Set({"MEDIATYPE=PLAIN", "MEDIASOURCE=AUTO"}));
    EXPECT_EQ(LinesBeforeSide(lines, 3), Set({}));
}

// DocBegin brings the cover back, so the first sheet of each of the two documents writes the cover
// media (index 7, CARDTWO).
TEST(CoverMedia, ANewDocumentStartsWithTheCoverAgain) {
    JobHost job;
    job.config().sFrontCover = 1;
    job.config().sFrontMediaIndex = 7;
    for (int document = 0; document < 2; ++document) {
        job.DocBegin();
        job.SheetBegin(LetterSheet());
        job.Side(kLetterSide);
        job.SheetEnd();
        job.DocEnd();
    }
    std::vector<std::string> lines = job.Lines();
    for (size_t side : {0u, 1u})
        EXPECT_EQ(LinesBeforeSide(lines, side),
                  Set({"COVERMEDIATYPE=CARDTWO", "MEDIATYPE=CARDTWO"}));
}

// uNewSide is set by SideBegin and cleared by the first note, which resets the data type: side 1
// is 0x01 | 0x04 = 5, side 2 has no note and keeps 5, side 3 starts over at 0x82 = 130.
TEST(SideEnd, DataTypeIsResetByTheFirstConversionOfASideOnly) {
    JobHost job;
    job.DocBegin();
    job.SheetBegin(LetterSheet());
    // Side 1: two object kinds; side 2: no conversion keeps them; side 3: one new kind.
    job.SideBegin(kLetterSide);
    EXPECT_EQ(job.state()->uNewSide, 1u);
    OxaDataTypeNote(job.state(), 0x01);
    EXPECT_EQ(job.state()->uNewSide, 0u);
    OxaDataTypeNote(job.state(), 0x04);
    job.SideEnd();
    job.Side(kLetterSide);
    job.SideBegin(kLetterSide);
    OxaDataTypeNote(job.state(), 0x82);
    job.SideEnd();
    std::vector<std::string> lines = job.Lines();
    const char* expected[] = {"@PJL SET DATATYPE=5", "@PJL SET DATATYPE=5",
                              "@PJL SET DATATYPE=130"};
    for (size_t side = 0; side < 3; ++side) {
        std::vector<std::string> s = SideLines(lines, side);
        ASSERT_GE(s.size(), 3u);
        // DATATYPE is the third line from the end, before DOTCOUNT and PAGESTATUS=END.
        EXPECT_EQ(s[s.size() - 3], expected[side]) << side;
    }
}

TEST(SideEnd, DataTypeIsPrintedAsASigned32BitNumber) {
    JobHost job;
    job.DocBegin();
    job.SheetBegin(LetterSheet());
    job.SideBegin(kLetterSide);
    // All bits set print as -1, not 4294967295.
    job.state()->uDataType = 0xFFFFFFFFu;
    job.SideEnd();
    std::vector<std::string> s = SideLines(job.Lines(), 0);
    EXPECT_EQ(s[s.size() - 3], "@PJL SET DATATYPE=-1");
}

// iSide starts at 1 and stays one ahead of uSidesDone; uSheetSidesDone restarts at each sheet
// begin; uSheetsDone grows only at SheetEnd.
TEST(Counters, NumberSheetsAndSides) {
    JobHost job;
    OxaState* st = job.state();
    job.DocBegin();
    EXPECT_EQ(st->iSide, 1);
    for (uint32_t sheet = 0; sheet < 2; ++sheet) {
        job.SheetBegin(LetterSheet());
        EXPECT_EQ(st->uSheetSidesDone, 0u);
        for (uint32_t side = 0; side < 2; ++side) {
            job.Side(kLetterSide);
            EXPECT_EQ(st->uSheetSidesDone, side + 1);
            EXPECT_EQ(st->uSidesDone, sheet * 2 + side + 1);
            EXPECT_EQ(st->iSide, static_cast<int32_t>(sheet * 2 + side + 2));
        }
        EXPECT_EQ(st->uSheetsDone, sheet);
        EXPECT_EQ(job.SheetEnd(), 0);
        EXPECT_EQ(st->uSheetsDone, sheet + 1);
    }
    // A new document resets iSide to 1 while uSidesDone keeps counting across documents.
    job.DocBegin();
    EXPECT_EQ(st->iSide, 1);
    EXPECT_EQ(st->uSidesDone, 4u);
}

TEST(SheetBegin, KeepsResolutionPaperAndMedia) {
    JobHost job;
    OxaState* st = job.state();
    std::string longName(60, 'm');
    // Pixel sizes are thousandths of an inch times dpi over 1000: 8500 at 300 dpi is 2550, 11000
    // at 600 dpi is 6600.
    OxaSheetInfo sheet = Sheet(300, 600, 8500, 11000, 256, longName.c_str());
    sheet.uDocStartArg = 77;
    EXPECT_EQ(job.SheetBegin(sheet), 0);
    EXPECT_EQ(st->iDpiX, 300);
    EXPECT_EQ(st->iDpiY, 600);
    EXPECT_EQ(st->iPaperWidthPx, 2550);
    EXPECT_EQ(st->iPaperLengthPx, 6600);
    EXPECT_EQ(st->iPaperWidth, 8500);
    EXPECT_EQ(st->iPaperLength, 11000);
    EXPECT_EQ(st->sMediaSource, 256);
    // The media name keeps only its first 37 characters.
    EXPECT_EQ(std::string(st->cMediaName), longName.substr(0, 37));

    sheet = Sheet(600, 600, 8268, 11693, 1, nullptr); // A4 in thousandths of an inch
    EXPECT_EQ(job.SheetBegin(sheet), 0);
    // The pixel sizes are cut, not rounded: 8268 * 600 / 1000 = 4960.8 gives 4960, and 11693 * 600
    // / 1000 = 7015.8 gives 7015.
    EXPECT_EQ(st->iPaperWidthPx, 4960);
    EXPECT_EQ(st->iPaperLengthPx, 7015);
    EXPECT_STREQ(st->cMediaName, "");
    // A null sheet record is refused with -4.
    EXPECT_EQ(job.host.Call<OxaOpSheetBegin>(OXA_OP_SHEET_BEGIN, nullptr), -4);
}

TEST(SheetBegin, StartsThePrinterDocumentOnlyBeforeTheFirstSheetEnds) {
    JobHost job;
    OxaState* st = job.state();
    job.DocBegin();
    job.SheetBegin(LetterSheet());
    // The first sheet begin sets the stream to JBIG, points format A at the state's own format and
    // gives format B zero format and plane values.
    EXPECT_EQ(st->stream.uMode, GSD_MODE_JBIG);
    EXPECT_EQ(st->stream.pFormatA, &st->format);
    ASSERT_NE(st->stream.pFormatB, nullptr);
    EXPECT_EQ(st->stream.pFormatB->uFormat, 0u);
    EXPECT_EQ(st->stream.pFormatB->uPlanes, 0u);
    job.Side(kLetterSide);
    job.SheetEnd();
    // After the first sheet end the mode is cleared by hand; the next sheet begin leaves it 0, so
    // it no longer starts the printer document.
    st->stream.uMode = 0;
    job.SheetBegin(LetterSheet());
    EXPECT_EQ(st->stream.uMode, 0u);
}

TEST(SideBegin, KeepsTheRectangleAndRejectsANullRecord) {
    JobHost job;
    job.DocBegin();
    job.SheetBegin(LetterSheet());
    EXPECT_EQ(job.SideBegin({1, 2, 3, 4}), 0);
    EXPECT_EQ(job.state()->sideRect.left, 1);
    EXPECT_EQ(job.state()->sideRect.bottom, 4);
    // A null record is refused with -4, as for sheet begin.
    EXPECT_EQ(job.host.Call<OxaOpSideBeginEx>(OXA_OP_SIDE_BEGIN_EX, nullptr), -4);
}

TEST(HostWriteFailure, StaysAndEndsAllWriting) {
    JobHost job;
    job.DocBegin();
    job.SheetBegin(LetterSheet());
    EXPECT_EQ(job.Side(kLetterSide), 0);
    // Everything up to here has reached the host; its next write fails.
    job.SideBegin(kLetterSide);
    // Writes already recorded and the text so far, to prove nothing reaches the host after the
    // failure.
    const size_t writes = job.host.writeSizes().size();
    const std::string written = job.host.OutputText();
    // The next write to the host fails with error 7.
    job.host.FailWriteAt(static_cast<uint32_t>(writes) + 1, 7);
    EXPECT_EQ(job.SideEnd(), 0); // the failure comes after its page end
    // From then on every side returns -6, while sheet, document and job ends still return 0.
    EXPECT_EQ(job.Side(kLetterSide), -6);
    EXPECT_EQ(job.SheetEnd(), 0);
    job.SheetBegin(LetterSheet());
    EXPECT_EQ(job.Side(kLetterSide), -6);
    EXPECT_EQ(job.DocEnd(), 0);
    EXPECT_EQ(job.JobEnd(), 0);
    // The host's error code stays in the stream's output state.
    EXPECT_EQ(job.state()->stream.output.iError, 7);
    // The host records no write after the failing one and its text is unchanged.
    EXPECT_EQ(job.host.writeSizes().size(), writes);
    EXPECT_EQ(job.host.OutputText(), written);
}

} // namespace
