// The launcher's decisions, free of Windows: which tree of the package fits the running
// system, which languages the package offers there, which one is preselected, what the caption
// says and which installer OK starts. Everything it needs from the system comes through
// SetupSystem, which the Win32 program implements and the tests fake.
#pragma once

#include "languages.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Bitness of the running Windows, as SetupGetBitness answers it.
inline constexpr int SETUP_BITNESS_WIN95 = 0;
inline constexpr int SETUP_BITNESS_32 = 1;
inline constexpr int SETUP_BITNESS_64 = 2;

// The system's own codes for processor architecture and platform.
inline constexpr uint16_t SETUP_ARCHITECTURE_AMD64 = 9;
inline constexpr uint32_t SETUP_PLATFORM_WIN95 = 1;
inline constexpr uint32_t SETUP_PLATFORM_NT = 2;

struct SetupFolderEntry {
    std::wstring name;
    bool isDirectory = false;
};

class SetupSystem {
  public:
    virtual ~SetupSystem() = default;
    // The machine's processor architecture, as a 32-bit program on a 64-bit system sees it too.
    virtual uint16_t ProcessorArchitecture() = 0;
    // The platform of the running Windows; nothing when it cannot be queried.
    virtual std::optional<uint32_t> PlatformId() = 0;
    // The user's default language identifier (LANGID).
    virtual uint16_t UserLanguage() = 0;
    // The full path of the running program.
    virtual std::wstring ModulePath() = 0;
    // The entries that a pattern such as "C:\pkg\WIN64\*" finds, in the order the file system
    // gives them; none when the search fails.
    virtual std::vector<SetupFolderEntry> FindEntries(const std::wstring& pattern) = 0;
    // A value of an INI file; empty when the file, the section or the key is missing.
    virtual std::wstring ReadIniString(const std::wstring& file, const std::wstring& section,
                                       const std::wstring& key) = 0;
    // Starts exactly the program at `path` and does not wait for it; false when it did not start.
    virtual bool StartProgram(const std::wstring& path) = 0;
};

// 0 for the Windows 95 family, 2 for NT on x64, 1 otherwise (also when the platform is unknown).
int SetupBitnessOf(uint16_t architecture, std::optional<uint32_t> platform);
int SetupGetBitness(SetupSystem& system);

// The string id of the system's default language.
int SetupDefaultLanguageId(SetupSystem& system);

// The folder of a program path: drive and directory, without a trailing backslash.
std::wstring SetupFolderOfPath(const std::wstring& programPath);
std::wstring SetupProgramFolder(SetupSystem& system);

// The search pattern for the language folders of the tree that fits `bitness`.
std::wstring SetupSearchPattern(const std::wstring& programFolder, int bitness);
// The DRVINFO.INI of a language folder; always the one of the 32-bit tree.
std::wstring SetupModelInfoPath(const std::wstring& programFolder,
                                const std::wstring& languageFolder);
// The installer of a language (any id without a folder means English) for `bitness`.
std::wstring SetupInstallerPath(const std::wstring& programFolder, int bitness, int languageId);

struct SetupLanguageList {
    std::vector<int> ids; // the string id of every language folder, in the order found
    // The model title read for the last folder found (empty when its DRVINFO.INI has none);
    // nothing when no folder was found, and the caption stays as it is.
    std::optional<std::wstring> caption;
    int selection = IDS_LANG_ENGLISH; // the language to preselect
};

// Lists the language folders of the tree that fits the running system; nothing when the
// program's own folder is unknown.
SetupLanguageList SetupFindLanguages(SetupSystem& system);

// Which entry of a list (string ids in list order) to select for language `id`: the first
// entry of that language, else the first entry.
size_t SetupSelectionIndex(const std::vector<int>& listedIds, int id);

// Starts the installer of language `languageId` (-1 when nothing is selected) from the tree
// that fits the running system; false when it did not start or the program's own folder is
// unknown.
bool SetupStartInstaller(SetupSystem& system, int languageId);
