// Runs the built `oxa` program as a user would, with its standard output and error captured.
#pragma once

#include <string>
#include <vector>

struct OxaRun {
    int status = -1; // exit status, or -1 when it did not exit normally (a crash)
    std::string out;
    std::string err;
};

// Runs `oxa` with `args` in folder `cwd`; standard output goes to `stdoutPath` when given
// (a file, or /dev/full to make writes fail), else it is captured.
OxaRun RunOxa(const std::vector<std::string>& args, const std::string& cwd,
              const std::string& stdoutPath = "");
