// Support for the configuration tests: a log capture for internals called directly (the test
// program's own copy of the host services gets a recording sink), and a scratch folder on
// the real file system.
#pragma once

#include "support/fake_host.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& lines() const { return lines_; }
    // The texts logged under `tag`, in order.
    std::vector<std::string> Texts(const std::string& tag) const;
    bool Has(const std::string& tag, const std::string& text) const;
    void Clear() { lines_.clear(); }
    // Called after each recorded line.
    std::function<void(const LogLine&)> onLine;

  private:
    static void Sink(int32_t level, const char* tag, const char* format, va_list args);

    std::vector<LogLine> lines_;
    LogCapture* previous_;
    OxaLogSink previousSink_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `bytes` to `name` inside the folder and answers the file's path.
    std::string Write(const std::string& name, const std::string& bytes) const;

  private:
    std::filesystem::path path_;
};

// The texts of `lines` logged under `tag`, in order.
std::vector<std::string> TextsOf(const std::vector<LogLine>& lines, const std::string& tag);
// The lines of a text file, without their line ends.
std::vector<std::string> ReadLines(const std::string& path);
