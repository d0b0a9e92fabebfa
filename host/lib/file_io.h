// Whole-file reads, standard input as an input file, and the output file of a job. Failures
// throw HostError with the path and the system's reason. "-" names standard input for
// reading and standard output for the job's output.
#pragma once

#include "signal_cleanup.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

inline constexpr uint64_t kMaxInputFileBytes = uint64_t{1} << 31;

// "standard input" for "-", else the path: how messages name an input.
std::string InputName(const std::string& path);
// The whole file, or all of standard input for "-".
std::vector<uint8_t> ReadWholeFile(const std::string& path);
// Up to `count` bytes from the start of the file (fewer when the file is shorter).
std::vector<uint8_t> ReadFileHead(const std::string& path, size_t count);
// Writes `bytes` to `path` (no temporary name: for small derived files such as previews).
void WriteWholeFile(const std::string& path, const void* bytes, size_t size);
// Creates `dir` if it does not exist yet (one level).
void EnsureDirectory(const std::string& dir);

// Standard input copied into a temporary file, for readers that open their input by name and
// seek in it. The file is removed with the object, and when a signal ends the program.
class StdinSpool {
  public:
    StdinSpool();
    ~StdinSpool();
    StdinSpool(const StdinSpool&) = delete;
    StdinSpool& operator=(const StdinSpool&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::unique_ptr<RemoveOnSignal> cleanup_;
};

// The output of a job. A regular file (new or existing, also at the end of symbolic links) is
// written under a temporary name beside it and renamed into place only by Commit, so a failed
// or interrupted job never leaves a file that looks complete, and the links stay links.
// A device, a FIFO or a socket is written to directly (a FIFO's reader gets the stream);
// "-" is standard output.
class OutputFile {
  public:
    explicit OutputFile(const std::string& path);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where the bytes go until Commit.
    std::FILE* stream() const { return file_; }
    // Flushes and closes, and renames a regular file into place; throws HostError when any
    // write failed.
    void Commit();
    bool IsStdout() const { return kind_ == Kind::Stdout; }
    // A regular file, which can be read back after Commit.
    bool IsRegularFile() const { return kind_ == Kind::Replaced; }
    // How messages name the output.
    std::string Name() const;

  private:
    enum class Kind { Stdout, Direct, Replaced };

    std::string path_;
    std::string target_; // the regular file that Commit replaces (links followed)
    std::string temp_;
    std::unique_ptr<RemoveOnSignal> cleanup_;
    FILE* file_ = nullptr;
    Kind kind_ = Kind::Stdout;
    bool committed_ = false;
};
