// Runs the built `oxa` program as a user would, with its standard output and error captured.
// Every run gets PAPERSIZE=a4 unless it says otherwise, so that the machine's own paper
// setting does not change what the tests expect.
#pragma once

#include "test_files.h"

#include <string>
#include <sys/types.h>
#include <vector>

struct OxaRun {
    int status = -1; // exit status, or -1 when it did not exit normally
    int signal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
};

struct OxaIo {
    std::string stdinPath;  // a file or FIFO; empty: /dev/null
    std::string stdoutPath; // a file, device or FIFO; empty: captured
    // "NAME=value" sets a variable, "NAME" removes it, over the test's own environment.
    std::vector<std::string> environment;
};

// A started `oxa`, for tests that act on it while it runs; the destructor waits for it.
class OxaProcess {
  public:
    OxaProcess(const std::vector<std::string>& args, const std::string& cwd, const OxaIo& io);
    ~OxaProcess();
    OxaProcess(const OxaProcess&) = delete;
    OxaProcess& operator=(const OxaProcess&) = delete;
    pid_t pid() const { return pid_; }
    OxaRun Wait();

  private:
    TempDir capture_;
    std::string stdoutPath_;
    pid_t pid_ = -1;
    bool waited_ = false;
    OxaRun run_;
};

// Runs `oxa` with `args` in folder `cwd`; standard output goes to `stdoutPath` when given
// (a file, or /dev/full to make writes fail), else it is captured.
OxaRun RunOxa(const std::vector<std::string>& args, const std::string& cwd,
              const std::string& stdoutPath = "");
OxaRun RunOxa(const std::vector<std::string>& args, const std::string& cwd, const OxaIo& io);
