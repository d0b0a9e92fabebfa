// The launcher's view of a real Windows system: the SetupSystem calls in wide characters.
#pragma once

#include "core/launcher.h"

class Win32System final : public SetupSystem {
  public:
    uint16_t ProcessorArchitecture() override;
    std::optional<uint32_t> PlatformId() override;
    uint16_t UserLanguage() override;
    std::wstring ModulePath() override;
    std::vector<SetupFolderEntry> FindEntries(const std::wstring& pattern) override;
    std::wstring ReadIniString(const std::wstring& file, const std::wstring& section,
                               const std::wstring& key) override;
    bool StartProgram(const std::wstring& path) override;
};

// Limits the DLL search of the process to the system folder, so that no DLL placed beside the
// program (a downloads folder, say) is ever loaded into it.
void SetupRestrictDllSearch();
