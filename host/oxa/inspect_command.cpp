// `oxa inspect`: the listing of a printer stream after InspectPrn has checked it whole.
#include "commands.h"
#include "file_io.h"
#include "host_error.h"
#include "prn_inspect.h"

#include <cstdio>

namespace {

// Control bytes of a line are shown as <1B>, so the listing stays on one line each.
std::string Printable(const std::string& line) {
    // Bytes 0x80 and above pass through unchanged. Only the C0 controls and DEL are rewritten,
    // each as four characters such as <0A>.
    std::string out;
    for (unsigned char c : line) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void PrintItems(const std::vector<PrnItem>& items) {
    for (const PrnItem& item : items) {
        // Chunk lines are printed as stored, without Printable, followed by the length and file
        // offset of the JBIG data they announce.
        if (item.chunk)
            std::printf("  %10llu  %s  (%u bytes of JBIG data at %llu)\n",
                        static_cast<unsigned long long>(item.offset), item.line.c_str(),
                        item.dataLength, static_cast<unsigned long long>(item.dataOffset));
        else
            std::printf("  %10llu  %s\n", static_cast<unsigned long long>(item.offset),
                        Printable(item.line).c_str());
    }
}

} // namespace

int RunInspect(const Command& command) {
    std::vector<uint8_t> stream = ReadWholeFile(command.file);
    const std::string name = InputName(command.file);
    PrnInspection inspection;
    try {
        // InspectPrn checks the whole stream before anything is listed. A format error becomes a
        // StreamFault that names the input, so nothing is printed for a broken stream.
        inspection = InspectPrn(stream);
    } catch (const PrnFormatError& e) {
        throw StreamFault(name, e);
    }
    // Quiet mode stops after the checks, so a sound stream gives status 0 and no output.
    if (command.quiet)
        return 0;
    const PrnJob& job = inspection.job;
    std::printf("%s: %llu bytes, %zu page%s\n", name.c_str(),
                static_cast<unsigned long long>(job.size), job.pages.size(),
                job.pages.size() == 1 ? "" : "s");
    std::printf("job header:\n");
    PrintItems(job.header);
    for (size_t i = 0; i < job.pages.size(); ++i) {
        const PrnPage& page = job.pages[i];
        // A page's decoded facts are read at the same index as its framing in job.pages.
        const PageImageInfo& info = inspection.pages[i];
        std::printf("page %zu:\n", i + 1);
        PrintItems(page.items);
        std::printf("  image: %u chunk%s, %llu bytes; decoded %d x %d dots, %d plane%s, %llu black "
                    "dots\n",
                    page.chunks, page.chunks == 1 ? "" : "s",
                    static_cast<unsigned long long>(page.imageBytes), info.width, info.height,
                    info.planes, info.planes == 1 ? "" : "s",
                    static_cast<unsigned long long>(info.dots));
    }
    std::printf("job end:\n");
    PrintItems(job.trailer);
    // Reached only when InspectPrn did not throw.
    std::printf("framing: sound\n");
    return 0;
}
