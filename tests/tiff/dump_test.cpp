// The dump state and its files: output folder and names, initialisation, creation failures
// with their messages, compression, embedded profiles, and the file created without following
// a link planted at its name.
#include "tiff/tiff_band.h"
#include "tiff/tiff_dump.h"

#include "dump_support.h"
#include "platform/platform.h"
#include "support/mem.h"
#include "support/output_folder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using tifftest::LogCapture;
using tifftest::ScratchDir;

// Format code that Create uses unless a test passes another, and that the child process in
// DumpPastAFileSizeLimit dumps. FormatsWithoutALayoutGetNoFile lists codes that are refused; this
// one is accepted.
constexpr uint32_t kGray1 = 0x6000;

// Symbolic links and POSIX permission bits: what only the POSIX file creation has. Windows
// creates the file with the rights of the impersonated user (tests/win32).
#ifdef _WIN32
#define OXA_SKIP_ON_WINDOWS(what) GTEST_SKIP() << what << " is POSIX's"
#else
// On POSIX the macro expands to nothing, so the test runs. Its POSIX-only body is also kept inside
// #ifndef _WIN32, so those calls are never compiled on Windows.
#define OXA_SKIP_ON_WINDOWS(what)
#endif

// Returns the name pattern that OxaTiffPatternBuild derives from the output folder variable. The
// fixed-size buffer becomes a std::string at its terminating null.
std::string Pattern() {
    char pattern[TIFF_PATTERN_SIZE];
    OxaTiffPatternBuild(pattern);
    return pattern;
}

using TiffHandle = std::unique_ptr<TIFF, void (*)(TIFF*)>;

// Opens for reading with a deleter that closes only a non-null handle. A failed open gives a null
// handle that tests compare with nullptr, and every opened file is closed when the handle goes out
// of scope.
TiffHandle OpenRead(const std::string& path) {
    return TiffHandle(TIFFOpen(path.c_str(), "r"), [](TIFF* t) {
        if (t != nullptr)
            TIFFClose(t);
    });
}

// Each test gets its own scratch folder, a log capture and a zero-initialised OxaTiff, so
// deinitialising in TearDown is valid even when a test never initialised the dump.
class TiffDump : public ::testing::Test {
  protected:
    void TearDown() override {
        // Allocation-failure injection is switched off first, because a test that armed it and
        // left through a failed ASSERT would otherwise make deinitialisation's own work fail.
        MemSetFailAt(0);
        OxaTiffDeinitialize(&dump_);
    }
    // A failed ASSERT here ends only this helper; the test is still marked failed and goes on.
    void Initialize(const OxaTiffOptions* options = nullptr) {
        // The pattern takes three integers: a first number (0 in every expected name), the sheet
        // padded to at least three digits, and the side. For example, sheet 12, side 0 gives
        // gsm0.sht012.0.tif.
        std::string pattern = dir_.path() + "/gsm%d.sht%03d.%d.tif";
        ASSERT_EQ(OxaTiffInitialize(&dump_, pattern.c_str(), options, nullptr), 0);
    }
    // Describes a one-plane page of the given format at 600 dpi from origin 0,0 with size width by
    // length; the sheet and side choose the file's name. Returns null when the file is not
    // created, which most failure tests check.
    TiffFile* Create(uint32_t code = kGray1, const OxaTiffOptions* options = nullptr,
                     uint32_t width = 40, uint32_t length = 8, int sheet = 0, int side = 0) {
        OxaFormatDesc format{};
        format.uFormat = code;
        format.uPlanes = 1;
        format.planes[0].uFlags = 2;
        const int32_t origin[2] = {0, 0};
        const int32_t dpi[2] = {600, 600};
        const uint32_t size[2] = {width, length};
        return TiffCreate(&dump_, origin, dpi, size, &format, options, 0, sheet, side);
    }
    // Expected path of a side's file, built the same way as the pattern with the first number
    // fixed at 0. It is joined with ScratchDir's operator/, which yields a std::string.
    std::string Name(int sheet = 0, int side = 0) const {
        char name[64];
        std::snprintf(name, sizeof name, "gsm0.sht%03d.%d.tif", sheet, side);
        return dir_ / name;
    }

    ScratchDir dir_;
    LogCapture log_;
    OxaTiff dump_{};
};

// ---- Output folder and names ----

TEST(TiffOutputDir, ComesFromTheVariableEndingInASeparator) {
    OXA_SKIP_ON_WINDOWS("the folder variable (Windows has the registry value, tests/win32)");
    struct Case {
        const char* value;
        std::string folder;
    };
    // A value of 300 characters falls back to the default folder, the same as an unset variable.
    const std::string tooLong(300, 'd');
    // A separator is appended only when the value lacks one. The empty value becomes the root "/",
    // and a relative value stays relative.
    const Case cases[] = {
        {nullptr, "/tmp/"},
        {"/var/dumps", "/var/dumps/"},
        {"/var/dumps/", "/var/dumps/"},
        {"", "/"},
        {"rel", "rel/"},
        {tooLong.c_str(), "/tmp/"},
    };
    // Each ScopedOutputFolder lives for one iteration, so every case sees only its own value; the
    // unset case is labelled "(unset)" in failures.
    for (const Case& c : cases) {
        ScopedOutputFolder variable(c.value);
        EXPECT_EQ(Pattern(), c.folder + "gsm%d.sht%03d.%d.tif") << (c.value ? c.value : "(unset)");
    }
}

