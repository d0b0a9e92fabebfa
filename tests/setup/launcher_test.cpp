// The launcher's decisions against a fake system: the tree that fits the system, the languages
// listed, the preselection, the caption and the installer that OK starts.
#include "core/launcher.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kX86 = 0;
constexpr uint16_t kIa64 = 6;
constexpr uint16_t kAmd64 = 9;
constexpr uint16_t kArm64 = 12;
// The folder that the fake module path lies in, and the root of every package path checked below.
const std::wstring kFolder = L"C:\\Program Files\\Oxa Driver";

// A system whose answers the test sets, and that records what the launcher asked of it.
class FakeSystem final : public SetupSystem {
  public:
    // The defaults are a 64-bit NT system with US English as the user language.
    uint16_t architecture = kAmd64;
    std::optional<uint32_t> platform = SETUP_PLATFORM_NT;
    uint16_t language = 1033;
    std::wstring modulePath = kFolder + L"\\setup.exe";
    // Looked up by the exact pattern the launcher builds. Any other pattern lists nothing.
    std::map<std::wstring, std::vector<SetupFolderEntry>> listings; // by search pattern
    // A missing key reads as an empty string.
    std::map<std::wstring, std::wstring> iniValues;                 // by "file|section|key"
    bool startSucceeds = true;

    // What the launcher searched for and started, in call order.
    std::vector<std::wstring> searched;
    std::vector<std::wstring> started;

    uint16_t ProcessorArchitecture() override { return architecture; }
    std::optional<uint32_t> PlatformId() override { return platform; }
    uint16_t UserLanguage() override { return language; }
    std::wstring ModulePath() override { return modulePath; }
    std::vector<SetupFolderEntry> FindEntries(const std::wstring& pattern) override {
        searched.push_back(pattern);
        auto found = listings.find(pattern);
        return found != listings.end() ? found->second : std::vector<SetupFolderEntry>{};
    }
    std::wstring ReadIniString(const std::wstring& file, const std::wstring& section,
                               const std::wstring& key) override {
        auto found = iniValues.find(file + L"|" + section + L"|" + key);
        return found != iniValues.end() ? found->second : std::wstring();
    }
    bool StartProgram(const std::wstring& path) override {
        started.push_back(path);
        return startSucceeds;
    }

    // A tree of the package with these language folders, listed as a file system does.
    void AddTree(const std::wstring& tree, const std::vector<std::wstring>& languages) {
        // Each listing holds ".", "..", a plain file and then the language folders, so the
        // launcher has to skip the dot entries and the file itself.
        std::vector<SetupFolderEntry>& entries = listings[kFolder + L"\\" + tree + L"\\*"];
        entries = {{L".", true}, {L"..", true}, {L"readme.txt", false}};
        for (const std::wstring& name : languages) {
            entries.push_back({name, true});
        }
    }
    void SetTitle(const std::wstring& tree, const std::wstring& language,
                  const std::wstring& title) {
        // The title is read from DRVINFO.INI in the tree's language folder, section MODELINFO, key
        // MODELTITLE.
        iniValues[kFolder + L"\\" + tree + L"\\" + language +
                  L"\\DRVINFO.INI|MODELINFO|MODELTITLE"] = title;
    }
};

struct BitnessCase {
    uint16_t architecture;
    std::optional<uint32_t> platform;
    int expected;
};

class Bitness : public testing::TestWithParam<BitnessCase> {};

// The pure mapping and the version that asks the system must agree for every case.
TEST_P(Bitness, FollowsArchitectureAndPlatform) {
    const BitnessCase& c = GetParam();
    EXPECT_EQ(SetupBitnessOf(c.architecture, c.platform), c.expected);
    FakeSystem system;
    system.architecture = c.architecture;
    system.platform = c.platform;
    EXPECT_EQ(SetupGetBitness(system), c.expected);
}

// Only AMD64 on NT gives 64 bits, and IA64 and ARM64 fall to 32. The Windows 95 platform wins over
// any architecture, and any other platform value or no platform at all gives 32.
INSTANTIATE_TEST_SUITE_P(
    Table, Bitness,
    testing::Values(BitnessCase{kAmd64, SETUP_PLATFORM_NT, SETUP_BITNESS_64},
                    BitnessCase{kX86, SETUP_PLATFORM_NT, SETUP_BITNESS_32},
                    BitnessCase{kIa64, SETUP_PLATFORM_NT, SETUP_BITNESS_32},
                    BitnessCase{kArm64, SETUP_PLATFORM_NT, SETUP_BITNESS_32},
                    BitnessCase{kX86, SETUP_PLATFORM_WIN95, SETUP_BITNESS_WIN95},
                    BitnessCase{kAmd64, SETUP_PLATFORM_WIN95, SETUP_BITNESS_WIN95},
                    BitnessCase{kAmd64, 0u, SETUP_BITNESS_32}, // Win32s
                    BitnessCase{kAmd64, 3u, SETUP_BITNESS_32},
                    BitnessCase{kAmd64, std::nullopt, SETUP_BITNESS_32}));

