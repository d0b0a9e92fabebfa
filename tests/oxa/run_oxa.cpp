/*
 * Starts the built program with posix_spawn and collects its result. File actions open standard
 * input, output and error on files and move the child to `cwd`. OxaProcess spawns in its
 * constructor and reaps in Wait, which does its work once and stores its OxaRun; the destructor
 * calls Wait, so every started child is waited for. Output goes to the object's own temporary
 * folder unless a path was given, and it is read back only after the child has ended. RunOxa is a
 * spawn followed at once by Wait.
 */
#include "run_oxa.h"

#include "test_files.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// The name of a NAME=value entry; an entry without '=' is all name.
std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The test's environment with the run's changes: PAPERSIZE=a4 first, then `changes`.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    // PAPERSIZE=a4 is applied before the caller's changes, so a change naming PAPERSIZE replaces
    // it or removes it.
    std::vector<std::string> all = {"PAPERSIZE=a4"};
    all.insert(all.end(), changes.begin(), changes.end());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    for (const std::string& change : all) {
        // Each change drops every entry with that name; only a change containing '=' adds one
        // back, so "NAME" alone removes the variable.
        std::erase_if(env, [&](const std::string& e) { return NameOf(e) == NameOf(change); });
        if (change.find('=') != std::string::npos)
            env.push_back(change);
    }
    return env;
}

// The pointers refer into `strings`, which must outlive them and must not be resized; the trailing
// null ends the array, as spawn expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

OxaProcess::OxaProcess(const std::vector<std::string>& args, const std::string& cwd,
                       const OxaIo& io)
    : stdoutPath_(io.stdoutPath) {
    std::string in = io.stdinPath.empty() ? "/dev/null" : io.stdinPath;
    std::string out = stdoutPath_.empty() ? capture_.File("out") : stdoutPath_;
    std::string err = capture_.File("err");
    std::vector<std::string> argv = {OXA_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = Environment(io.environment);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    // Output and error files are created or truncated with mode 0644 before the program runs.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The change of folder is a file action, so the parent's own working folder is left as it was.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // If the spawn fails, pid_ is -1; Wait then skips waitpid, and the run keeps its status of -1.
    if (posix_spawn(&pid_, OXA_PROGRAM, &actions, nullptr, argvPointers.data(),
                    envPointers.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

OxaProcess::~OxaProcess() {
    Wait();
}

OxaRun OxaProcess::Wait() {
    // Later calls return the stored result, so the destructor does nothing more after an explicit
    // Wait.
    if (waited_)
        return run_;
    waited_ = true;
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
        // A normal exit gives its exit code; a signal gives status -1 and the signal number.
        run_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    // When output went to the caller's path, it is not read back and `out` stays empty.
    if (stdoutPath_.empty())
        run_.out = ReadFile(capture_.File("out"));
    run_.err = ReadFile(capture_.File("err"));
    return run_;
}

OxaRun RunOxa(const std::vector<std::string>& args, const std::string& cwd,
              const std::string& stdoutPath) {
    return RunOxa(args, cwd, OxaIo{"", stdoutPath, {}});
}

OxaRun RunOxa(const std::vector<std::string>& args, const std::string& cwd, const OxaIo& io) {
    return OxaProcess(args, cwd, io).Wait();
}
