// The section names of an INI file, read as the plug-in reads them: a header is a line whose
// first character after spaces and tabs is '[', with a non-empty name before the first ']'
// on the line (blanks around the name are not part of it); lines starting with ';' are
// comments. Names are kept byte for byte: the plug-in compares them case and all.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> IniSectionNames(const std::string& text);
