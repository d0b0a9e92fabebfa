// The installer languages a package can ship: each has the string id of its display name, the
// name of its folder in the package, and the system languages (LANGIDs) that make it the
// default. English answers for every LANGID, folder name and string id the table lacks.
#pragma once

#include "language_ids.h"

#include <cstdint>
#include <string_view>

// The string id of the language that a system language identifier selects.
int SetupLanguageIdFromLangId(uint16_t langId);

// The string id of a language folder; the name is compared exactly, case included.
int SetupLanguageIdFromFolder(std::wstring_view folder);

// The folder name of a language; "English" for an id without a folder.
const wchar_t* SetupFolderFromLanguageId(int id);
