// `oxa` as a Unix tool: where the stream can go (FIFOs, sockets, devices, links), inputs that
// are never overwritten, interrupted jobs that leave nothing behind, standard input, option
// conventions, the system's paper setting, page ranges and previews that hold only this
// run's pages. The program runs as a user runs it; runs that must be acted on while they
// work are synchronised through FIFOs and inotify, never by waiting a while. Every file the
// test opens is closed on exec, so that oxa holds no end of a FIFO or socket by mistake.
#include "prn_builder.h"
#include "prn_reader.h"
#include "run_oxa.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

PrnJob Parse(const std::string& stream) {
    return ParsePrn(std::span(reinterpret_cast<const uint8_t*>(stream.data()), stream.size()));
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool HasPartialFile(const std::string& dir) {
    for (const std::string& name : Names(dir)) {
        if (name.find(".partial-") != std::string::npos)
            return true;
    }
    return false;
}

// Everything written into the FIFO at `path`, read by a thread while oxa writes. The read end
// is open before oxa starts, so oxa's open does not wait; Join first opens and closes a write
// end of its own, so that the thread sees the end even when oxa never opened the FIFO.
class FifoReader {
  public:
    explicit FifoReader(const std::string& path)
        : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
          thread_([this] {
              // Until a writer has come and gone, poll waits instead of reporting the end.
              pollfd wanted{fd_, POLLIN, 0};
              char block[65536];
              while (::poll(&wanted, 1, -1) >= 0) {
                  ssize_t n = ::read(fd_, block, sizeof block);
                  if (n == 0 || (n < 0 && errno != EAGAIN))
                      break;
                  if (n > 0)
                      bytes_.append(block, static_cast<size_t>(n));
              }
          }) {}
    ~FifoReader() {
        if (thread_.joinable())
            Join();
    }
    std::string Join() {
        ::close(::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        thread_.join();
        ::close(fd_);
        return bytes_;
    }

  private:
    std::string path_;
    int fd_;
    std::string bytes_;
    std::thread thread_;
};

// A Unix-domain stream socket that accepts one connection and reads it to its end. Join
// connects once itself, so that the thread ends even when oxa never connected.
class SocketReader {
  public:
    explicit SocketReader(const std::string& path) {
        address_.sun_family = AF_UNIX;
        std::snprintf(address_.sun_path, sizeof address_.sun_path, "%s", path.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bound_ = ::bind(fd_, Address(), sizeof address_) == 0 && ::listen(fd_, 2) == 0;
        thread_ = std::thread([this] {
            int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            char block[65536];
            for (ssize_t n; peer >= 0 && (n = ::read(peer, block, sizeof block)) > 0;)
                bytes_.append(block, static_cast<size_t>(n));
            ::close(peer);
        });
    }
    ~SocketReader() {
        if (thread_.joinable())
            Join();
        ::close(fd_);
    }
    bool bound() const { return bound_; }
    std::string Join() {
        int poke = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(poke, Address(), sizeof address_);
        thread_.join();
        ::close(poke);
        return bytes_;
    }

  private:
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&address_); }

    sockaddr_un address_{};
    int fd_ = -1;
    bool bound_ = false;
    std::string bytes_;
    std::thread thread_;
};

// Waits until an entry whose name contains `part` appears in `dir`, woken by inotify. The
// minute is only there to turn a broken program into a failure instead of a hang.
bool WaitForEntry(const std::string& dir, const std::string& part) {
    int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        return false;
    auto present = [&] {
        for (const std::string& name : Names(dir)) {
            if (name.find(part) != std::string::npos)
                return true;
        }
        return false;
    };
    alignas(inotify_event) char events[4096];
    pollfd wanted{fd, POLLIN, 0};
    bool found = present();
    while (!found && ::poll(&wanted, 1, 60000) == 1 && ::read(fd, events, sizeof events) > 0)
        found = present();
    ::close(fd);
    return found;
}

// The terminal end of a new pseudo-terminal: what a user's shell gives a program.
class PseudoTerminal {
  public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            path_ = ::ptsname(master_);
    }
    ~PseudoTerminal() { ::close(master_); }
    const std::string& path() const { return path_; }

  private:
    int master_ = -1;
    std::string path_;
};

