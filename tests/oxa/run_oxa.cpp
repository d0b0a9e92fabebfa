#include "run_oxa.h"

#include "test_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

OxaRun RunOxa(const std::vector<std::string>& args, const std::string& cwd,
              const std::string& stdoutPath) {
    TempDir capture;
    std::string out = stdoutPath.empty() ? capture.File("out") : stdoutPath;
    std::string err = capture.File("err");
    std::vector<std::string> argv = {OXA_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    OxaRun run;
    if (posix_spawn(&pid, OXA_PROGRAM, &actions, nullptr, pointers.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (stdoutPath.empty())
        run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}
