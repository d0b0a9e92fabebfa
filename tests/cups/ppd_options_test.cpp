// The PPD's options against the host library's tables, and a job's choices read back.
#include "ppd_options.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace {

// The lookup keeps its own copy of the map and answers nullopt for any keyword the map lacks.
ChoiceLookup Choices(const std::map<std::string, std::string>& choices) {
    return [choices](const std::string& keyword) -> std::optional<std::string> {
        auto it = choices.find(keyword);
        return it != choices.end() ? std::optional<std::string>(it->second) : std::nullopt;
    };
}

// The list of refused choices that ApplyChoices returns is dropped here.
JobOptions Apply(const std::map<std::string, std::string>& choices) {
    JobOptions job;
    ApplyChoices(Choices(choices), job);
    return job;
}

TEST(PaperFromChoice, NamesSizesAndPwgNamesGiveThePaper) {
    struct Case {
        const char* choice;
        const char* paper; // null: a custom size
        int32_t width600;
        int32_t length600;
    };
    // Sizes are in dots at 600 dpi: A4 at 210 mm is 210 / 25.4 * 600 = 4960.6, giving 4961, and
    // Custom.612x792 has no unit, so it is taken as points, 612 / 72 * 600 = 5100; iso_a7 matches
    // no named paper and becomes a custom size.
    const Case cases[] = {
        {"A4", "a4", 4961, 7016},
        {"letter", "letter", 5100, 6600},
        {"Tabloid", "ledger", 6600, 10200},
        {"FanFoldGermanLegal", "folio", 5100, 7800},
        {"270x390mm", "8k", 6378, 9213},
        {"na_letter_8.5x11in", "letter", 5100, 6600},
        {"iso_a5_148x210mm", "a5", 3497, 4961},
        {"na-legal", "legal", 5100, 8400},
        {"Custom.612x792", nullptr, 5100, 6600},
        {"Custom.100x150mm", nullptr, 2362, 3543},
        {"Custom.6x4in", nullptr, 2400, 3600},
        {"iso_a7_74x105mm", nullptr, 1748, 2480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        std::optional<PaperSize> paper = PaperFromChoice(c.choice);
        ASSERT_TRUE(paper.has_value());
        EXPECT_EQ(paper->width600, c.width600);
        EXPECT_EQ(paper->length600, c.length600);
        if (c.paper != nullptr)
            EXPECT_EQ(paper->name, c.paper);
        else
            EXPECT_EQ(paper->dmPaper, 256);
    }
    // Refused choices are an unknown name, an empty custom size, a size of half an inch and one of
    // thirty metres, an unknown unit, and sizes that are not numbers.
    for (const char* bad : {"Bogus", "Custom.", "Custom.0.5x0.5in", "Custom.100x3000cm",
                            "Custom.100x150furlong", "Custom.nanxnan"})
        EXPECT_FALSE(PaperFromChoice(bad).has_value()) << bad;
}

// Apply({}) gives the defaults; in the full set "Custom." is stripped from HoldKey and
// ConfigSection, and a HoldKey of "None" leaves no key at all.
TEST(ApplyChoices, EveryOptionSetsItsJobField) {
    JobOptions defaults = Apply({});
    EXPECT_EQ(defaults.paper.name, "a4");
    EXPECT_EQ(defaults.dpi, 600);
    EXPECT_EQ(defaults.duplex, DuplexMode::Off);
    EXPECT_EQ(defaults.tray, 256);
    EXPECT_EQ(defaults.mediaType, 0);
    EXPECT_FALSE(defaults.holdKey.has_value());
    EXPECT_TRUE(defaults.iniSection.empty());

    JobOptions job = Apply({{"PageSize", "Letter"},
                            {"Resolution", "1200dpi"},
                            {"Duplex", "DuplexTumble"},
                            {"InputSlot", "Manual"},
                            {"MediaType", "transparency"},
                            {"Collate", "True"},
                            {"CoverMode", "Copy"},
                            {"CoverMedia", "Cardtwo"},
                            {"CoverTray", "Tray3"},
                            {"Booklet", "True"},
                            {"HoldKey", "Custom.4711"},
                            {"SectionKey", "sales"},
                            {"ConfigSection", "Custom.draft-1.2_x"}});
    EXPECT_EQ(job.paper.name, "letter");
    EXPECT_EQ(job.dpi, 1200);
    EXPECT_EQ(job.duplex, DuplexMode::ShortEdge);
    EXPECT_EQ(job.tray, 6);
    EXPECT_EQ(job.mediaType, 5);
    EXPECT_TRUE(job.collate);
    EXPECT_EQ(job.cover, 2);
    EXPECT_EQ(job.coverMedia, 7);
    EXPECT_EQ(job.coverTray, 3);
    EXPECT_TRUE(job.booklet);
    EXPECT_EQ(job.holdKey, "4711");
    EXPECT_EQ(job.sectionKey, "sales");
    EXPECT_EQ(job.iniSection, "draft-1.2_x");
    EXPECT_FALSE(Apply({{"HoldKey", "None"}}).holdKey.has_value());
}

// Each bad choice gives exactly one refusal that names the option, and its field keeps the value
// it would have with no choice at all.
TEST(ApplyChoices, AChoiceThePrinterLacksIsRefusedByNameAndTheDefaultApplies) {
    JobOptions defaults = Apply({});
    struct Case {
        std::map<std::string, std::string> choices;
        const char* message;
        std::function<bool(const JobOptions&)> isDefault;
    };
    const Case cases[] = {
        {{{"PageSize", "Bogus"}},
         "PageSize 'Bogus'",
         [&](const JobOptions& j) { return j.paper.name == defaults.paper.name; }},
        {{{"Resolution", "450dpi"}},
         "Resolution '450dpi' is not offered",
         [](const JobOptions& j) { return j.dpi == 600; }},
        {{{"InputSlot", "Tray9"}},
         "InputSlot 'Tray9' is not offered",
         [](const JobOptions& j) { return j.tray == 256; }},
        {{{"HoldKey", std::string(65, '7')}},
         "HoldKey must hold 1 to 64 characters",
         [](const JobOptions& j) { return !j.holdKey; }},
        // A section name selects a section: never a path or a second argument.
        {{{"ConfigSection", "../../etc/passwd"}},
         "is not a section name",
         [](const JobOptions& j) { return j.iniSection.empty(); }},
        {{{"ConfigSection", "a,b"}},
         "is not a section name",
         [](const JobOptions& j) { return j.iniSection.empty(); }},
        {{{"ConfigSection", "Custom.a b"}},
         "is not a section name",
         [](const JobOptions& j) { return j.iniSection.empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choices.begin()->second);
        JobOptions job;
        std::vector<std::string> refused = ApplyChoices(Choices(c.choices), job);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].find(c.message), std::string::npos) << refused[0];
        EXPECT_TRUE(c.isDefault(job));
    }
    JobOptions job;
    // "300DPI" is accepted, so the dpi suffix is matched without regard to case.
    EXPECT_TRUE(ApplyChoices(Choices({{"Resolution", "300DPI"}}), job).empty());
    EXPECT_EQ(job.dpi, 300);
}

