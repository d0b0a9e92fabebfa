// The launcher's language table: which system language selects which installer language, and
// the folder names of the package.
#include "core/languages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LangIdCase {
    uint16_t langId;
    int expected;
};

class DefaultLanguage : public testing::TestWithParam<LangIdCase> {};

TEST_P(DefaultLanguage, IsSelectedByTheSystemLanguage) {
    EXPECT_EQ(SetupLanguageIdFromLangId(GetParam().langId), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefaultLanguage,
    testing::Values(LangIdCase{3079, IDS_LANG_GERMAN},     // German, Austria
                    LangIdCase{1031, IDS_LANG_GERMAN},     // German, Germany
                    LangIdCase{5127, IDS_LANG_GERMAN},     // German, Liechtenstein
                    LangIdCase{2066, IDS_LANG_KOREAN},     // Korean (Johab)
                    LangIdCase{3076, IDS_LANG_S_CHINESE},  // Chinese, Hong Kong
                    LangIdCase{2052, IDS_LANG_S_CHINESE},  // Chinese, PRC
                    LangIdCase{1028, IDS_LANG_T_CHINESE},  // Chinese, Taiwan
                    LangIdCase{1034, IDS_LANG_SPANISH},    // Spanish, traditional sort
                    LangIdCase{20490, IDS_LANG_SPANISH},   // Spanish, Puerto Rico
                    LangIdCase{2067, IDS_LANG_DUTCH},      // Dutch, Belgium
                    LangIdCase{6156, IDS_LANG_FRENCH},     // French, Monaco
                    LangIdCase{2070, IDS_LANG_PORTUGUESE}, // Portuguese, Portugal
                    LangIdCase{2077, IDS_LANG_SWEDISH},    // Swedish, Finland
                    LangIdCase{1025, IDS_LANG_ARABIC},     // Arabic, Saudi Arabia
                    LangIdCase{1066, IDS_LANG_VIETNAMESE}, // Vietnamese
                    LangIdCase{1033, IDS_LANG_ENGLISH},    // English, United States
                    LangIdCase{2057, IDS_LANG_ENGLISH},    // English, United Kingdom
                    LangIdCase{2049, IDS_LANG_ENGLISH},    // Arabic, Iraq: not listed
                    LangIdCase{1050, IDS_LANG_ENGLISH},    // Croatian: not listed
                    LangIdCase{0, IDS_LANG_ENGLISH}, LangIdCase{0xFFFF, IDS_LANG_ENGLISH}));

TEST(LanguageFolders, EveryLanguageHasItsOwnFolder) {
    for (int id = IDS_LANG_ARABIC; id <= IDS_LANG_VIETNAMESE; ++id) {
        const wchar_t* folder = SetupFolderFromLanguageId(id);
        EXPECT_EQ(SetupLanguageIdFromFolder(folder), id) << id;
        if (id != IDS_LANG_ENGLISH) {
            EXPECT_NE(std::wstring(folder), L"English") << id;
        }
    }
}

TEST(LanguageFolders, NamesAreThePackagesOwn) {
    EXPECT_EQ(SetupLanguageIdFromFolder(L"S_Chinese"), IDS_LANG_S_CHINESE);
    EXPECT_EQ(SetupLanguageIdFromFolder(L"T_Chinese"), IDS_LANG_T_CHINESE);
    EXPECT_EQ(SetupLanguageIdFromFolder(L"Slovakian"), IDS_LANG_SLOVAKIAN);
    EXPECT_EQ(std::wstring(SetupFolderFromLanguageId(IDS_LANG_S_CHINESE)), L"S_Chinese");
}

TEST(LanguageFolders, UnknownOrMiscasedNamesAreEnglish) {
    for (const wchar_t* name : {L"german", L"GERMAN", L"German ", L"Klingon", L"", L".", L".."}) {
        EXPECT_EQ(SetupLanguageIdFromFolder(name), IDS_LANG_ENGLISH) << name;
    }
}

TEST(LanguageFolders, IdsWithoutAFolderMeanEnglish) {
    for (int id : {-1, 0, 150, 179, IDS_OK, IDS_SELECT_LANGUAGE}) {
        EXPECT_EQ(std::wstring(SetupFolderFromLanguageId(id)), L"English") << id;
    }
}

} // namespace
