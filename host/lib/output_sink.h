// The reference host's output write service: the printer stream goes to a stdio stream, a
// file descriptor, a file opened by path, a growing memory buffer, or a write callback (a
// printing system's device). The HostContext a host
// hands to the plug-in's Initialize is the HostOutputSink itself, so the sink must stay in
// place (it is neither copied nor moved) while the plug-in can write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

class HostOutputSink {
  public:
    HostOutputSink() = default; // memory
    // A stream or descriptor given here is switched to binary mode where the platform has a
    // text mode; the sink does not close it.
    explicit HostOutputSink(std::FILE* file);
    explicit HostOutputSink(int fd);
    // Every write goes to `write`, which answers 0 or an errno value.
    using WriteFunction = std::function<int32_t(const uint8_t* bytes, uint32_t length)>;
    explicit HostOutputSink(WriteFunction write);
    ~HostOutputSink();
    HostOutputSink(const HostOutputSink&) = delete;
    HostOutputSink& operator=(const HostOutputSink&) = delete;

    // Creates or truncates the file at `path` and writes there from now on; the sink closes
    // it. Answers 0 or the errno of the failure, after which every write fails.
    int32_t Open(const char* path);
    // Closes a file opened by Open: 0, or the errno of a failed final write.
    int32_t Close();

    // Appends all `length` bytes: 0, or an errno value (the first failure's code is what the
    // plug-in keeps as its stream error).
    int32_t Write(const uint8_t* bytes, uint32_t length) noexcept;

    const std::vector<uint8_t>& memory() const { return memory_; }
    uint64_t bytesWritten() const { return written_; }

  private:
    enum class Kind { Memory, Stream, Descriptor, Callback };

    Kind kind_ = Kind::Memory;
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    int fd_ = -1;
    WriteFunction write_;
    std::vector<uint8_t> memory_;
    uint64_t written_ = 0;
};

// The output write entry of OxaHostServices; `hostContext` is a HostOutputSink.
int32_t HostOutputWrite(void* hostContext, const uint8_t* bytes, uint32_t length);
