/*
 * Maps between the launcher's language string ids, the folder name each language's files use, and
 * Windows LANGID values. Each lookup is a linear search over one of two constant tables and falls
 * back to English when nothing matches. The folder table holds one row for each language id; the
 * defaults table may list several LANGIDs for the same language. Every language id in the defaults
 * table also has a folder row, so an id from SetupLanguageIdFromLangId always maps back to its own
 * folder.
 */
#include "languages.h"

#include <algorithm>
#include <iterator>

namespace {

struct LanguageFolder {
    int id;
    const wchar_t* folder;
};

// One row for each of the 28 IDS_LANG ids; the searches take the first match, so ids and names
// must stay unique.
constexpr LanguageFolder kFolders[] = {
    {IDS_LANG_ARABIC, L"Arabic"},         {IDS_LANG_CATALAN, L"Catalan"},
    {IDS_LANG_CZECH, L"Czech"},           {IDS_LANG_DANISH, L"Danish"},
    {IDS_LANG_DUTCH, L"Dutch"},           {IDS_LANG_ENGLISH, L"English"},
    {IDS_LANG_FINNISH, L"Finnish"},       {IDS_LANG_FRENCH, L"French"},
    {IDS_LANG_GERMAN, L"German"},         {IDS_LANG_GREEK, L"Greek"},
    {IDS_LANG_HUNGARIAN, L"Hungarian"},   {IDS_LANG_ITALIAN, L"Italian"},
    {IDS_LANG_JAPANESE, L"Japanese"},     {IDS_LANG_KOREAN, L"Korean"},
    {IDS_LANG_LITHUANIAN, L"Lithuanian"}, {IDS_LANG_NORWEGIAN, L"Norwegian"},
    {IDS_LANG_POLISH, L"Polish"},         {IDS_LANG_PORTUGUESE, L"Portuguese"},
    {IDS_LANG_ROMANIAN, L"Romanian"},     {IDS_LANG_RUSSIAN, L"Russian"},
    {IDS_LANG_S_CHINESE, L"S_Chinese"},   {IDS_LANG_SLOVAKIAN, L"Slovakian"},
    {IDS_LANG_SPANISH, L"Spanish"},       {IDS_LANG_SWEDISH, L"Swedish"},
    {IDS_LANG_T_CHINESE, L"T_Chinese"},   {IDS_LANG_THAI, L"Thai"},
    {IDS_LANG_TURKISH, L"Turkish"},       {IDS_LANG_VIETNAMESE, L"Vietnamese"},
};

struct DefaultLanguage {
    uint16_t langId;
    int id;
};

// Every LANGID that selects a language other than English, by the language it selects.
constexpr DefaultLanguage kDefaults[] = {
    {1025, IDS_LANG_ARABIC},     {1027, IDS_LANG_CATALAN},    {1029, IDS_LANG_CZECH},
    {1030, IDS_LANG_DANISH},     {1043, IDS_LANG_DUTCH},      {2067, IDS_LANG_DUTCH},
    {1035, IDS_LANG_FINNISH},    {1036, IDS_LANG_FRENCH},     {2060, IDS_LANG_FRENCH},
    {3084, IDS_LANG_FRENCH},     {4108, IDS_LANG_FRENCH},     {5132, IDS_LANG_FRENCH},
    {6156, IDS_LANG_FRENCH},     {1031, IDS_LANG_GERMAN},     {2055, IDS_LANG_GERMAN},
    {3079, IDS_LANG_GERMAN},     {4103, IDS_LANG_GERMAN},     {5127, IDS_LANG_GERMAN},
    {1032, IDS_LANG_GREEK},      {1038, IDS_LANG_HUNGARIAN},  {1040, IDS_LANG_ITALIAN},
    {2064, IDS_LANG_ITALIAN},    {1041, IDS_LANG_JAPANESE},   {1042, IDS_LANG_KOREAN},
    {2066, IDS_LANG_KOREAN},     {1063, IDS_LANG_LITHUANIAN}, {1044, IDS_LANG_NORWEGIAN},
    {2068, IDS_LANG_NORWEGIAN},  {1045, IDS_LANG_POLISH},     {1046, IDS_LANG_PORTUGUESE},
    {2070, IDS_LANG_PORTUGUESE}, {1048, IDS_LANG_ROMANIAN},   {1049, IDS_LANG_RUSSIAN},
    {2052, IDS_LANG_S_CHINESE},  {3076, IDS_LANG_S_CHINESE},  {1051, IDS_LANG_SLOVAKIAN},
    {1034, IDS_LANG_SPANISH},    {2058, IDS_LANG_SPANISH},    {3082, IDS_LANG_SPANISH},
    {4106, IDS_LANG_SPANISH},    {5130, IDS_LANG_SPANISH},    {6154, IDS_LANG_SPANISH},
    {7178, IDS_LANG_SPANISH},    {8202, IDS_LANG_SPANISH},    {9226, IDS_LANG_SPANISH},
    {10250, IDS_LANG_SPANISH},   {11274, IDS_LANG_SPANISH},   {12298, IDS_LANG_SPANISH},
    {13322, IDS_LANG_SPANISH},   {14346, IDS_LANG_SPANISH},   {15370, IDS_LANG_SPANISH},
    {16394, IDS_LANG_SPANISH},   {17418, IDS_LANG_SPANISH},   {18442, IDS_LANG_SPANISH},
    {19466, IDS_LANG_SPANISH},   {20490, IDS_LANG_SPANISH},   {1053, IDS_LANG_SWEDISH},
    {2077, IDS_LANG_SWEDISH},    {1028, IDS_LANG_T_CHINESE},  {1054, IDS_LANG_THAI},
    {1055, IDS_LANG_TURKISH},    {1066, IDS_LANG_VIETNAMESE},
};

} // namespace

int SetupLanguageIdFromLangId(uint16_t langId) {
    // Searches by the langId projection, first match wins; any value not listed answers
    // IDS_LANG_ENGLISH.
    auto found = std::ranges::find(kDefaults, langId, &DefaultLanguage::langId);
    return found != std::end(kDefaults) ? found->id : IDS_LANG_ENGLISH;
}

int SetupLanguageIdFromFolder(std::wstring_view folder) {
    // Exact, case-sensitive comparison of the whole name: "S_Chinese" gives IDS_LANG_S_CHINESE,
    // while "english" or "Spanish " match nothing and give English.
    auto found = std::ranges::find_if(
        kFolders, [folder](const LanguageFolder& entry) { return folder == entry.folder; });
    return found != std::end(kFolders) ? found->id : IDS_LANG_ENGLISH;
}

const wchar_t* SetupFolderFromLanguageId(int id) {
    auto found = std::ranges::find(kFolders, id, &LanguageFolder::id);
    // An id with no row, such as IDS_OK, gives L"English"; every answer is a string literal, so it
    // stays valid.
    return found != std::end(kFolders) ? found->folder : L"English";
}
