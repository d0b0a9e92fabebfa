// Whole-file reads and the output file of a job. Failures throw HostError with the path and
// the system's reason. An OutputFile is written under a temporary name beside its target
// and renamed into place only by Commit, so a failed job never leaves a file that looks
// complete; "-" means standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline constexpr uint64_t kMaxInputFileBytes = uint64_t{1} << 31;

std::vector<uint8_t> ReadWholeFile(const std::string& path);
// Up to `count` bytes from the start of the file (fewer when the file is shorter).
std::vector<uint8_t> ReadFileHead(const std::string& path, size_t count);
// Writes `bytes` to `path` (no temporary name: for small derived files such as previews).
void WriteWholeFile(const std::string& path, const void* bytes, size_t size);
// Creates `dir` if it does not exist yet (one level).
void EnsureDirectory(const std::string& dir);

class OutputFile {
  public:
    explicit OutputFile(const std::string& path);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where the bytes go until Commit.
    std::FILE* stream() const { return file_; }
    // Flushes, closes and renames into place; throws HostError when any write failed.
    void Commit();
    bool IsStdout() const { return stdout_; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string temp_;
    FILE* file_ = nullptr;
    bool stdout_ = false;
    bool committed_ = false;
};