// The last path component and its backslash are dropped. A drive root keeps just "C:", a
// drive-relative name keeps the drive, and a bare name or an empty path gives an empty folder.
TEST(ProgramFolder, KeepsDriveAndDirectoryWithoutTheTrailingBackslash) {
    struct {
        const wchar_t* path;
        const wchar_t* folder;
    } cases[] = {
        {L"C:\\Program Files\\Oxa Driver\\setup.exe", L"C:\\Program Files\\Oxa Driver"},
        {L"C:\\setup.exe", L"C:"},
        {L"\\\\server\\share\\pkg\\setup.exe", L"\\\\server\\share\\pkg"},
        {L"D:\\pkg.v2\\setup", L"D:\\pkg.v2"},
        {L"C:setup.exe", L"C:"},
        {L"setup.exe", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetupFolderOfPath(c.path), c.folder) << c.path;
    }
    FakeSystem system;
    EXPECT_EQ(SetupProgramFolder(system), kFolder);
}

// Trees are searched in upper case, the model info is read from the WIN32 tree whatever the
// bitness, and installer paths use mixed-case Win64 or Win32. Windows 95 shares the Win32 tree.
TEST(PackagePaths, TreeFollowsBitnessAndModelInfoIsAlwaysInWin32) {
    EXPECT_EQ(SetupSearchPattern(kFolder, SETUP_BITNESS_64), kFolder + L"\\WIN64\\*");
    EXPECT_EQ(SetupSearchPattern(kFolder, SETUP_BITNESS_32), kFolder + L"\\WIN32\\*");
    EXPECT_EQ(SetupSearchPattern(kFolder, SETUP_BITNESS_WIN95), kFolder + L"\\WIN32\\*");
    EXPECT_EQ(SetupModelInfoPath(kFolder, L"German"), kFolder + L"\\WIN32\\German\\DRVINFO.INI");
    EXPECT_EQ(SetupInstallerPath(kFolder, SETUP_BITNESS_64, IDS_LANG_GERMAN),
              kFolder + L"\\Win64\\German\\Install.exe");
    EXPECT_EQ(SetupInstallerPath(kFolder, SETUP_BITNESS_32, IDS_LANG_S_CHINESE),
              kFolder + L"\\Win32\\S_Chinese\\Install.exe");
    EXPECT_EQ(SetupInstallerPath(kFolder, SETUP_BITNESS_WIN95, IDS_LANG_THAI),
              kFolder + L"\\Win32\\Thai\\Install.exe");
}

// The list comes from the WIN64 tree, but the caption comes from the WIN32 one. 3079 preselects
// German, and exactly one search is made.
TEST(FindLanguages, ListsTheWin64TreeAndPreselectsTheSystemLanguage) {
    FakeSystem system;
    system.language = 3079; // German, Austria
    system.AddTree(L"WIN64", {L"German", L"English"});
    system.AddTree(L"WIN32", {L"German", L"English", L"French"});
    system.SetTitle(L"WIN32", L"English", L"Model 5100 Series");
    system.SetTitle(L"WIN64", L"English", L"Wrong tree");

    SetupLanguageList list = SetupFindLanguages(system);
    EXPECT_EQ(list.ids, (std::vector<int>{IDS_LANG_GERMAN, IDS_LANG_ENGLISH}));
    EXPECT_EQ(list.selection, IDS_LANG_GERMAN);
    EXPECT_EQ(list.caption, L"Model 5100 Series");
    EXPECT_EQ(system.searched, std::vector<std::wstring>{kFolder + L"\\WIN64\\*"});
}

// Both a 32-bit NT system and Windows 95 list only the WIN32 tree's folders.
TEST(FindLanguages, Win32AndWindows95ListTheWin32Tree) {
    for (auto [architecture, platform] :
         {std::pair{kX86, SETUP_PLATFORM_NT}, std::pair{kX86, SETUP_PLATFORM_WIN95}}) {
        FakeSystem system;
        system.architecture = architecture;
        system.platform = platform;
        system.AddTree(L"WIN32", {L"Thai"});
        system.AddTree(L"WIN64", {L"German"});
        EXPECT_EQ(SetupFindLanguages(system).ids, std::vector<int>{IDS_LANG_THAI});
    }
}

// An unknown folder keeps its place in the list as English. The selection is English because the
// default user language is 1033.
TEST(FindLanguages, UnknownFolderIsListedAsEnglish) {
    FakeSystem system;
    system.AddTree(L"WIN64", {L"Klingon", L"German"});
    SetupLanguageList list = SetupFindLanguages(system);
    EXPECT_EQ(list.ids, (std::vector<int>{IDS_LANG_ENGLISH, IDS_LANG_GERMAN}));
    EXPECT_EQ(list.selection, IDS_LANG_ENGLISH);
}

