#include "launcher.h"

#include <algorithm>

namespace {

// The Windows 95 family runs 32-bit programs only, so its user can only mean the 32-bit tree:
// it is listed and started there as on 32-bit NT, rather than offering nothing.
bool UsesWin64Tree(int bitness) {
    return bitness == SETUP_BITNESS_64;
}

} // namespace

int SetupBitnessOf(uint16_t architecture, std::optional<uint32_t> platform) {
    if (!platform) {
        return SETUP_BITNESS_32;
    }
    if (*platform == SETUP_PLATFORM_WIN95) {
        return SETUP_BITNESS_WIN95;
    }
    if (*platform == SETUP_PLATFORM_NT && architecture == SETUP_ARCHITECTURE_AMD64) {
        return SETUP_BITNESS_64;
    }
    return SETUP_BITNESS_32;
}

int SetupGetBitness(SetupSystem& system) {
    uint16_t architecture = system.ProcessorArchitecture();
    return SetupBitnessOf(architecture, system.PlatformId());
}

int SetupDefaultLanguageId(SetupSystem& system) {
    return SetupLanguageIdFromLangId(system.UserLanguage());
}

std::wstring SetupFolderOfPath(const std::wstring& programPath) {
    size_t separator = programPath.find_last_of(L"\\/");
    if (separator != std::wstring::npos) {
        return programPath.substr(0, separator);
    }
    // Only a drive, as in "C:setup.exe", is left of a name without a directory.
    bool hasDrive = programPath.size() >= 2 && programPath[1] == L':';
    return hasDrive ? programPath.substr(0, 2) : std::wstring();
}

std::wstring SetupProgramFolder(SetupSystem& system) {
    return SetupFolderOfPath(system.ModulePath());
}

std::wstring SetupSearchPattern(const std::wstring& programFolder, int bitness) {
    return programFolder + (UsesWin64Tree(bitness) ? L"\\WIN64\\*" : L"\\WIN32\\*");
}

std::wstring SetupModelInfoPath(const std::wstring& programFolder,
                                const std::wstring& languageFolder) {
    return programFolder + L"\\WIN32\\" + languageFolder + L"\\DRVINFO.INI";
}

std::wstring SetupInstallerPath(const std::wstring& programFolder, int bitness, int languageId) {
    const wchar_t* tree = UsesWin64Tree(bitness) ? L"\\Win64\\" : L"\\Win32\\";
    return programFolder + tree + SetupFolderFromLanguageId(languageId) + L"\\Install.exe";
}

SetupLanguageList SetupFindLanguages(SetupSystem& system) {
    int bitness = SetupGetBitness(system);
    int defaultId = SetupDefaultLanguageId(system);
    std::wstring programFolder = SetupProgramFolder(system);

    SetupLanguageList list;
    if (programFolder.empty()) {
        return list; // see SetupStartInstaller
    }
    for (const SetupFolderEntry& entry :
         system.FindEntries(SetupSearchPattern(programFolder, bitness))) {
        if (!entry.isDirectory || entry.name == L"." || entry.name == L"..") {
            continue;
        }
        int id = SetupLanguageIdFromFolder(entry.name);
        if (id == defaultId) {
            list.selection = defaultId;
        }
        list.ids.push_back(id);
        list.caption = system.ReadIniString(SetupModelInfoPath(programFolder, entry.name),
                                            L"MODELINFO", L"MODELTITLE");
    }
    return list;
}

size_t SetupSelectionIndex(const std::vector<int>& listedIds, int id) {
    auto found = std::ranges::find(listedIds, id);
    return found != listedIds.end() ? static_cast<size_t>(found - listedIds.begin()) : 0;
}

bool SetupStartInstaller(SetupSystem& system, int languageId) {
    int bitness = SetupGetBitness(system);
    std::wstring programFolder = SetupProgramFolder(system);
    // Without its own folder the path would lead to "\Win64\..." at the root of the current
    // drive, where any user may create folders: start nothing rather than that.
    if (programFolder.empty()) {
        return false;
    }
    return system.StartProgram(SetupInstallerPath(programFolder, bitness, languageId));
}
