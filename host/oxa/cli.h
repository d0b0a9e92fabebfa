// The command line of `oxa`: which command runs, with what. `print` options fill one
// JobOptions record through a table of options, which also writes the help text, so an
// option and its description cannot drift apart. Bad usage throws HostError with a message
// that names the option. `print` options that depend on each other or on files (the INI file
// and its section) are checked here too, and the default paper is chosen.
#pragma once

#include "job_options.h"

#include <string>
#include <vector>

enum class CommandKind { Help, Version, Print, Inspect, Decode };

struct Command {
    CommandKind kind = CommandKind::Help;
    bool help = false;     // `oxa --help`, `oxa COMMAND --help`; Help without it: no command
    JobOptions job;        // print
    std::string file;      // inspect, decode: the printer stream
    std::string outputDir; // decode
    bool quiet = false;
};

Command ParseCommandLine(const std::vector<std::string>& args);
std::string HelpText(CommandKind kind);
