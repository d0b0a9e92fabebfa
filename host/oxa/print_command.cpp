// `oxa print`: refuses an output that is one of the inputs, opens the output (a
// regular file is written under a temporary name that becomes the output only
// when the job succeeded), loads the inputs (or makes the sample page), keeps
// the pages asked for, runs the job, then writes the previews and one summary
// line.
#include "commands.h"
#include "decode_pages.h"
#include "document.h"
#include "file_io.h"
#include "host_error.h"
#include "job_driver.h"
#include "output_sink.h"
#include "page_limits.h"
#include "page_ranges.h"
#include "sample_page.h"

#include "os/host_os.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// The first input's name without folder and extension, with .prn, in the
// current folder; standard output when the input comes from standard input.
std::string DefaultOutput(const JobOptions& job) {
    if (job.inputs.empty())
        return "sample.prn";
    if (job.inputs.front() == "-")
        return "-";
    return std::filesystem::path(job.inputs.front()).stem().string() + ".prn";
}

std::string Describe(int32_t index, const std::vector<std::string>& names, const char* none) {
    return index >= 1 && index <= static_cast<int32_t>(names.size())
               ? names[static_cast<size_t>(index - 1)]
               : none;
}

std::vector<std::string> SettingsLines(const JobOptions& job) {
    static const char* kDuplex[] = {"off", "long edge", "short edge"};
    static const char* kOrientation[] = {"auto", "portrait", "landscape"};
    static const char* kCover[] = {"off", "front", "copy"};
    int32_t w = PaperDots(job.paper.width600, job.dpi);
    int32_t h = PaperDots(job.paper.length600, job.dpi);
    std::vector<std::string> lines = {
        "Paper: " + job.paper.name + ", " + std::to_string(w) + " x " + std::to_string(h) + " dots",
        "Resolution: " + std::to_string(job.dpi) + " dpi",
        "Copies: " + std::to_string(job.copies) + (job.collate ? ", collated" : ""),
        std::string("Duplex: ") + kDuplex[static_cast<int>(job.duplex)],
        std::string("Orientation: ") + kOrientation[static_cast<int>(job.orientation)],
        "Media type: " + Describe(job.mediaType, MediaTypeNames(), "printer default"),
        "Tray: " +
            (job.tray == 256 ? std::string("auto") : Describe(job.tray, TrayNames(), "none")),
        std::string("Cover: ") + kCover[std::min(job.cover, 2)] +
            (job.cover != 0 ? ", " + Describe(job.coverMedia, MediaTypeNames(), "default media") +
                                  ", " + Describe(job.coverTray, TrayNames(), "default tray")
                            : ""),
        std::string("Booklet: ") + (job.booklet ? "on" : "off"),
        "User: " + job.userName,
        // Hold and section keys are secrets of the job: said to be set, never
        // printed.
        std::string("Hold: ") + (job.holdKey ? "on (key not shown)" : "off"),
        std::string("Section: ") + (job.sectionKey ? "on (key not shown)" : "off"),
        "Configuration: " + (job.iniFile.empty()
                                 ? std::string("plug-in defaults")
                                 : job.iniFile + ", section " +
                                       (job.iniSection.empty() ? "default" : job.iniSection)),
        "Model: " + job.modelName,
    };
    return lines;
}

// Refuses up front a paper that would make pages `inspect` and `decode` cannot read back.
void CheckPaperFitsTheStream(const JobOptions& job) {
    auto w = static_cast<uint32_t>(PaperDots(job.paper.width600, job.dpi));
    auto h = static_cast<uint32_t>(PaperDots(job.paper.length600, job.dpi));
    std::string breach = PageLimitBreach(w, h, 1, PlaneBytes(w, h));
    if (!breach.empty())
        throw HostError("print: paper " + job.paper.name + " at " + std::to_string(job.dpi) +
                        " dpi is too large: " + breach);
}

// " (1 with errors)" in the summary when pages were named in warnings.
std::string WithErrors(const PageWarnings& warnings) {
    return warnings.Count() > 0 ? " (" + std::to_string(warnings.Count()) + " with errors)" : "";
}

class Progress {
  public:
    explicit Progress(bool quiet) : show_(!quiet && OsIsTerminal(StandardStream::Error)) {}
    ~Progress() { Clear(); }
    void operator()(int32_t done, int32_t total) {
        if (!show_)
            return;
        if (total > 0)
            std::fprintf(stderr, "\roxa: side %d of %d", done, total);
        else
            std::fprintf(stderr, "\roxa: side %d", done);
        std::fflush(stderr);
        shown_ = true;
    }
    void Clear() {
        if (shown_)
            std::fprintf(stderr, "\r\033[K");
        shown_ = false;
    }

