#include "file_io.h"

#include "host_error.h"

#include "os/host_os.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#ifdef _WIN32
constexpr int kReadFlags = O_RDONLY | O_BINARY;
#else
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC;
#endif

namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

// Opens a regular file for reading; directories and other kinds are refused.
int OpenForReading(const std::string& path) {
    int fd = ::open(path.c_str(), kReadFlags);
    if (fd < 0) {
        int error = errno;
        // Windows refuses to open a folder as a file with "access denied"; say what it is.
        if (std::filesystem::is_directory(path))
            throw HostError(path + ": not a regular file");
        throw HostError(path + ": " + Reason(error));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw HostError(path + ": not a regular file");
    }
    return fd;
}

size_t ReadUpTo(int fd, const std::string& path, uint8_t* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, data + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            throw HostError(path + ": " + Reason(error));
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    int fd = OpenForReading(path);
    struct stat st {};
    ::fstat(fd, &st);
    if (static_cast<uint64_t>(st.st_size) > kMaxInputFileBytes) {
        ::close(fd);
        throw HostError(path + ": file too large");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    bytes.resize(ReadUpTo(fd, path, bytes.data(), bytes.size()));
    ::close(fd);
    return bytes;
}

std::vector<uint8_t> ReadFileHead(const std::string& path, size_t count) {
    int fd = OpenForReading(path);
    std::vector<uint8_t> bytes(count);
    bytes.resize(ReadUpTo(fd, path, bytes.data(), count));
    ::close(fd);
    return bytes;
}

void WriteWholeFile(const std::string& path, const void* bytes, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw HostError(path + ": " + Reason(errno));
    bool ok = std::fwrite(bytes, 1, size, file) == size;
    int error = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        std::remove(path.c_str());
        throw HostError(path + ": " + Reason(error));
    }
}

void EnsureDirectory(const std::string& dir) {
    std::error_code error;
    if (std::filesystem::create_directory(dir, error) || std::filesystem::is_directory(dir))
        return;
    throw HostError(
        dir + ": " +
        (std::filesystem::exists(dir) ? std::string("not a directory") : error.message()));
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
    if (path == "-") {
        stdout_ = true;
        file_ = stdout;
        return;
    }
    temp_ = path + ".partial-XXXXXX";
    file_ = OsCreateUniqueFile(temp_);
    if (file_ == nullptr)
        throw HostError(path + ": " + Reason(errno));
}

OutputFile::~OutputFile() {
    if (stdout_ || committed_)
        return;
    if (file_ != nullptr)
        std::fclose(file_);
    std::remove(temp_.c_str());
}

void OutputFile::Commit() {
    std::string name = stdout_ ? std::string("standard output") : path_;
    errno = 0;
    bool failed = std::fflush(file_) != 0 || std::ferror(file_) != 0;
    int error = errno != 0 ? errno : EIO;
    if (stdout_) {
        if (failed)
            throw HostError(name + ": " + Reason(error));
        committed_ = true;
        return;
    }
    if (std::fclose(file_) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    file_ = nullptr;
    if (failed)
        throw HostError(name + ": " + Reason(error));
    // Replaces an existing file of that name on every platform.
    std::error_code renameError;
    std::filesystem::rename(temp_, path_, renameError);
    if (renameError)
        throw HostError(path_ + ": " + renameError.message());
    committed_ = true;
}
