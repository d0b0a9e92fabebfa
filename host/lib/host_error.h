// HostError: the one failure type of the reference host. It carries a complete one-line
// message that names the problem (file, page, offset or plug-in entry and code); the program
// prints it and exits. It is thrown and caught inside the host only and never crosses the
// plug-in interface (the host's service functions catch everything before they return).
#pragma once

#include <stdexcept>
#include <string>

class HostError : public std::runtime_error {
  public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};
