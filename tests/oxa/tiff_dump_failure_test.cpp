// `oxa print` with the plug-in's TIFF dump on a disk that fills up: each file that cannot be
// written is one log line, not one line per scan line, and the job itself is printed. The full
// disk is a file size limit on the oxa process.
#ifndef _WIN32
#include "run_oxa.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// Writes past `bytes` fail in this process and in the programs it starts, as on a full disk
// (SIGXFSZ ignored, which a started program keeps), until the object goes.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// The dump's uncompressed files of these pages (about 1.1 MB each) pass this limit; the
// printer stream (about 45 kB) stays below it.
constexpr rlim_t kLimit = 256 * 1024;

OxaRun RunLimited(const TempDir& dir, const std::vector<std::string>& args) {
    FileSizeLimit limit(kLimit);
    return RunOxa(args, dir.path());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

class OxaTiffDumpOnAFullDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        Raster ramp = GrayRamp(400, 300);
        std::string pgm = "P5\n400 300\n255\n";
        pgm.append(ramp.pixels.begin(), ramp.pixels.end());
        WriteFile(dir_.File("ramp.pgm"), pgm);
        WriteFile(dir_.File("dump.ini"), "[dump]\ncompression=0\n"); // rows as they are
    }
    std::vector<std::string> Args(const std::string& logLevel) const {
        return {"print",
                "ramp.pgm",
                "ramp.pgm",
                "-r",
                "300",
                "--ini",
                dir_.File("dump.ini"),
                "--ini-section",
                "dump",
                "--tiff-dir",
                dir_.File("tiffs"),
                "-o",
                dir_.File("out.prn"),
                "--quiet",
                "--log-level",
                logLevel};
    }
    TempDir dir_;
};

TEST_F(OxaTiffDumpOnAFullDisk, EachFileIsOneLogLineAndTheJobIsPrinted) {
    OxaRun run = RunLimited(dir_, Args("1"));
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err.substr(0, 2000);
    for (size_t side = 0; side < 2; ++side) {
        const std::string name = dir_.File("tiffs/gsm0.sht00" + std::to_string(side) + ".0.tif");
        EXPECT_EQ(lines[side].rfind("[1] TIFF: ", 0), 0u) << lines[side];
        EXPECT_NE(lines[side].find("; nm: " + name), std::string::npos) << lines[side];
    }
    EXPECT_GT(std::filesystem::file_size(dir_.File("out.prn")), 0u);
}

TEST_F(OxaTiffDumpOnAFullDisk, NothingIsShownBelowTheChosenLogLevel) {
    OxaRun run = RunLimited(dir_, Args("0"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

} // namespace
#endif
