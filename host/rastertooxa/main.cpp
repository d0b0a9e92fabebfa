// rastertooxa: the CUPS filter of the oxa printer (filter(7)). Arguments: job-id user title
// copies options [file]. CUPS raster comes from the file or standard input, the printer
// stream goes to standard output, and standard error carries the job's progress for the
// scheduler: ERROR:, WARNING:, INFO: and PAGE: lines. Exit 0 when the job was printed or
// cancelled, 1 when it failed. SIGTERM (a cancelled job) ends the side in progress, then the
// job, so the printer always receives a whole job.
#include "cups_raster_source.h"
#include "filter_job.h"
#include "host_error.h"
#include "host_log.h"
#include "job_driver.h"
#include "output_sink.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_cancelled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnTerminate(int) {
    g_cancelled.store(true);
}

// Without SA_RESTART, so that a read waiting for raster returns and the job can end.
void CatchTerminate() {
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}

int32_t CopiesArgument(const char* text) {
    char* end = nullptr;
    long copies = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || copies < 1 || copies > 9999)
        throw HostError(std::string("the copies argument '") + text +
                        "' is not a number from 1 to 9999");
    return static_cast<int32_t>(copies);
}

// A private copy of standard input, for a job whose copies this host makes by reading the
// pages again.
int SpoolStandardInput() {
    std::FILE* spool = std::tmpfile();
    if (spool == nullptr)
        throw HostError(std::string("cannot keep the raster for the copies: ") +
                        std::strerror(errno));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR && !g_cancelled)
            continue;
        if (n <= 0)
            break;
        if (std::fwrite(buffer, 1, static_cast<size_t>(n), spool) != static_cast<size_t>(n))
            throw HostError(std::string("cannot keep the raster for the copies: ") +
                            std::strerror(errno));
    }
    if (std::fflush(spool) != 0 || std::fseek(spool, 0, SEEK_SET) != 0)
        throw HostError(std::string("cannot keep the raster for the copies: ") +
                        std::strerror(errno));
    return ::fileno(spool); // stays open until the process ends
}

bool IsRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

int Run(int argc, char** argv) {
    if (argc < 6 || argc > 7) {
        std::fputs("Usage: rastertooxa job-id user title copies options [file]\n", stderr);
        return 1;
    }
    CatchTerminate();
    FilterArguments arguments{argv[2], argv[3], CopiesArgument(argv[4]), argv[5]};
    std::vector<std::string> warnings;
    JobOptions job =
        JobFromCups(arguments, std::getenv("PPD"), std::getenv("CUPS_SERVERROOT"), warnings);
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "WARNING: %s\n", warning.c_str());
    // Errors and warnings of the plug-in; its information lines would show the hold key.
    job.logLevel = 2;
    HostLogSetStyle(LogStyle::Cups);

    int input = 0;
    if (argc == 7) {
        input = ::open(argv[6], O_RDONLY | O_CLOEXEC);
        if (input < 0)
            throw HostError(std::string(argv[6]) + ": " + std::strerror(errno));
    }
    // Collated copies are whole documents that this host prints again from the top.
    if (job.copies > 1 && job.collate && !IsRegularFile(input))
        input = SpoolStandardInput();

    CupsRasterSource pages(input, argc == 7 ? argv[6] : "standard input", &g_cancelled);
    HostOutputSink sink(1);
    // The printer repeats each page for uncollated copies; collated ones this host sends again.
    int32_t copiesPerSide = job.collate ? 1 : job.copies;
    JobControl control;
    control.cancel = &g_cancelled;
    control.progress = [copiesPerSide](int32_t done, int32_t) {
        std::fprintf(stderr, "PAGE: %d %d\n", done, copiesPerSide);
        std::fflush(stderr);
    };
    std::fprintf(stderr, "INFO: Printing \"%s\"\n", arguments.title.c_str());
    JobReport report = RunJob(job, pages, sink, control);
    if (report.cancelled) {
        std::fprintf(stderr, "INFO: Job cancelled after %d sides\n", report.sides);
        return 0;
    }
    if (!pages.Error().empty()) {
        std::fprintf(stderr, "ERROR: %s\n", pages.Error().c_str());
        return 1;
    }
    std::fprintf(stderr, "INFO: Printed %d pages, %d sides on %d sheets\n", report.pages,
                 report.sides, report.sheets);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const HostError& e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "ERROR: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
    }
    return 1;
}