// Japanese is not in the list, yet the selection is still the English id even though English is
// missing. The index lookup then falls back to entry 0.
TEST(FindLanguages, WithoutSystemLanguageOrEnglishTheFirstEntryIsSelected) {
    FakeSystem system;
    system.language = 1041; // Japanese
    system.AddTree(L"WIN64", {L"Spanish", L"French"});
    SetupLanguageList list = SetupFindLanguages(system);
    EXPECT_EQ(list.selection, IDS_LANG_ENGLISH);
    // The list box sorts by display text: French comes first.
    EXPECT_EQ(SetupSelectionIndex({IDS_LANG_FRENCH, IDS_LANG_SPANISH}, list.selection), 0u);
}

// Each language folder found replaces the caption, so the last one, French, wins, and its title is
// read from the WIN32 tree.
TEST(FindLanguages, CaptionIsTheTitleOfTheLastFolderFound) {
    FakeSystem system;
    system.AddTree(L"WIN64", {L"German", L"French"});
    system.SetTitle(L"WIN32", L"German", L"German title");
    system.SetTitle(L"WIN32", L"French", L"French title");
    EXPECT_EQ(SetupFindLanguages(system).caption, L"French title");

    system.iniValues.clear(); // a missing DRVINFO.INI gives an empty caption
    // A found folder without a title gives an empty caption that is set, unlike the unset caption
    // when no folder is found.
    EXPECT_EQ(SetupFindLanguages(system).caption, L"");
}

// When nothing is found, the caption stays unset and the selection is still English, both when the
// search is empty and when it holds only dot entries and a file.
TEST(FindLanguages, NoFoldersLeaveListAndCaptionAlone) {
    FakeSystem system; // the search finds nothing
    SetupLanguageList list = SetupFindLanguages(system);
    EXPECT_TRUE(list.ids.empty());
    EXPECT_FALSE(list.caption.has_value());
    EXPECT_EQ(list.selection, IDS_LANG_ENGLISH);

    system.AddTree(L"WIN64", {}); // only ".", ".." and a file
    list = SetupFindLanguages(system);
    EXPECT_TRUE(list.ids.empty());
    EXPECT_FALSE(list.caption.has_value());
}

TEST(FindLanguages, UnknownProgramFolderListsNothingAndStartsNothing) {
    FakeSystem system;
    system.modulePath.clear(); // the module's path could not be had
    // This listing would answer a search built on an empty folder, so the empty search log proves
    // that no search was made at all.
    system.listings[L"\\WIN64\\*"] = {{L"English", true}};
    EXPECT_TRUE(SetupFindLanguages(system).ids.empty());
    EXPECT_TRUE(system.searched.empty());
    EXPECT_FALSE(SetupStartInstaller(system, IDS_LANG_ENGLISH));
    EXPECT_TRUE(system.started.empty());
}

// The answer is the index of the first entry equal to the selection, so a duplicate answers its
// first place. If there is no match, or the list is empty, the answer is 0.
TEST(SelectionIndex, IsTheFirstEntryOfTheLanguageElseTheFirstEntry) {
    EXPECT_EQ(SetupSelectionIndex({158, 156, 159}, 159), 2u);
    EXPECT_EQ(SetupSelectionIndex({158, 156, 156}, 156), 1u);
    EXPECT_EQ(SetupSelectionIndex({158, 162}, 156), 0u);
    EXPECT_EQ(SetupSelectionIndex({}, 156), 0u);
}

// The default 64-bit system starts from Win64. An x86 system starts from Win32.
TEST(StartInstaller, StartsTheChosenLanguageOfTheFittingTree) {
    FakeSystem system;
    EXPECT_TRUE(SetupStartInstaller(system, IDS_LANG_GERMAN));
    system.architecture = kX86;
    EXPECT_TRUE(SetupStartInstaller(system, IDS_LANG_T_CHINESE));
    EXPECT_EQ(system.started, (std::vector<std::wstring>{
                                  kFolder + L"\\Win64\\German\\Install.exe",
                                  kFolder + L"\\Win32\\T_Chinese\\Install.exe",
                              }));
}

// An id of -1 or one without a folder starts English. A failed start makes the call answer false,
// but the start is still tried, so both paths are recorded.
TEST(StartInstaller, NoSelectionOrAnIdWithoutFolderStartsEnglish) {
    FakeSystem system;
    system.startSucceeds = false;
    EXPECT_FALSE(SetupStartInstaller(system, -1));
    EXPECT_FALSE(SetupStartInstaller(system, 999));
    EXPECT_EQ(system.started,
              (std::vector<std::wstring>(2, kFolder + L"\\Win64\\English\\Install.exe")));
}

} // namespace
