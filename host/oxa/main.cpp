// oxa: the reference host's command line. Dispatches to print, inspect or decode; every
// failure becomes one line on standard error and exit status 2.
#include "cli.h"
#include "commands.h"
#include "host_error.h"

#include <cstdio>
#include <exception>
#include <new>

namespace {

int Run(const std::vector<std::string>& args) {
    Command command = ParseCommandLine(args);
    if (command.help) {
        std::fputs(HelpText(command.kind).c_str(), stdout);
        return 0;
    }
    switch (command.kind) {
    case CommandKind::Help: // no command at all: a usage mistake
        std::fputs(HelpText(command.kind).c_str(), stderr);
        return 2;
    case CommandKind::Version:
        std::printf("oxa %s\n", OXA_VERSION);
        return 0;
    case CommandKind::Print:
        return RunPrint(command);
    case CommandKind::Inspect:
        return RunInspect(command);
    case CommandKind::Decode:
        return RunDecode(command);
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv, argv + argc));
    } catch (const HostError& e) {
        std::fprintf(stderr, "oxa: %s\n", e.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "oxa: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oxa: %s\n", e.what());
    }
    return 2;
}