// The folder name holds printf directives. If they were read as directives, %s and %n would
// consume arguments that were never passed, and the file would land elsewhere.
TEST_F(TiffDump, AFolderHoldingPercentSignsIsTakenLiterally) {
    const std::string folder = dir_ / "a%s%n%x%d";
    ASSERT_TRUE(fs::create_directory(folder));
    ScopedOutputFolder variable(folder.c_str());
    ASSERT_EQ(OxaTiffInitialize(&dump_, Pattern().c_str(), nullptr, nullptr), 0);
    TiffFile* file = Create(kGray1, nullptr, 40, 8, 0, 1);
    ASSERT_NE(file, nullptr);
    // The name is compared as the dump spells it, with the separator the pattern builder adds; the
    // exists check below joins with "/" instead.
    EXPECT_EQ(std::string(file->cName), folder + tifftest::kAddedSeparator + "gsm0.sht000.1.tif");
    TiffFinish(file);
    EXPECT_TRUE(fs::exists(folder + "/gsm0.sht000.1.tif"));
    // Exactly one entry proves that no extra file appeared under a name built from an expanded
    // directive.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// Sheet 1000 shows that %03d is a minimum width: it gives sht1000, not a truncated number.
TEST_F(TiffDump, NamesCarryTheSheetAndSideNumbers) {
    Initialize();
    const std::pair<int, int> sides[] = {{0, 0}, {0, 1}, {1, 0}, {12, 0}, {1000, 0}};
    for (auto [sheet, side] : sides) {
        TiffFile* file = Create(kGray1, nullptr, 40, 8, sheet, side);
        ASSERT_NE(file, nullptr);
        TiffFinish(file);
    }
    for (const char* name : {"gsm0.sht000.0.tif", "gsm0.sht000.1.tif", "gsm0.sht001.0.tif",
                             "gsm0.sht012.0.tif", "gsm0.sht1000.0.tif"})
        EXPECT_TRUE(fs::exists(dir_ / name)) << name;
}

// The folder path totals 245 characters. For a scratch path of 40 characters, that means 204 'f's
// plus the "/" separators. Adding "/gsm0.sht000.0.tif" (18 characters) makes 263, past the 260
// limit.
TEST_F(TiffDump, ANameThatDoesNotFitCreatesNoFile) {
    // A folder of 245 characters, which Windows can still create without long-path names; the
    // file names in it do not fit the 260 characters.
    ASSERT_LT(dir_.path().size(), 240u);
    // The ASSERT_LT above keeps this size_t subtraction from wrapping around.
    std::string folder = dir_.path() + "/" + std::string(244 - dir_.path().size(), 'f');
    ASSERT_TRUE(fs::create_directory(folder));
    std::string pattern = folder + "/gsm%d.sht%03d.%d.tif";
    ASSERT_EQ(OxaTiffInitialize(&dump_, pattern.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(Create(), nullptr);
    // The failure yields exactly one log line. rfind with position 0 tests that the text starts
    // with the prefix.
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0].tag, "TiffOpenV");
    EXPECT_EQ(LogCapture::lines()[0].text.rfind("Failed to create TIFF lib object; nm: ", 0), 0u);
    // No partial or empty file is left behind.
    EXPECT_TRUE(fs::is_empty(folder));
}

// ---- What is planted at the next file name ----

#ifndef _WIN32
std::string Content(const std::string& path) {
    // Reads the whole file; a file that cannot be opened gives an empty string.
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Masking keeps only the permission bits, so the result compares directly with modes such as 0666.
fs::perms Permissions(const std::string& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}
#endif

// A link at the name, symbolic or hard (a second name of someone else's file), would redirect
// the write: the file is refused and the link's target kept.
TEST_F(TiffDump, ALinkAtTheNameIsNotFollowed) {
    OXA_SKIP_ON_WINDOWS("refusing a link at the name");
#ifndef _WIN32
    Initialize();
    // A file outside the naming scheme, whose contents must survive.
    const std::string target = dir_ / "victim";
    { std::ofstream(target) << "keep me"; }
    // symlink and link share the (existing path, new name) signature, so one loop plants both
    // kinds.
    const struct {
        const char* kind;
        int (*make)(const char*, const char*);
    } links[] = {{"symbolic", symlink}, {"hard", link}};
    // Each link kind gets its own side number, so a link that stays behind at one name does not
    // affect the next case.
    int side = 1;
    for (const auto& planted : links) {
        SCOPED_TRACE(planted.kind);
        // The link is made at the exact name the dump will compute for sheet 0 and this side.
        ASSERT_EQ(planted.make(target.c_str(), Name(0, side).c_str()), 0);
        EXPECT_EQ(Create(kGray1, nullptr, 40, 8, 0, side), nullptr);
        EXPECT_TRUE(
            log_.Has(1, "TiffOpenV", "Failed to create TIFF lib object; nm: " + Name(0, side)));
        EXPECT_EQ(Content(target), "keep me");
        ++side;
    }
    // Refusing the name leaves the planted symbolic link in place instead of removing it.
    EXPECT_TRUE(fs::is_symlink(Name(0, 1)));

    // The dump goes on with the next side.
    TiffFile* next = Create(kGray1, nullptr, 40, 8, 1, 0);
    ASSERT_NE(next, nullptr);
    TiffFinish(next);
    EXPECT_NE(OpenRead(Name(1, 0)), nullptr);
#endif
}

// The 100000-byte file stands for an earlier job's file. A smaller result shows that it was
// replaced or truncated, not written over in place with its old tail kept.
TEST_F(TiffDump, AnEarlierFileIsReplacedAndNotWritableByOthers) {
    Initialize();
    { std::ofstream(Name()) << std::string(100000, 'x'); }
    TiffFile* file = Create();
    ASSERT_NE(file, nullptr);
    TiffFinish(file);
    EXPECT_LT(fs::file_size(Name()), 100000u);
    EXPECT_NE(OpenRead(Name()), nullptr);
    // Removing the file lets the second Create make a new file, whose mode is then checked.
    fs::remove(Name());
    file = Create();
    ASSERT_NE(file, nullptr);
    TiffFinish(file);
#ifndef _WIN32
    fs::perms p = fs::status(Name()).permissions();
    // Only group and others' write bits are checked here; FilesAreReadableByTheirOwnerOnly checks
    // the full mode.
    EXPECT_EQ(p & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
#endif
}

// Another user (or the superuser, as here) may create the name first in the shared folder,
// with access for everyone: the page must not go into that file.
TEST_F(TiffDump, AFileAnotherUserPlantedAtTheNameIsRefusedAndKept) {
    OXA_SKIP_ON_WINDOWS("file owners and modes");
#ifndef _WIN32
    // Only the superuser can chown the planted file to another user.
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give the planted file to another user";
    // getpwnam gives null when the system has no such account.
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    Initialize();
    { std::ofstream(Name(0, 1)) << "planted"; }
    // The planted file is owned by another user and open to everyone, as a file another user
    // created first in a shared folder would be.
    ASSERT_EQ(chown(Name(0, 1).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chmod(Name(0, 1).c_str(), 0666), 0);

    EXPECT_EQ(Create(kGray1, nullptr, 40, 8, 0, 1), nullptr);
    EXPECT_TRUE(log_.Has(1, "TiffOpenV", "Failed to create TIFF lib object; nm: " + Name(0, 1)));
    // Neither the contents nor the mode of the planted file change.
    EXPECT_EQ(Content(Name(0, 1)), "planted");
    EXPECT_EQ(Permissions(Name(0, 1)), static_cast<fs::perms>(0666));
#endif
}

// The files hold users' documents: only their owner reads them, also when the file of an
// earlier job with wider access is reused.
TEST_F(TiffDump, FilesAreReadableByTheirOwnerOnly) {
    OXA_SKIP_ON_WINDOWS("POSIX permission bits");
#ifndef _WIN32
    // Side 1 finds an earlier 0644 file and side 0 finds no file; both must end up with mode 0600.
    Initialize();
    { std::ofstream(Name(0, 1)) << "an earlier job's file"; }
    ASSERT_EQ(chmod(Name(0, 1).c_str(), 0644), 0);
    for (int side : {0, 1}) {
        TiffFile* file = Create(kGray1, nullptr, 40, 8, 0, side);
        ASSERT_NE(file, nullptr);
        TiffFinish(file);
        EXPECT_EQ(Permissions(Name(0, side)), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_NE(OpenRead(Name(0, side)), nullptr);
    }
#endif
}

// ---- libtiff's own messages ----

#ifndef _WIN32
// What a child process that dumped sides into a file system refusing to grow files past
// `limit` bytes logged and wrote to its standard error.
struct FailedDump {
    // One entry per captured log line, formatted by the child as level, tag and text.
    std::vector<std::string> logLines; // "level tag: text"
    std::string stderrText;
    // True only when the child exited with 0, meaning every side got a file and the whole report
    // went through the pipe.
    bool childOk = false;
};

// Runs the dump in a forked child, so the file size limit and the ignored SIGXFSZ never reach the
// test process. The child sends its captured log through a pipe; the parent reads until EOF, reaps
// the child, then splits the report into lines.
FailedDump DumpPastAFileSizeLimit(const ScratchDir& dir, rlim_t limit, int sides) {
    FailedDump result;
    int pipeEnds[2];
    // On pipe failure childOk stays false, so the caller's assertion fails.
    if (pipe(pipeEnds) != 0)
        return result;
    const std::string errPath = dir / "stderr.txt";
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // Standard error is redirected into a file the parent reads afterwards, to prove that
        // nothing was written to it.
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        signal(SIGXFSZ, SIG_IGN); // writes past the limit fail with EFBIG instead
        // The soft and hard limits are equal, so the child cannot raise its own limit.
        rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        LogCapture log;
        OxaTiff dump{};
        OxaTiffOptions options{};
        options.iCompression = 0; // rows as they are: every row adds to the file
        options.uEncoding = 1;
        std::string pattern = dir.path() + "/gsm%d.sht%03d.%d.tif";
        OxaTiffInitialize(&dump, pattern.c_str(), &options, nullptr);
        OxaFormatDesc format{};
        format.uFormat = kGray1;
        format.uPlanes = 1;
        const int32_t origin[2] = {0, 0};
        const int32_t dpi[2] = {600, 600};
        // 4800 pixels at one bit make 600 bytes a row; 400 rows are 240000 bytes per file, far
        // past a limit such as 16384.
        const uint32_t pageSize[2] = {4800, 400};
        std::string report;
        for (int side = 0; side < sides; ++side) {
            TiffFile* file = TiffCreate(&dump, origin, dpi, pageSize, &format, nullptr, 0, 0, side);
            // _exit skips atexit handlers and static destructors inherited from the parent's test
            // process; exit code 3 tells a missing file from a failed report.
            if (file == nullptr)
                _exit(3);
            TiffFinish(file); // 400 blank rows of 600 bytes
        }
        // Deinitialising before the report is built includes any message logged while files are
        // closed.
        OxaTiffDeinitialize(&dump);
        for (const tifftest::CapturedLog& line : LogCapture::lines())
            report += std::to_string(line.level) + " " + line.tag + ": " + line.text + "\n";
        // A short write yields exit code 4, so childOk is false.
        bool written =
            write(pipeEnds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(written ? 0 : 4);
    }
    // The parent closes its write end, since read returns 0 only when every write end is closed.
    close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    // The pipe is drained before waiting, so a child writing more than the pipe holds cannot block
    // against a parent stuck in waitpid.
    waitpid(child, &status, 0);
    result.childOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Only text followed by a newline becomes a line; the child ends every entry with one, so
    // nothing is lost.
    for (size_t start = 0, end; (end = report.find('\n', start)) != std::string::npos;
         start = end + 1)
        result.logLines.push_back(report.substr(start, end - start));
    result.stderrText = Content(errPath);
    return result;
}
#endif

// A full disk fails every row of a file: the log gets one line for each file, naming it, and
// nothing reaches standard error (the host's terminal, or a spooler's).
TEST_F(TiffDump, AFileThatCannotBeWrittenIsReportedOnceAndNothingGoesToStandardError) {
    OXA_SKIP_ON_WINDOWS("a file size limit (RLIMIT_FSIZE)");
#ifndef _WIN32
    // Limit of 16384 bytes and two sides, each of which runs past the limit when uncompressed.
    FailedDump dump = DumpPastAFileSizeLimit(dir_, 16384, 2);
    ASSERT_TRUE(dump.childOk);
    EXPECT_EQ(dump.stderrText, "");
    std::vector<std::string> tiffLines;
    for (const std::string& line : dump.logLines)
        if (line.rfind("1 TIFF: ", 0) == 0)
            tiffLines.push_back(line);
    // Two lines means one per file, not one per failed row.
    ASSERT_EQ(tiffLines.size(), 2u) << ::testing::PrintToString(dump.logLines);
    for (int side : {0, 1}) {
        const std::string& line = tiffLines[static_cast<size_t>(side)];
        EXPECT_NE(line.find("; nm: " + Name(0, side)), std::string::npos) << line;
        // Each file stops at the limit; the + 1 turns "at most 16384" into a strict comparison.
        EXPECT_LT(fs::file_size(Name(0, side)), 16384u + 1);
    }
    // Besides these lines the child logged nothing.
    EXPECT_EQ(dump.logLines.size(), tiffLines.size()) << ::testing::PrintToString(dump.logLines);
#endif
}

// ---- Initialisation ----

TEST_F(TiffDump, WithoutOptionsTheDumpUsesLzwAndFill128) {
    std::string pattern = dir_.path() + "/gsm%d.sht%03d.%d.tif";
    ASSERT_EQ(OxaTiffInitialize(&dump_, pattern.c_str(), nullptr, nullptr), 0);
    // Index 4 is the entry that CompressionIndicesSelectTheirSchemes maps to LZW.
    EXPECT_EQ(dump_.options.iCompression, 4);
    EXPECT_EQ(dump_.options.ucFill, 128);
    EXPECT_EQ(dump_.options.uEncoding, 0u);
    EXPECT_NE(dump_.converters.slots[24], nullptr);
    EXPECT_TRUE(LogCapture::lines().empty());
}

// The next allocation, the pattern copy, is made to fail; initialisation returns -3.
TEST_F(TiffDump, AFailedPatternCopyLeavesADumpThatCreatesNoFile) {
    MemSetFailAt(MemAllocationCount() + 1);
    EXPECT_EQ(OxaTiffInitialize(&dump_, (dir_.path() + "/x%d%d%d").c_str(), nullptr, nullptr), -3);
    MemSetFailAt(0);
    EXPECT_TRUE(log_.Has(1, "OxaTiffInitialize", "Failed to duplicate destination pattern"));
    EXPECT_EQ(dump_.pPattern, nullptr);
    // With no pattern the dump refuses to create, and the folder stays empty.
    EXPECT_EQ(Create(), nullptr);
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(TiffDump, ReinitialisingReleasesTheEarlierState) {
    Initialize();
    // A 4000-pixel width makes the dump allocate its scan buffer, so the reset below has something
    // to release.
    TiffFile* file = Create(kGray1, nullptr, 4000);
    ASSERT_NE(file, nullptr);
    TiffFinish(file);
    ASSERT_NE(dump_.pScan, nullptr);
    Initialize(); // the sanitizer build reports the old buffer and pattern if they leak
    EXPECT_EQ(dump_.pScan, nullptr);
    EXPECT_EQ(dump_.cbScan, 0u);
}

TEST_F(TiffDump, TheTrackingStateCannotBeAllocated) {
    Initialize();
    // The first allocation Create makes is the tracking state.
    MemSetFailAt(MemAllocationCount() + 1);
    EXPECT_EQ(Create(), nullptr);
    MemSetFailAt(0);
    EXPECT_TRUE(log_.Has(1, "TiffOpenV", "Failed to allocate Tiff tracking state"));
}

// The missing folder is not created; the log names the full path the dump tried.
TEST_F(TiffDump, AMissingFolderIsLoggedWithTheName) {
    std::string pattern = dir_.path() + "/missing/gsm%d.sht%03d.%d.tif";
    ASSERT_EQ(OxaTiffInitialize(&dump_, pattern.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(Create(), nullptr);
    EXPECT_TRUE(log_.Has(1, "TiffOpenV",
                         "Failed to create TIFF lib object; nm: " + dir_.path() +
                             "/missing/gsm0.sht000.0.tif"));
}

TEST_F(TiffDump, FormatsWithoutALayoutGetNoFile) {
    Initialize();
    for (uint32_t code : {0x3u, 0x9u, 0xEu, 0x48u, 0x4Du, 0x9000u, 0xB000u, 0x80000u, 0x0u}) {
        // The log is cleared per code, so each Has checks this code's own message. %08X pads, so
        // 0x48 is expected as 0x00000048.
        log_.Clear();
        EXPECT_EQ(Create(code), nullptr);
        char text[64];
        std::snprintf(text, sizeof text, "Unsupported format ID: 0x%08X", code);
        EXPECT_TRUE(log_.Has(1, "TiffSetFields", text)) << text;
    }
}

// A 64-pixel row takes 8 bytes. A 1000-pixel row needs a bigger buffer, 128 bytes by the logged
// message and the later cbScan. When that growth fails, the old buffer and size are kept and only
// that side loses its file.
TEST_F(TiffDump, AScanBufferThatCannotGrowCostsTheSideItsFileOnly) {
    Initialize();
    TiffFile* file = Create(kGray1, nullptr, 64);
    ASSERT_NE(file, nullptr);
    TiffFinish(file);
    uint8_t* buffer = dump_.pScan;
    ASSERT_EQ(dump_.cbScan, 8u);

    MemSetFailAt(MemAllocationCount() + 2); // the tracking state, then the buffer
    EXPECT_EQ(Create(kGray1, nullptr, 1000, 8, 0, 1), nullptr);
    MemSetFailAt(0);
    EXPECT_TRUE(log_.Has(1, "TiffAssertScanBuf", "Failed to resize global scan buffer; sz: 128"));
    EXPECT_EQ(dump_.pScan, buffer);
    EXPECT_EQ(dump_.cbScan, 8u);

    // Side 1 got no file on the failed try, so the same name is free for the retry.
    file = Create(kGray1, nullptr, 1000, 8, 0, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dump_.cbScan, 128u);
    TiffFinish(file);
}

// ---- Compression ----

uint16_t CompressionOf(const std::string& path) {
    // Stays 0 when the tag cannot be read.
    TiffHandle tif = OpenRead(path);
    uint16_t value = 0;
    TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &value);
    return value;
}

// A zlib stream records its level class in its second byte: 0x01 for the fastest.
uint8_t FirstStripLevelByte(const std::string& path) {
    TiffHandle tif = OpenRead(path);
    uint8_t raw[64] = {};
    // raw is zero-filled, so a shorter strip leaves zeros after its bytes.
    TIFFReadRawStrip(tif.get(), 0, raw, sizeof raw);
    return raw[1];
}

TEST_F(TiffDump, CompressionIndicesSelectTheirSchemes) {
    // TIFF compression codes by option index: none, PackBits, old Deflate, Deflate and LZW.
    const uint16_t kSchemes[] = {1, 32773, 32946, 8, 5};
    for (int32_t index = 0; index <= 4; ++index) {
        OxaTiffOptions options{};
        options.iCompression = index;
        Initialize(&options);
        // Each index writes its own side, so the five files stay apart.
        TiffFile* file = Create(kGray1, nullptr, 40, 8, 0, index);
        ASSERT_NE(file, nullptr);
        TiffFinish(file);
        EXPECT_EQ(CompressionOf(Name(0, index)), kSchemes[index]) << index;
        // Indices 2 and 3 are the two Deflate schemes, whose streams carry the level byte.
        if (index == 2 || index == 3) {
            EXPECT_EQ(FirstStripLevelByte(Name(0, index)), 0x01) << index;
        }
        EXPECT_EQ(tifftest::TiffinfoComplaints(Name(0, index)), "") << index;
    }
    // libtiff's one remark, about the old Deflate code, comes as a warning of the file.
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    const tifftest::CapturedLog& remark = LogCapture::lines()[0];
    EXPECT_EQ(remark.level, 2);
    EXPECT_EQ(remark.tag, "TIFF");
    EXPECT_NE(remark.text.find("; nm: " + Name(0, 2)), std::string::npos) << remark.text;
}

TEST_F(TiffDump, UncompressedStripsHoldOneRowEach) {
    OxaTiffOptions options{};
    // Zero-initialised options select index 0, no compression.
    Initialize(&options);
    TiffFile* file = Create(kGray1, nullptr, 40, 8);
    ASSERT_NE(file, nullptr);
    TiffFinish(file);
    TiffHandle tif = OpenRead(Name());
    EXPECT_EQ(TIFFNumberOfStrips(tif.get()), 8u);
    // 40 pixels at one bit make 5 bytes: one row per strip, 8 strips for 8 rows.
    EXPECT_EQ(TIFFRawStripSize(tif.get(), 0), 5);
}

TEST_F(TiffDump, AnUnknownIndexAtInitialisationFallsBackToLzw) {
    // Both values lie outside indices 0 to 4. The same name is reused, and each reinitialisation
    // replaces the previous file.
    for (int32_t index : {5, -1}) {
        log_.Clear();
        OxaTiffOptions options{};
        options.iCompression = index;
        Initialize(&options);
        char text[96];
        std::snprintf(text, sizeof text,
                      "Unknown compression requested; cmp: %d; defaulting to LZW", index);
        EXPECT_TRUE(log_.Has(2, "OxaTiffInitialize", text));
        TiffFile* file = Create();
        ASSERT_NE(file, nullptr);
        TiffFinish(file);
        EXPECT_EQ(CompressionOf(Name()), COMPRESSION_LZW);
    }
}

// Unlike initialisation, an unknown per-file index logs at level 1 and falls back to PackBits, not
// LZW.
TEST_F(TiffDump, AnUnknownPerFileIndexFallsBackToPackBits) {
    Initialize();
    OxaTiffOptions options{};
    options.iCompression = 7;
    TiffFile* file = Create(kGray1, &options);
    ASSERT_NE(file, nullptr);
    TiffFinish(file);
    EXPECT_TRUE(log_.Has(1, "TiffSetFields",
                         "Unknown compression requested; cmp: 7; defaulting to Packbits"));
    EXPECT_EQ(CompressionOf(Name()), COMPRESSION_PACKBITS);
    EXPECT_EQ(tifftest::TiffinfoComplaints(Name()), "");
}

// ---- Embedded profiles ----

std::vector<uint8_t> IccOf(const std::string& path) {
    // The profile bytes are copied before the handle closes, since libtiff owns the buffer the tag
    // points to; with no tag the result is empty.
    TiffHandle tif = OpenRead(path);
    uint32_t count = 0;
    uint8_t* bytes = nullptr;
    if (!TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &count, &bytes))
        return {};
    return std::vector<uint8_t>(bytes, bytes + count);
}

// Points at the vector's own bytes without copying them, so the vector must outlive every use of
// the location.
QuelDataLoc MemoryLocation(const std::vector<uint8_t>& bytes) {
    QuelDataLoc location{};
    location.uKind = QUEL_DATALOC_MEMORY;
    location.pData = bytes.data();
    location.cbSize = static_cast<uint32_t>(bytes.size());
    return location;
}

TEST_F(TiffDump, TheDumpProfileIsCopiedAtInitialisationAndEmbeddedInEveryFile) {
    std::vector<uint8_t> profile = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    OxaTiffOptions options{};
    options.iCompression = 4;
    options.profile = MemoryLocation(profile);
    Initialize(&options);
    const std::vector<uint8_t> original = profile;
    // Overwriting the source after initialisation shows the dump keeps its own copy: the file must
    // hold the first bytes.
    profile.assign(profile.size(), 0xEE); // the location's bytes change after initialisation
    TiffFile* file = Create();
    ASSERT_NE(file, nullptr);
    TiffFinish(file);
    EXPECT_EQ(IccOf(Name()), original);
}

TEST_F(TiffDump, PerFileOptionsEmbedTheirOwnProfile) {
    const std::vector<uint8_t> dumpProfile = {1, 1, 1, 1};
    const std::vector<uint8_t> fileProfile = {2, 2, 2, 2, 2, 2};
    OxaTiffOptions options{};
    options.iCompression = 4;
    options.profile = MemoryLocation(dumpProfile);
    Initialize(&options);
    // A copy of the dump's options with only the profile changed; the file must carry the per-file
    // profile.
    OxaTiffOptions perFile = options;
    perFile.profile = MemoryLocation(fileProfile);
    TiffFile* file = Create(kGray1, &perFile);
    ASSERT_NE(file, nullptr);
    TiffFinish(file);
    EXPECT_EQ(IccOf(Name()), fileProfile);
    EXPECT_EQ(tifftest::TiffinfoComplaints(Name()), "");
}

TEST_F(TiffDump, AProfileFileIsReadWhole) {
    const std::string path = dir_ / "profile.icc";
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    OxaTiffOptions options{};
    options.iCompression = 4;
    options.profile.uKind = QUEL_DATALOC_FILE;
    options.profile.pData = path.c_str();
    Initialize(&options);
    EXPECT_TRUE(LogCapture::lines().empty());
    TiffFile* file = Create();
    ASSERT_NE(file, nullptr);
    TiffFinish(file);
    EXPECT_EQ(IccOf(Name()), bytes);
}

TEST_F(TiffDump, AProfileFileThatCannotBeOpenedIsLeftOut) {
    struct Case {
        std::string path;
        int error;
    };
    // A path that does not exist, and a folder passed as the profile; each case's error code is
    // part of the expected message.
    const Case cases[] = {{dir_ / "missing.icc", 2}, {dir_.path(), 5}};
    for (const Case& c : cases) {
        log_.Clear();
        OxaTiffOptions options{};
        options.iCompression = 4;
        options.profile.uKind = QUEL_DATALOC_FILE;
        options.profile.pData = c.path.c_str();
        Initialize(&options);
        EXPECT_TRUE(
            log_.Has(2, "TiffProfileLoad",
                     "Could not open file; pPath: " + c.path + ", err: " + std::to_string(c.error)))
            << c.path;
        EXPECT_EQ(dump_.pProfile, nullptr);
    }
}

TEST_F(TiffDump, AnEmptyProfileIsNoProfile) {
    const std::string path = dir_ / "empty.icc";
    // Creates a file of zero bytes.
    std::ofstream{path};
    OxaTiffOptions options{};
    options.iCompression = 4;
    options.profile.uKind = QUEL_DATALOC_FILE;
    options.profile.pData = path.c_str();
    Initialize(&options);
    TiffFile* file = Create();
    ASSERT_NE(file, nullptr);
    TiffFinish(file);
    // The file is still created, without an ICC tag.
    EXPECT_TRUE(IccOf(Name()).empty());
    EXPECT_EQ(tifftest::TiffinfoComplaints(Name()), "");
}

// For resource locations pData holds the module handle. uId carries either a number or a name's
// pointer cast to an integer, as the two kinds require.
QuelDataLoc ResourceLocation(uint32_t kind, const char* section, uintptr_t identifier) {
    QuelDataLoc location{};
    location.uKind = kind;
    location.pData = PlatformModuleHandle();
    location.pSection = section;
    location.uId = identifier;
    return location;
}

TEST_F(TiffDump, AProfileResourceOfTheLibraryIsEmbedded) {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    // The expected bytes come straight from the platform's resource lookup, to be compared with
    // what the file embeds.
    ASSERT_EQ(
        PlatformFindResource(PlatformModuleHandle(), "Profiles", "sGrayInv.icm", 0, &bytes, &size),
        0u);
    OxaTiffOptions options{};
    options.iCompression = 4;
    options.profile = ResourceLocation(QUEL_DATALOC_RESOURCE_NAME, "Profiles",
                                       reinterpret_cast<uintptr_t>("sGrayInv.icm"));
    Initialize(&options);
    EXPECT_TRUE(LogCapture::lines().empty());
    TiffFile* file = Create();
    ASSERT_NE(file, nullptr);
    TiffFinish(file);
    EXPECT_EQ(IccOf(Name()), std::vector<uint8_t>(bytes, bytes + size));
    EXPECT_EQ(tifftest::TiffinfoComplaints(Name()), "");
}

TEST_F(TiffDump, AProfileResourceThatIsNotThereIsLeftOut) {
    struct Case {
        QuelDataLoc location;
        const char* message;
    };
    // An unknown name, an unknown section and an unknown number. Name lookups print pID, numeric
    // ones lID.
    const Case cases[] = {
        {ResourceLocation(QUEL_DATALOC_RESOURCE_NAME, "Profiles",
                          reinterpret_cast<uintptr_t>("none.icm")),
         "Could not find or load specified profile resource; pSect: Profiles; pID: none.icm; "
         "err: 1814; ignoring"},
        {ResourceLocation(QUEL_DATALOC_RESOURCE_NAME, "Nothing",
                          reinterpret_cast<uintptr_t>("sGray.icm")),
         "Could not find or load specified profile resource; pSect: Nothing; pID: sGray.icm; "
         "err: 1813; ignoring"},
        {ResourceLocation(QUEL_DATALOC_RESOURCE_ID, "Profiles", 99),
         "Could not find or load specified profile resource; pSect: Profiles; lID: 99; err: "
         "1814; ignoring"},
    };
    for (const Case& c : cases) {
        log_.Clear();
        OxaTiffOptions options{};
        options.iCompression = 4;
        options.profile = c.location;
        Initialize(&options);
        EXPECT_TRUE(log_.Has(2, "TiffProfileLoad", c.message)) << c.message;
        EXPECT_EQ(dump_.pProfile, nullptr);
    }
}

TEST_F(TiffDump, UnusableProfileLocationsAreWarnedAboutAndLeftOut) {
    struct Case {
        uint32_t kind;
        const char* message;
    };
    // An object location is named as unsupported, and 9 is not a location type.
    const Case cases[] = {
        {QUEL_DATALOC_OBJECT, "The QUEL_DATALOC_OBJECT location is not supported; ignoring"},
        {9, "Invalid location type: 9; ignoring"},
    };
    for (const Case& c : cases) {
        log_.Clear();
        OxaTiffOptions options{};
        options.iCompression = 4;
        options.profile.uKind = c.kind;
        Initialize(&options);
        EXPECT_TRUE(log_.Has(2, "TiffProfileLoad", c.message)) << c.message;
        EXPECT_EQ(dump_.pProfile, nullptr);
        // A profile that cannot be used costs the file only its ICC tag.
        TiffFile* file = Create();
        ASSERT_NE(file, nullptr);
        TiffFinish(file);
        EXPECT_TRUE(IccOf(Name()).empty());
    }
}

TEST_F(TiffDump, AProfileCopyThatCannotBeAllocatedIsLeftOut) {
    const std::vector<uint8_t> profile(32, 7);
    OxaTiffOptions options{};
    options.iCompression = 4;
    options.profile = MemoryLocation(profile);
    MemSetFailAt(MemAllocationCount() + 2); // the pattern copy, then the profile copy
    Initialize(&options);
    MemSetFailAt(0);
    // The size is printed as a pointer; the error is the allocator's "not enough memory".
    char size[32];
    // 0x20 is the profile's 32 bytes, formatted with %p so the text matches the platform's pointer
    // format.
    std::snprintf(size, sizeof size, "%p", reinterpret_cast<void*>(0x20));
    EXPECT_TRUE(log_.Has(2, "TiffProfileLoad",
                         "Could not allocate space for profile memory; size: " + std::string(size) +
                             ", err: 8; ignoring"));
    EXPECT_EQ(dump_.pProfile, nullptr);
}

// ---- Finishing ----

TEST_F(TiffDump, ASideWithoutBandsIsAllBlankRows) {
    OxaTiffOptions options{};
    options.iCompression = 4;
    Initialize(&options);
    // Six rows with no band sent.
    TiffFile* file = Create(kGray1, nullptr, 40, 6);
    ASSERT_NE(file, nullptr);
    TiffFinish(file);
    TiffHandle tif = OpenRead(Name());
    uint32_t length = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &length);
    ASSERT_EQ(length, 6u);
    uint8_t row[5];
    // Blank 1-bit rows alternate: 0x55 on even rows, 0xAA on odd rows, five bytes each for 40
    // pixels.
    for (uint32_t r = 0; r < 6; ++r) {
        ASSERT_EQ(TIFFReadScanline(tif.get(), row, r, 0), 1);
        for (uint8_t b : row)
            EXPECT_EQ(b, r % 2 ? 0xAA : 0x55) << "row " << r;
    }
}

TEST_F(TiffDump, AnEmptyPageGivesAFileWithoutRows) {
    Initialize();
    // A 0 by 0 page still yields a file, with a zero-byte scan line.
    TiffFile* file = Create(kGray1, nullptr, 0, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->cbScanLine, 0u);
    TiffFinish(file);
    EXPECT_TRUE(fs::exists(Name()));
}

} // namespace