  private:
    bool show_;
    bool shown_ = false;
};

// Checks what can be checked before anything is written: a binary stream is not for a
// terminal, and an output that is one of the inputs would destroy it.
void CheckOutput(const JobOptions& job) {
    if (job.output == "-") {
        if (OsIsTerminal(StandardStream::Output))
            throw HostError("standard output is a terminal: redirect it to a file or a device, "
                            "or name one with -o");
        return;
    }
    for (const std::string& input : job.inputs) {
        if (OsSameFile(input, job.output))
            throw HostError(job.output + ": the output would overwrite the input " +
                            InputName(input) + "; name another with -o");
    }
}

// The pages that --pages keeps, in order. Asking only for pages that do not exist is an
// error; asking for some beyond the last as well is said in one warning line.
std::vector<PageContent*> SelectedPages(const JobOptions& job, std::vector<PageContent*> pages) {
    if (job.pageRanges.empty())
        return pages;
    PageSelection selection = SelectPages(job.pageRanges, pages.size());
    std::string count = std::to_string(pages.size()) + " page" + (pages.size() == 1 ? "" : "s");
    if (selection.indices.empty())
        throw HostError("--pages: the job has " + count + ", none of those asked for");
    if (!selection.pastEnd.empty())
        std::fprintf(stderr, "oxa: warning: --pages: the job has %s; %s not printed\n",
                     count.c_str(), selection.pastEnd.c_str());
    std::vector<PageContent*> kept;
    for (size_t index : selection.indices)
        kept.push_back(pages[index]);
    return kept;
}

} // namespace

int RunPrint(const Command& command) {
    JobOptions job = command.job;
    if (job.userName.empty())
        job.userName = OsLoginName();
    if (job.output.empty())
        job.output = DefaultOutput(job);
    CheckPaperFitsTheStream(job);
    CheckOutput(job);

    OutputFile output(job.output);
    PageWarnings warnings(job.strict, [](const std::string& line) {
        std::fprintf(stderr, "oxa: warning: %s\n", line.c_str());
    });
    DocumentOptions reading;
    reading.scale = job.fit ? ImageScale::Fill : ImageScale::Natural;
    reading.warnings = &warnings;
    std::vector<Document> documents;
    std::unique_ptr<StdinSpool> spool;
    for (const std::string& input : job.inputs) {
        DocumentOptions options = reading;
        std::string path = input;
        if (input == "-") {
            spool = std::make_unique<StdinSpool>();
            path = spool->path();
            options.name = InputName(input);
        }
        documents.push_back(LoadDocument(path, options));
    }
    std::unique_ptr<PageContent> sample;
    std::vector<PageContent*> pages;
    if (documents.empty()) {
        sample = MakeSamplePage(SettingsLines(job));
        pages.push_back(sample.get());
    }
    for (Document& document : documents) {
        for (auto& page : document.pages)
            pages.push_back(page.get());
    }
    pages = SelectedPages(job, std::move(pages));

    auto start = std::chrono::steady_clock::now();
    // A preview of a job written where it cannot be read back (standard output, a
    // device, a FIFO) is made from a copy kept in memory.
    bool keepCopy = !output.IsRegularFile() && !job.previewDir.empty();
    HostOutputSink sink = keepCopy ? HostOutputSink() : HostOutputSink(output.stream());
    JobReport report;
    {
        Progress progress(command.quiet);
        PageList source(std::move(pages));
        JobControl control;
        control.progress = [&progress](int32_t d, int32_t t) { progress(d, t); };
        report = RunJob(job, source, sink, control);
    }
    if (keepCopy && std::fwrite(sink.memory().data(), 1, sink.memory().size(), output.stream()) !=
                        sink.memory().size())
        throw HostError(output.Name() + ": " + std::strerror(errno));
    output.Commit();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (!job.previewDir.empty()) {
        std::vector<uint8_t> stream = keepCopy ? sink.memory() : ReadWholeFile(job.output);
        DecodePagesToFiles(stream, output.Name(), job.previewDir);
    }
    if (!command.quiet) {
        std::fprintf(stderr,
                     "oxa: %d page%s%s, %d side%s on %d sheet%s at %d dpi -> %s: "
                     "%llu bytes in "
                     "%.2f s (%.0f pages per minute)\n",
                     report.pages, report.pages == 1 ? "" : "s", WithErrors(warnings).c_str(),
                     report.sides, report.sides == 1 ? "" : "s", report.sheets,
                     report.sheets == 1 ? "" : "s", report.dpi, output.Name().c_str(),
                     static_cast<unsigned long long>(sink.bytesWritten()), seconds,
                     seconds > 0 ? report.sides * 60.0 / seconds : 0.0);
    }
    return 0;
}
