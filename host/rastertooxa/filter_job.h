// The job fields of a CUPS job: the filter's arguments (user, copies, options), the choices
// marked in the queue's PPD for those options, and the configuration section, whose file lies
// under the CUPS server root. A choice the printer lacks leaves its default, with a warning;
// an unreadable PPD throws HostError.
#pragma once

#include "job_options.h"

#include <string>
#include <vector>

struct FilterArguments {
    std::string user;
    std::string title;
    int32_t copies = 1;
    std::string options; // "name=value ..." as CUPS passes them
};

// `ppdPath` and `serverRoot` come from the filter's environment (PPD, CUPS_SERVERROOT) and may
// be null: then the options alone count, with oxa's defaults.
// `warnings` receives a line for every choice refused.
JobOptions JobFromCups(const FilterArguments& arguments, const char* ppdPath,
                       const char* serverRoot, std::vector<std::string>& warnings);

// The file that holds the configuration sections, under the server root.
std::string ConfigFile(const char* serverRoot);
// Whether `file` can be read and has the section `name`: a line "[name]", blanks allowed
// around the name, as the plug-in reads its INI files.
bool ConfigHasSection(const std::string& file, const std::string& name);