// Every paper, tray and media type of the tables is in the built PPD, and every choice the PPD
// offers is one the filter understands: the PPD is generated from the same tables.
class BuiltPpd : public ::testing::Test {
  protected:
    void SetUp() override {
        ppd_ = ppdOpenFile(OXA_PPD_FILE);
        ASSERT_NE(ppd_, nullptr) << OXA_PPD_FILE;
    }
    void TearDown() override { ppdClose(ppd_); }
    ppd_file_t* ppd_ = nullptr;
};

// PPD sizes are in points: width600 * 0.12 equals width600 * 72 / 600, and the tolerance of one
// point allows for rounding; num_sizes counts every named paper plus Custom.
TEST_F(BuiltPpd, OffersEveryPaperAtItsSize) {
    for (const PaperSize& paper : NamedPapers()) {
        SCOPED_TRACE(paper.name);
        ppd_size_t* size = ppdPageSize(ppd_, PaperKeyword(paper).c_str());
        ASSERT_NE(size, nullptr);
        EXPECT_NEAR(size->width, paper.width600 * 0.12, 1.0);
        EXPECT_NEAR(size->length, paper.length600 * 0.12, 1.0);
        EXPECT_EQ(PaperFromChoice(size->name)->name, paper.name);
    }
    EXPECT_EQ(static_cast<size_t>(ppd_->num_sizes), NamedPapers().size() + 1); // and Custom
    EXPECT_STREQ(ppdFindOption(ppd_, "PageSize")->defchoice, "A4");
}

// Applying each PPD choice alone must give one distinct value per choice, the table entries plus
// one default, and the PPD's default choice must give the same value as no choice at all.
TEST_F(BuiltPpd, EveryChoiceMapsToADistinctJobValue) {
    struct Field {
        const char* option;
        size_t tableEntries; // besides the printer's default or automatic choice
        std::function<int32_t(const JobOptions&)> value;
    };
    const Field fields[] = {
        {"InputSlot", TrayNames().size(), [](const JobOptions& j) { return j.tray; }},
        {"MediaType", MediaTypeNames().size(), [](const JobOptions& j) { return j.mediaType; }},
        {"CoverMedia", MediaTypeNames().size(), [](const JobOptions& j) { return j.coverMedia; }},
        {"CoverTray", TrayNames().size(), [](const JobOptions& j) { return j.coverTray; }},
        {"Resolution", 2, [](const JobOptions& j) { return j.dpi; }},
        {"Duplex", 2, [](const JobOptions& j) { return static_cast<int32_t>(j.duplex); }},
        {"CoverMode", 2, [](const JobOptions& j) { return j.cover; }},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.option);
        ppd_option_t* option = ppdFindOption(ppd_, field.option);
        ASSERT_NE(option, nullptr);
        std::set<int32_t> values;
        for (int i = 0; i < option->num_choices; ++i)
            values.insert(field.value(Apply({{field.option, option->choices[i].choice}})));
        EXPECT_EQ(values.size(), field.tableEntries + 1);
        EXPECT_EQ(static_cast<size_t>(option->num_choices), field.tableEntries + 1);
        EXPECT_EQ(field.value(Apply({{field.option, option->defchoice}})), field.value(Apply({})));
    }
    // The three text options must be custom options in the PPD, since their values are free text
    // and no fixed list of choices could hold them.
    for (const char* text : {"HoldKey", "SectionKey", "ConfigSection"}) {
        ppd_coption_t* custom = ppdFindCustomOption(ppd_, text);
        ASSERT_NE(custom, nullptr) << text;
    }
}

} // namespace
#pragma GCC diagnostic pop
