// The job fields of a CUPS job: the filter's arguments (user, copies, options), the choices
// marked in the queue's PPD for those options, and the configuration section, whose file lies
// under the CUPS server root. Bad choices throw HostError naming the option.
#pragma once

#include "job_options.h"

#include <string>

struct FilterArguments {
    std::string user;
    std::string title;
    int32_t copies = 1;
    std::string options; // "name=value ..." as CUPS passes them
};

// `ppdPath` and `serverRoot` come from the filter's environment (PPD, CUPS_SERVERROOT) and may
// be null: then the options alone count, with oxa's defaults.
JobOptions JobFromCups(const FilterArguments& arguments, const char* ppdPath,
                       const char* serverRoot);

// The file that holds the configuration sections, under the server root.
std::string ConfigFile(const char* serverRoot);