class OxaUnix : public ::testing::Test {
  protected:
    void SetUp() override {
        Raster ramp = GrayRamp(200, 150);
        std::string pgm = "P5\n200 150\n255\n";
        pgm.append(ramp.pixels.begin(), ramp.pixels.end());
        WriteFile(In("ramp.pgm"), pgm);
        // Three 1-bit pages that differ in their dots.
        std::string pbm;
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            Raster page = TestBitmap(64 * static_cast<int32_t>(seed), 90, seed);
            pbm += "P4\n" + std::to_string(page.width) + " 90\n";
            pbm.append(page.pixels.begin(), page.pixels.end());
        }
        WriteFile(In("three.pbm"), pbm);
    }

    std::string In(const std::string& name) const { return dir_.File(name); }

    OxaRun Oxa(const std::vector<std::string>& args, const OxaIo& io = {}) const {
        return RunOxa(args, dir_.path(), io);
    }

    // The stream of `args` printed into a regular file, for comparison.
    std::string Reference(std::vector<std::string> args) const {
        args.insert(args.begin(), "print");
        args.insert(args.end(), {"-q", "-o", In("reference.prn")});
        OxaRun run = Oxa(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return ReadFile(In("reference.prn"));
    }

    TempDir dir_;
};

// ---- where the stream goes --------------------------------------------------------------

TEST_F(OxaUnix, AFifosReaderGetsTheStreamAndTheFifoStays) {
    std::string expected = Reference({In("ramp.pgm"), "-r", "300"});
    ASSERT_EQ(::mkfifo(In("printer.fifo").c_str(), 0600), 0);
    FifoReader reader(In("printer.fifo"));
    OxaRun run = Oxa({"print", In("ramp.pgm"), "-r", "300", "-q", "-o", In("printer.fifo")});
    EXPECT_EQ(reader.Join(), expected);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_fifo(In("printer.fifo")));
    EXPECT_FALSE(HasPartialFile(dir_.path()));

    // The same FIFO as standard output, named through /dev/stdout.
    FifoReader again(In("printer.fifo"));
    OxaRun named = Oxa({"print", In("ramp.pgm"), "-r", "300", "-q", "-o", "/dev/stdout"},
                       {"", In("printer.fifo"), {}});
    EXPECT_EQ(again.Join(), expected);
    EXPECT_EQ(named.status, 0) << named.err;
}

TEST_F(OxaUnix, ASocketsListenerGetsTheStream) {
    std::string expected = Reference({In("ramp.pgm"), "-r", "300"});
    SocketReader reader(In("printer.sock"));
    ASSERT_TRUE(reader.bound());
    OxaRun run = Oxa({"print", In("ramp.pgm"), "-r", "300", "-q", "-o", In("printer.sock")});
    EXPECT_EQ(reader.Join(), expected);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_socket(In("printer.sock")));
}

