// Temporary files that must not outlive the program when it is interrupted. While a file is
// registered, SIGINT, SIGTERM and SIGHUP remove it, and so does SIGPIPE (a reader of the
// output that went away); the program then ends by that same signal, so its parent sees it
// was interrupted (a shell reports 128 + the signal's number).
// A signal that was ignored when the program started stays ignored. Holds up to four files;
// the handler does nothing but unlink them and re-raise.
#pragma once

#include <string>

class RemoveOnSignal {
  public:
    explicit RemoveOnSignal(const std::string& path);
    ~RemoveOnSignal(); // the file is no longer the handler's (it may have been renamed)
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

  private:
    int slot_ = -1;
};
