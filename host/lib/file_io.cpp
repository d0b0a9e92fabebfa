/*
 * Reads input files and standard input under a size limit, writes small files, and manages a job's
 * output. Descriptor reads go through ReadUpTo, which closes the descriptor before it throws.
 * Standard input is read in blocks by ReadStdin, either into memory or into a private spool file.
 * OutputFile chooses standard output, a direct device write, or a temporary file beside the target
 * that Commit renames into place. The spool and temporary files are registered with RemoveOnSignal
 * so that a signal does not leave them behind.
 */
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
// O_BINARY stops the Windows runtime from translating line endings in binary input.
constexpr int kReadFlags = O_RDONLY | O_BINARY;
#else
// O_CLOEXEC keeps the descriptor from passing into programs this process starts.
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
        // errno is saved first because the is_directory check below may change it.
        int error = errno;
        // Windows refuses to open a folder as a file with "access denied"; say what it is.
        if (std::filesystem::is_directory(path))
            throw HostError(path + ": not a regular file");
        throw HostError(path + ": " + Reason(error));
    }
    struct stat st {};
    // A FIFO or device opens without error, so the type is checked on the open descriptor. The
    // descriptor is closed before throwing.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw HostError(path + ": not a regular file");
    }
    return fd;
}

// Loops because read may return fewer bytes than asked for, and retries on EINTR. It answers fewer
// than count only at end of file. On a read error it closes fd itself, so the caller must not
// close it again.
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

// Standard input block by block, at most kMaxInputFileBytes of it. Documents and printer
// streams are binary: a terminal is refused rather than waited on.
template <typename Consume> void ReadStdin(Consume consume) {
    if (OsIsTerminal(StandardStream::Input))
        throw HostError("standard input is a terminal: redirect a file or a pipe into it");
    OsBinaryStdin();
    std::vector<uint8_t> block(size_t{1} << 16);
    // The total is checked before each block is handed on, so no more than kMaxInputFileBytes is
    // ever consumed. With 64 KiB blocks, 32768 full blocks reach the limit exactly, and one byte
    // more throws.
    uint64_t total = 0;
    while (size_t n = ReadUpTo(STDIN_FILENO, InputName("-"), block.data(), block.size())) {
        total += n;
        if (total > kMaxInputFileBytes)
            throw HostError(InputName("-") + ": file too large");
        consume(block.data(), n);
    }
}

// The file at the end of a chain of symbolic links: a job replaces that file and keeps the
// links. A link that points nowhere yet names the file to create.
std::string FollowLinks(const std::string& path) {
    std::filesystem::path at = path;
    // The hop count limits the chain to 40 links. is_symlink answers false for a path that does
    // not exist, so the end of a dangling chain is returned as the file to create.
    for (int hops = 0;; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(at, error))
            return at.string();
        if (hops == 40)
            throw HostError(
                path + ": " +
                std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
        std::filesystem::path to = std::filesystem::read_symlink(at, error);
        if (error)
            throw HostError(path + ": " + error.message());
        // A relative target is taken from the link's own folder: link out/a pointing to ../b gives
        // out/../b.
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
}

} // namespace

