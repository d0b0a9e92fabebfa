/*
 * Carries out HostOutputSink's writes for each of its four destinations and exposes them to the
 * plug-in through HostOutputWrite, which casts the host context back to the sink. Write picks its
 * path by `kind_`, set by the constructor or switched to a stream by Open; each path reports 0 or
 * an errno value. Open and Close manage the one file the sink owns, and the destructor closes it.
 */
#include "output_sink.h"

#include <cerrno>
#include <new>
#include <unistd.h>
#include <utility>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// The printer stream is binary: no line-end translation on the way out.
void SetBinaryMode([[maybe_unused]] int fd) {
#ifdef _WIN32
    if (fd >= 0)
        _setmode(fd, _O_BINARY);
#endif
}

// Callers clear errno before the call that may fail; the fallback covers calls that fail without
// setting it.
int32_t ErrnoOr(int32_t fallback) {
    return errno != 0 ? errno : fallback;
}

int32_t WriteDescriptor(int fd, const uint8_t* bytes, uint32_t length) {
    // write may take fewer bytes than asked: after 4 of 10 the pointer moves on 4 and the loop
    // writes the remaining 6.
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write would loop forever, so it counts as a failure along with any error
        // other than an interrupted call.
        if (n <= 0)
            return ErrnoOr(EIO);
        bytes += n;
        length -= static_cast<uint32_t>(n);
    }
    return 0;
}

} // namespace

HostOutputSink::HostOutputSink(std::FILE* file) : kind_(Kind::Stream), file_(file) {
    if (file != nullptr)
        SetBinaryMode(fileno(file));
}

HostOutputSink::HostOutputSink(int fd) : kind_(Kind::Descriptor), fd_(fd) {
    SetBinaryMode(fd);
}

HostOutputSink::HostOutputSink(WriteFunction write)
    : kind_(Kind::Callback), write_(std::move(write)) {}

HostOutputSink::~HostOutputSink() {
    Close();
}

int32_t HostOutputSink::Open(const char* path) {
    // Releases a file from an earlier Open before file_ is replaced.
    Close();
    errno = 0;
    kind_ = Kind::Stream; // after a failed open every write fails too
    file_ = std::fopen(path, "wb");
    if (file_ == nullptr)
        return ErrnoOr(ENOENT);
    ownsFile_ = true;
    return 0;
}

int32_t HostOutputSink::Close() {
    // A stream handed to the constructor is never closed here.
    if (!ownsFile_)
        return 0;
    errno = 0;
    int rc = std::fclose(file_);
    file_ = nullptr;
    ownsFile_ = false;
    return rc == 0 ? 0 : ErrnoOr(EIO);
}

int32_t HostOutputSink::Write(const uint8_t* bytes, uint32_t length) noexcept {
    int32_t rc = 0;
    errno = 0;
    if (kind_ == Kind::Stream) {
        if (file_ == nullptr || std::fwrite(bytes, 1, length, file_) != length)
            rc = ErrnoOr(EIO);
    } else if (kind_ == Kind::Descriptor) {
        rc = WriteDescriptor(fd_, bytes, length);
    } else if (kind_ == Kind::Callback) {
        // Write is noexcept, so an exception from the callback becomes EIO instead of ending the
        // program.
        try {
            rc = write_(bytes, length);
        } catch (...) {
            rc = EIO;
        }
    } else {
        try {
            memory_.insert(memory_.end(), bytes, bytes + length);
        } catch (const std::bad_alloc&) {
            rc = ENOMEM;
        }
    }
    // A failed write adds nothing to the count, even when part of the data got out.
    if (rc == 0)
        written_ += length;
    return rc;
}

int32_t HostOutputWrite(void* hostContext, const uint8_t* bytes, uint32_t length) {
    auto* sink = static_cast<HostOutputSink*>(hostContext);
    // A null context answers EINVAL instead of being dereferenced.
    return sink != nullptr ? sink->Write(bytes, length) : EINVAL;
}