// The "full" device (1, 7). Where the test may make device nodes (the superuser, a file system
// that allows them) it uses a node of its own, so that a fault cannot replace the system's.
std::string FullDevice(const std::string& folder) {
    std::string own = folder + "/full";
    if (::mknod(own.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        int fd = ::open(own.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return own;
        }
        ::unlink(own.c_str());
    }
    return "/dev/full";
}

TEST_F(OxaUnix, ADeviceIsWrittenToAndNeverReplaced) {
    std::string device = FullDevice(dir_.path());
    struct stat before {};
    ASSERT_EQ(::stat(device.c_str(), &before), 0);
    OxaRun run = Oxa({"print", In("ramp.pgm"), "-r", "300", "-q", "-o", device});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "oxa: " + device + ": No space left on device\n");
    struct stat after {};
    ASSERT_EQ(::stat(device.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(OxaUnix, SymbolicLinksAreFollowedAndStayLinks) {
    std::string expected = Reference({In("ramp.pgm"), "-r", "300"});
    fs::create_directory(In("jobs"));
    WriteFile(In("jobs/old.prn"), "an earlier job");
    struct Case {
        const char* link;
        const char* target; // as written into the link
        const char* file;   // what receives the stream
    };
    const Case kCases[] = {
        {"existing.prn", "jobs/old.prn", "jobs/old.prn"},
        {"dangling.prn", "jobs/new.prn", "jobs/new.prn"},
        {"chain.prn", "existing.prn", "jobs/old.prn"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(c.target, In(c.link));
        OxaRun run = Oxa({"print", In("ramp.pgm"), "-r", "300", "-q", "-o", In(c.link)});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(In(c.link)));
        EXPECT_EQ(fs::read_symlink(In(c.link)).string(), c.target);
        EXPECT_EQ(ReadFile(In(c.file)), expected);
        EXPECT_FALSE(HasPartialFile(In("jobs")));
    }
    // /dev/stdout is a link to the open file, not a path: the stream reaches standard output.
    OxaRun run = Oxa({"print", In("ramp.pgm"), "-r", "300", "-q", "-o", "/dev/stdout"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
}

TEST_F(OxaUnix, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    std::string pgm = ReadFile(In("ramp.pgm"));
    fs::create_symlink("ramp.pgm", In("link.pgm"));
    fs::create_hard_link(In("ramp.pgm"), In("hard.pgm"));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string stdinPath;
    };
    const Case kCases[] = {
        {"the same name", {In("ramp.pgm"), "-o", In("ramp.pgm")}, ""},
        {"the default output of a .prn input", {In("three.prn")}, ""},
        {"a link to the input", {In("ramp.pgm"), "-o", In("link.pgm")}, ""},
        {"a hard link", {In("three.pbm"), In("ramp.pgm"), "-o", In("hard.pgm")}, ""},
        {"standard input", {"-", "-o", In("ramp.pgm")}, In("ramp.pgm")},
    };
    WriteFile(In("three.prn"), pgm);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"print", "-r", "300"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        OxaRun run = Oxa(args, {c.stdinPath, "", {}});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("the output would overwrite the input"), std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
        EXPECT_EQ(ReadFile(In("ramp.pgm")), pgm);
        EXPECT_EQ(ReadFile(In("three.prn")), pgm);
        EXPECT_FALSE(HasPartialFile(dir_.path()));
    }
}

TEST_F(OxaUnix, ABinaryStreamIsNotWrittenToATerminal) {
    PseudoTerminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    OxaRun run = Oxa({"print", In("ramp.pgm"), "-o", "-"}, {"", terminal.path(), {}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "oxa: standard output is a terminal: redirect it to a file or a device, "
                       "or name one with -o\n");
}

TEST_F(OxaUnix, StandardInputIsNotReadFromATerminal) {
    PseudoTerminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    for (std::vector<std::string> args : {std::vector<std::string>{"print", "-", "-o", "x.prn"},
                                          {"inspect", "-"},
                                          {"decode", "-", "-o", "pages"}}) {
        SCOPED_TRACE(args.front());
        OxaRun run = Oxa(args, {terminal.path(), "", {}});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err,
                  "oxa: standard input is a terminal: redirect a file or a pipe into it\n");
    }
    EXPECT_TRUE(Names(dir_.path()) == (std::vector<std::string>{"ramp.pgm", "three.pbm"}));
}

// ---- interrupted jobs -------------------------------------------------------------------

TEST_F(OxaUnix, ASignalRemovesTheTemporaryFilesAndEndsTheProgramByThatSignal) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir temporary; // where standard input is kept
        std::string fifo = In("input.fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // oxa takes its input from the FIFO and waits there, its output file already open,
        // while the test holds the FIFO open without writing. (Opened for reading and writing,
        // the FIFO does not wait for its other end.)
        int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        OxaProcess oxa({"print", "-", "-o", In("out.prn")}, dir_.path(),
                       {fifo, "", {"TMPDIR=" + temporary.path()}});
        EXPECT_TRUE(WaitForEntry(dir_.path(), "out.prn.partial-"));
        EXPECT_TRUE(WaitForEntry(temporary.path(), "oxa-stdin-"));
        ASSERT_EQ(::kill(oxa.pid(), signal), 0);
        OxaRun run = oxa.Wait();
        ::close(writer);
        EXPECT_EQ(run.signal, signal); // a shell reports 128 + signal
        EXPECT_EQ(run.status, -1);
        EXPECT_FALSE(HasPartialFile(dir_.path()));
        EXPECT_FALSE(fs::exists(In("out.prn")));
        EXPECT_TRUE(Names(temporary.path()).empty());
        fs::remove(fifo);
    }
}

TEST_F(OxaUnix, AReaderThatGoesAwayEndsTheJobByABrokenPipeAndLeavesNothing) {
    TempDir temporary;
    std::string fifo = In("input.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", In("printer.sock").c_str());
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    OxaProcess oxa({"print", "-", "-r", "300", "-q", "-o", In("printer.sock")}, dir_.path(),
                   {fifo, "", {"TMPDIR=" + temporary.path()}});
    // The reader hangs up as soon as oxa has connected, before oxa has its input.
    pollfd wanted{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&wanted, 1, 60000), 1);
    ::close(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    std::string input = ReadFile(In("ramp.pgm"));
    EXPECT_EQ(::write(writer, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(writer);
    OxaRun run = oxa.Wait();
    ::close(listener);
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_TRUE(Names(temporary.path()).empty());
}

// ---- standard input ---------------------------------------------------------------------

TEST_F(OxaUnix, StandardInputIsRecognisedByItsBytes) {
    WritePng(In("picture.png"), GrayRamp(90, 60));
    WriteTiff(In("two.tif"), {TestBitmap(100, 60, 4), GrayRamp(80, 50)});
    WriteFile(In("doc.pdf"), MakePdf({{200, 300, "0.5 g 20 20 100 100 re f"}}));
    for (const char* input : {"ramp.pgm", "picture.png", "two.tif", "doc.pdf"}) {
        SCOPED_TRACE(input);
        std::string expected = Reference({In(input), "-r", "300"});
        // Without -o the stream of standard input goes to standard output, as a filter's does.
        OxaRun run = Oxa({"print", "-", "-r", "300", "-q"}, {In(input), "", {}});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected);
    }
    WriteFile(In("notes.txt"), "not a picture");
    OxaRun wrong = Oxa({"print", "-", "-o", In("out.prn")}, {In("notes.txt"), "", {}});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "oxa: standard input: not a PDF, PNG, PNM or TIFF file\n");
}

TEST_F(OxaUnix, InspectAndDecodeReadStandardInput) {
    std::string stream = Reference({In("three.pbm"), "-r", "300"});
    WriteFile(In("job.prn"), stream);
    OxaRun byName = Oxa({"inspect", In("job.prn")});
    OxaRun piped = Oxa({"inspect", "-"}, {In("job.prn"), "", {}});
    EXPECT_EQ(piped.status, 0) << piped.err;
    // The same listing, but for the name in its first line.
    EXPECT_EQ(piped.out.substr(0, piped.out.find(':')), "standard input");
    EXPECT_EQ(piped.out.substr(piped.out.find(':')), byName.out.substr(byName.out.find(':')));

    ASSERT_EQ(Oxa({"decode", In("job.prn"), "-o", In("by-name")}).status, 0);
    OxaRun decoded = Oxa({"decode", "-", "-o", In("piped")}, {In("job.prn"), "", {}});
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(Names(In("piped")), Names(In("by-name")));
    for (const std::string& name : Names(In("by-name")))
        EXPECT_EQ(ReadFile(In("piped/" + name)), ReadFile(In("by-name/" + name))) << name;

    WriteFile(In("cut.prn"), stream.substr(0, 100));
    OxaRun cut = Oxa({"inspect", "-"}, {In("cut.prn"), "", {}});
    EXPECT_EQ(cut.status, 2);
    EXPECT_EQ(cut.err.rfind("oxa: standard input: malformed printer stream at offset ", 0), 0u)
        << cut.err;
}

// ---- previews ---------------------------------------------------------------------------

TEST_F(OxaUnix, APreviewHoldsOnlyThisRunsPages) {
    ASSERT_EQ(Oxa({"print", In("three.pbm"), "-r", "300", "-q", "-o", In("a.prn"), "--preview",
                   In("preview")})
                  .status,
              0);
    // Files of ours by their names only: anything else in the folder is the user's.
    const std::vector<std::string> kForeign = {"notes.txt", "page-001.txt", "page-01.png",
                                               "page-002.png.bak", "mypage-002.png"};
    for (const std::string& name : kForeign)
        WriteFile(In("preview/" + name), "the user's");
    WriteFile(In("preview/page-004-plane1.pbm"), "an earlier run's second plane");
    OxaRun second = Oxa({"print", In("ramp.pgm"), "-r", "300", "-q", "-o", In("b.prn"), "--preview",
                         In("preview")});
    ASSERT_EQ(second.status, 0) << second.err;
    std::vector<std::string> expected = kForeign;
    expected.insert(expected.end(), {"page-001.pbm", "page-001.png"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(In("preview")), expected);
    ASSERT_EQ(Oxa({"decode", In("b.prn"), "-o", In("decoded")}).status, 0);
    EXPECT_EQ(ReadFile(In("preview/page-001.pbm")), ReadFile(In("decoded/page-001.pbm")));
}

// ---- conventions ------------------------------------------------------------------------

TEST_F(OxaUnix, VersionAndUsage) {
    OxaRun version = Oxa({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("oxa [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;

    OxaRun bare = Oxa({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err.rfind("usage: oxa COMMAND", 0), 0u) << bare.err;
}

TEST_F(OxaUnix, ShortOptionsCombineAndTakeAttachedValues) {
    std::string expected = Reference({In("three.pbm"), "-r", "300", "-n", "2"});
    const std::vector<std::string> kSpellings[] = {
        {"-qo", In("out.prn"), "-r300", "-n2"},
        {"-qr", "300", "-n", "2", "-o" + In("out.prn")},
        {"-q", "--resolution=300", "--copies", "2", "--output", In("out.prn")},
    };
    for (const std::vector<std::string>& spelling : kSpellings) {
        SCOPED_TRACE(spelling.front());
        std::vector<std::string> args = {"print", In("three.pbm")};
        args.insert(args.end(), spelling.begin(), spelling.end());
        OxaRun run = Oxa(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadFile(In("out.prn")), expected);
    }
    OxaRun unknown = Oxa({"print", "-qx"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "oxa: print: unknown option '-x' (see 'oxa print --help')\n");
}

TEST_F(OxaUnix, EachVAddsALogLevel) {
    // The INI file keeps the job data out: the plug-in says so in a level-2 line.
    WriteFile(In("printer.ini"), "[default]\nignoreOem=1\n");
    const std::string kWarning = "[2] OxaDocBeginEx: Ignoring OEM data\n";
    struct Case {
        std::vector<std::string> options;
        bool warningShown;
    };
    const Case kCases[] = {
        {{}, false},
        {{"-v"}, false},
        {{"-vv"}, true},
        {{"-v", "-v"}, true},
        {{"--log-level", "2"}, true},
        {{"--log-level", "1"}, false},
    };
    for (const Case& c : kCases) {
        std::vector<std::string> args = {"print", In("three.pbm"), "--ini", In("printer.ini"), "-q",
                                         "-r",    "300",           "-o",    In("log.prn")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        OxaRun run = Oxa(args);
        SCOPED_TRACE(c.options.empty() ? "(none)" : c.options.front());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find(kWarning) != std::string::npos, c.warningShown) << run.err;
        EXPECT_EQ(run.err.find("[3] "), std::string::npos);
    }
}

TEST_F(OxaUnix, TheDefaultPaperFollowsTheSystemsSetting) {
    WriteFile(In("papersize"), "# the site's paper\n\n   legal  \n");
    WriteFile(In("empty-papersize"), "# nothing set\n");
    struct Case {
        std::vector<std::string> environment;
        std::vector<std::string> options;
        std::string paper; // the PAPER line's value
    };
    const Case kCases[] = {
        {{"PAPERSIZE=letter"}, {}, "LETTER"},
        {{"PAPERSIZE=A5"}, {}, "A5"},
        {{"PAPERSIZE", "PAPERCONF=" + In("papersize")}, {}, "LEGAL"},
        {{"PAPERSIZE=letter", "PAPERCONF=" + In("papersize")}, {}, "LETTER"},
        {{"PAPERSIZE", "PAPERCONF=" + In("empty-papersize")}, {}, "A4"},
        {{"PAPERSIZE", "PAPERCONF=" + In("no-such-file")}, {}, "A4"},
        {{"PAPERSIZE=letter"}, {"--paper", "a6"}, "A6"},
        {{"PAPERSIZE=nonsense"}, {"--paper", "a6"}, "A6"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.environment.front() + " " + c.paper);
        std::vector<std::string> args = {"print", In("ramp.pgm"), "-r",           "300",
                                         "-q",    "-o",           In("paper.prn")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        OxaRun run = Oxa(args, {"", "", c.environment});
        ASSERT_EQ(run.status, 0) << run.err;
        PrnJob job = Parse(ReadFile(In("paper.prn")));
        ASSERT_EQ(job.pages.size(), 1u);
        EXPECT_EQ(FindPjlValue(job.pages[0].items, "PAPER"), c.paper);
    }
    const std::pair<std::vector<std::string>, std::string> kWrong[] = {
        {{"PAPERSIZE=nonsense"}, "oxa: PAPERSIZE: unknown paper size 'nonsense' ..."},
        {{"PAPERSIZE", "PAPERCONF=" + In("bad-papersize")},
         "oxa: " + In("bad-papersize") + ": unknown paper size 'tabloidish' ..."},
    };
    WriteFile(In("bad-papersize"), "tabloidish\n");
    for (const auto& [environment, message] : kWrong) {
        OxaRun run = Oxa({"print", In("ramp.pgm"), "-o", In("paper.prn")}, {"", "", environment});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind(message.substr(0, message.size() - 3), 0), 0u) << run.err;
    }
}

TEST_F(OxaUnix, PageRangesChooseThePagesInTheirOrder) {
    std::string all = Reference({In("three.pbm"), "-r", "300"});
    std::vector<uint32_t> dots;
    for (const PrnPage& page : Parse(all).pages)
        dots.push_back(static_cast<uint32_t>(page.dotCount.value()));
    ASSERT_EQ(dots.size(), 3u);
    ASSERT_TRUE(dots[0] != dots[1] && dots[1] != dots[2] && dots[0] != dots[2]);
    struct Case {
        std::string ranges;
        std::vector<size_t> pages; // 1-based
        std::string warning;
    };
    const Case kCases[] = {
        {"2", {2}, ""},
        {"1-2", {1, 2}, ""},
        {"2-", {2, 3}, ""},
        {"3,1", {1, 3}, ""},
        {"1,1-2", {1, 2}, ""},
        {"2-5,9,7-", {2, 3}, "oxa: warning: --pages: the job has 3 pages; 4-5,9,7- not printed\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ranges);
        OxaRun run = Oxa({"print", In("three.pbm"), "-r", "300", "-q", "--pages", c.ranges, "-o",
                          In("some.prn")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.warning);
        PrnJob job = Parse(ReadFile(In("some.prn")));
        ASSERT_EQ(job.pages.size(), c.pages.size());
        for (size_t i = 0; i < c.pages.size(); ++i)
            EXPECT_EQ(static_cast<uint32_t>(job.pages[i].dotCount.value()), dots[c.pages[i] - 1]);
    }
    for (const char* wrong : {"", "0", "1,,2", "a-b", "2-1", "1-2-3", "-3", " 1"}) {
        SCOPED_TRACE(wrong);
        OxaRun run = Oxa({"print", In("three.pbm"), "--pages", wrong, "-o", In("some.prn")});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("oxa: print: --pages: ", 0), 0u) << run.err;
    }
}

TEST_F(OxaUnix, TheHelpAlignsEveryOptionAndNamesTheJisSizes) {
    OxaRun help = Oxa({"print", "--help"});
    ASSERT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("b4, b5, b6 (the B sizes are JIS)"), std::string::npos);
    // Every description starts in the same column, the help option's too.
    // (An option too long for its column has its description on the next line.)
    std::istringstream lines(help.out);
    size_t options = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0 && line.rfind("      --", 0) != 0)
            continue;
        ++options;
        bool aligned = line.size() > 26 && line[25] == ' ' && line[26] != ' ';
        bool alone = line.find("  ", 3) == std::string::npos;
        EXPECT_TRUE(aligned || alone) << line;
    }
    EXPECT_GT(options, 20u);
    EXPECT_NE(help.out.find("\n  -h, --help" + std::string(14, ' ') + "this text\n"),
              std::string::npos);
}

} // namespace