std::string InputName(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    if (path == "-") {
        std::vector<uint8_t> bytes;
        ReadStdin(
            [&bytes](const uint8_t* data, size_t n) { bytes.insert(bytes.end(), data, data + n); });
        return bytes;
    }
    int fd = OpenForReading(path);
    struct stat st {};
    ::fstat(fd, &st);
    // The size is checked before the buffer is allocated, so a file that is too large is refused
    // without reading it.
    if (static_cast<uint64_t>(st.st_size) > kMaxInputFileBytes) {
        ::close(fd);
        throw HostError(path + ": file too large");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    // Shrinks to the bytes actually read, in case the file got shorter after fstat.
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
    // errno is taken right after fwrite. A close failure is recorded only when the write
    // succeeded, so the first reason is the one reported. A partial file is removed.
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
    // create_directory answers false when the path already exists, so an existing folder is
    // accepted. An existing non-folder is reported as such rather than with the create error.
    if (std::filesystem::create_directory(dir, error) || std::filesystem::is_directory(dir))
        return;
    throw HostError(
        dir + ": " +
        (std::filesystem::exists(dir) ? std::string("not a directory") : error.message()));
}

StdinSpool::StdinSpool() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        throw HostError("the temporary folder: " + error.message());
    path_ = (folder / "oxa-stdin-XXXXXX").string();
    FILE* file = OsCreateUniqueFile(path_, FileAccess::Private);
    if (file == nullptr)
        throw HostError(path_ + ": " + Reason(errno));
    // Registered before reading, so a signal during a long read of standard input still removes
    // the spool file.
    cleanup_ = std::make_unique<RemoveOnSignal>(path_);
    try {
        ReadStdin([&](const uint8_t* data, size_t n) {
            if (std::fwrite(data, 1, n, file) != n)
                throw HostError(path_ + ": " + Reason(errno));
        });
    } catch (...) {
        std::fclose(file);
        std::remove(path_.c_str());
        throw;
    }
    // Buffered writes can fail only at fclose, so its result is checked as well.
    if (std::fclose(file) != 0) {
        int reason = errno;
        std::remove(path_.c_str());
        throw HostError(path_ + ": " + Reason(reason));
    }
}

StdinSpool::~StdinSpool() {
    std::remove(path_.c_str());
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
    if (path == "-") {
        file_ = stdout;
        return;
    }
    // What the name leads to, links followed by the system (the links in /proc and /dev/fd
    // that stand for open files are no paths of their own).
    std::error_code error;
    // status follows symbolic links. A path that does not exist gives not_found and goes to the
    // default case.
    switch (std::filesystem::status(path, error).type()) {
    case std::filesystem::file_type::directory:
        throw HostError(path + ": " + Reason(EISDIR));
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::fifo:
    case std::filesystem::file_type::socket:
    case std::filesystem::file_type::unknown:
        kind_ = Kind::Direct;
        file_ = OsOpenDestination(path);
        if (file_ == nullptr)
            throw HostError(path + ": " + Reason(errno));
        return;
    default: // a regular file, none yet, or a folder we cannot look into (the create says why)
        break;
    }
    // The temporary name sits beside the link-resolved target, so Commit's rename moves it within
    // the target's own folder.
    kind_ = Kind::Replaced;
    target_ = FollowLinks(path);
    temp_ = target_ + ".partial-XXXXXX";
    file_ = OsCreateUniqueFile(temp_, FileAccess::Shared);
    if (file_ == nullptr)
        throw HostError(path + ": " + Reason(errno));
    cleanup_ = std::make_unique<RemoveOnSignal>(temp_);
}

OutputFile::~OutputFile() {
    // Standard output is never closed here, and a committed file was already closed by Commit.
    if (kind_ == Kind::Stdout || committed_)
        return;
    if (file_ != nullptr)
        std::fclose(file_);
    if (kind_ == Kind::Replaced)
        std::remove(temp_.c_str());
}

std::string OutputFile::Name() const {
    return kind_ == Kind::Stdout ? "standard output" : path_;
}

void OutputFile::Commit() {
    // errno is cleared so that a failure that sets no errno is reported as EIO.
    errno = 0;
    bool failed = std::fflush(file_) != 0 || std::ferror(file_) != 0;
    int error = errno != 0 ? errno : EIO;
    if (kind_ != Kind::Stdout) {
        if (std::fclose(file_) != 0 && !failed) {
            failed = true;
            error = errno;
        }
        // Nulling file_ keeps the destructor from closing it a second time if the rename below
        // throws. In that case committed_ stays false, so the destructor removes the temporary
        // file.
        file_ = nullptr;
    }
    if (failed)
        throw HostError(Name() + ": " + Reason(error));
    if (kind_ == Kind::Replaced) {
        // Replaces an existing file of that name on every platform.
        std::error_code renameError;
        std::filesystem::rename(temp_, target_, renameError);
        if (renameError)
            throw HostError(path_ + ": " + renameError.message());
    }
    committed_ = true;
}
