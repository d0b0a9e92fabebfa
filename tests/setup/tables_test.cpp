// The launcher's tables as a whole, against tables written out here: every system language that
// selects an installer language, every string id with its folder, and the English string table
// of the resource file, text for text. A swapped folder name, a language mapped to its neighbour
// or a string changed anywhere fails here.
#include "core/languages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One expected row: the installer language id, the folder that id maps to and back from, the
// English display name the resource file must hold under that id, and the system LANGIDs that
// select it.
struct Language {
    int id;
    const wchar_t* folder;
    const char* english;
    std::vector<uint16_t> langIds; // the system languages it is the default for
};

// Built once as a function-local static; ids run 151 to 178 in table order, and English (156)
// lists no LANGIDs because it is the answer for every LANGID listed nowhere.
const std::vector<Language>& Languages() {
    static const std::vector<Language> table = {
        {151, L"Arabic", "Arabic", {1025}},
        {152, L"Catalan", "Catalan", {1027}},
        {153, L"Czech", "Czech", {1029}},
        {154, L"Danish", "Danish", {1030}},
        {155, L"Dutch", "Dutch", {1043, 2067}},
        {156, L"English", "English", {}},
        {157, L"Finnish", "Finnish", {1035}},
        {158, L"French", "French", {1036, 2060, 3084, 4108, 5132, 6156}},
        {159, L"German", "German", {1031, 2055, 3079, 4103, 5127}},
        {160, L"Greek", "Greek", {1032}},
        {161, L"Hungarian", "Hungarian", {1038}},
        {162, L"Italian", "Italian", {1040, 2064}},
        {163, L"Japanese", "Japanese", {1041}},
        {164, L"Korean", "Korean", {1042, 2066}},
        {165, L"Lithuanian", "Lithuanian", {1063}},
        {166, L"Norwegian", "Norwegian", {1044, 2068}},
        {167, L"Polish", "Polish", {1045}},
        {168, L"Portuguese", "Portuguese", {1046, 2070}},
        {169, L"Romanian", "Romanian", {1048}},
        {170, L"Russian", "Russian", {1049}},
        {171, L"S_Chinese", "Simplified Chinese", {2052, 3076}},
        {172, L"Slovakian", "Slovakian", {1051}},
        {173, L"Spanish", "Spanish", {1034,  2058,  3082,  4106,  5130,  6154,  7178,
                                      8202,  9226,  10250, 11274, 12298, 13322, 14346,
                                      15370, 16394, 17418, 18442, 19466, 20490}},
        {174, L"Swedish", "Swedish", {1053, 2077}},
        {175, L"T_Chinese", "Traditional Chinese", {1028}},
        {176, L"Thai", "Thai", {1054}},
        {177, L"Turkish", "Turkish", {1055}},
        {178, L"Vietnamese", "Vietnamese", {1066}},
    };
    return table;
}

TEST(LanguageTable, EveryListedSystemLanguageSelectsItsLanguageAndAllOthersEnglish) {
    std::map<uint16_t, int> expected;
    for (const Language& language : Languages())
        for (uint16_t langId : language.langIds)
            expected[langId] = language.id;
    // The rows' lists add up to 62 LANGIDs; a LANGID entered under two languages would collapse
    // into one map key and make this count fall short.
    ASSERT_EQ(expected.size(), 62u);
    // The counter is 32-bit so the loop can include 0xFFFF and still end; a 16-bit counter would
    // wrap to 0 and never stop.
    for (uint32_t langId = 0; langId <= 0xFFFF; ++langId) {
        auto found = expected.find(static_cast<uint16_t>(langId));
        // Any LANGID not in the table must select English, id 156, so a stray mapping anywhere
        // among the 65536 values fails.
        int id = found != expected.end() ? found->second : 156;
        ASSERT_EQ(SetupLanguageIdFromLangId(static_cast<uint16_t>(langId)), id)
            << "LANGID " << langId;
    }
}

TEST(LanguageTable, EveryIdHasItsFolderAndEveryFolderItsId) {
    // Checked first so that a dropped or added language cannot slip past the loop below.
    ASSERT_EQ(Languages().size(), 28u);
    for (const Language& language : Languages()) {
        EXPECT_EQ(std::wstring(SetupFolderFromLanguageId(language.id)), language.folder)
            << language.id;
        // The reverse lookup closes the loop: two folders swapped between ids fail in one
        // direction or the other.
        EXPECT_EQ(SetupLanguageIdFromFolder(language.folder), language.id) << language.id;
    }
}

// "#define NAME value" lines of a header.
std::map<std::string, int> Defines(const std::string& path) {
    std::map<std::string, int> values;
    std::ifstream in(path);
    std::string directive, name, value;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        // Only lines whose first three words all read and whose first word is "#define" count;
        // atoi turns a non-numeric value into 0.
        if (words >> directive >> name >> value && directive == "#define")
            values[name] = std::atoi(value.c_str());
    }
    return values;
}

// The string table of one LANGUAGE block of the resource file: id -> text.
std::map<int, std::string> StringTable(const std::string& path, const std::string& language,
                                       const std::map<std::string, int>& ids) {
    std::map<int, std::string> strings;
    std::ifstream in(path);
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        // Any line starting with "LANGUAGE " opens a block, and only an exact match of the whole
        // rest of the line turns collection on, so every other language's entries are skipped.
        if (line.rfind("LANGUAGE ", 0) == 0) {
            inBlock = line == "LANGUAGE " + language;
            continue;
        }
        size_t quote = line.find('"');
        if (!inBlock || quote == std::string::npos)
            continue;
        // The name is the first word before the first quote.
        std::istringstream words(line.substr(0, quote));
        std::string name;
        words >> name;
        // The text is everything between the first and the last quote on the line.
        size_t end = line.rfind('"');
        auto id = ids.find(name);
        // A name not found among the header's defines lands under key -1, so it shows up as an
        // extra entry and fails the whole-map comparison.
        strings[id != ids.end() ? id->second : -1] = line.substr(quote + 1, end - quote - 1);
    }
    return strings;
}

TEST(LanguageTable, TheEnglishStringsAreTheDisplayNamesAndTheDialogsTexts) {
    // The build supplies the setup source directory that both file paths are built from.
    const std::string setup = OXA_SETUP_SOURCE;
    // Ids 191 to 193 are the dialog's button and label texts; the loop adds the 28 display names.
    std::map<int, std::string> expected = {{191, "OK"}, {192, "Cancel"}, {193, "Select Language:"}};
    for (const Language& language : Languages())
        expected[language.id] = language.english;
    EXPECT_EQ(StringTable(setup + "/win32/strings.rc", "LANG_ENGLISH, SUBLANG_ENGLISH_US",
                          Defines(setup + "/core/language_ids.h")),
              expected);
}

} // namespace
