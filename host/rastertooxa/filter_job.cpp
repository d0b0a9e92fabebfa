/*
 * Builds a JobOptions for a CUPS filter run by resolving each printer option through a lookup that
 * tries, in order, the job's own option, an IPP attribute that stands for it, and the queue's PPD
 * default. JobFromCups owns the parsed option array and the opened PPD, which OptionList's
 * destructor and PpdCloser release when it returns. ApplyChoices consumes the lookup, and the
 * choices it refuses become warnings. A requested configuration section is then kept only if the
 * INI file under the server root has it; otherwise the file and section are cleared, with a
 * warning.
 */
#include "filter_job.h"

#include "host_error.h"
#include "ppd_options.h"

#include <cups/cups.h>
// The PPD interface is how a classic CUPS driver reads its queue's choices.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

// Owns the array that cupsParseOptions allocates, so it must not be copied: two copies would free
// the same array.
struct OptionList {
    int count = 0;
    cups_option_t* options = nullptr;
    ~OptionList() { cupsFreeOptions(count, options); }
    const char* Get(const char* name) const { return cupsGetOption(name, count, options); }
};

struct PpdCloser {
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};
using PpdFile = std::unique_ptr<ppd_file_t, PpdCloser>;

// The job's IPP attributes that stand for a PPD option (lp -o media=Letter -o sides=...).
std::optional<std::string> FromAttributes(const OptionList& list, const std::string& keyword) {
    if (keyword == "PageSize") {
        // "media" may also name the source and type after a comma; the size comes first.
        const char* media = list.Get("media");
        return media != nullptr
                   ? std::optional<std::string>(std::string(media, std::strcspn(media, ",")))
                   : std::nullopt;
    }
    static const struct {
        const char* keyword;
        const char* attribute;
        const char* value;
        const char* choice;
    } kValues[] = {
        {"Duplex", "sides", "one-sided", "None"},
        {"Duplex", "sides", "two-sided-long-edge", "DuplexNoTumble"},
        {"Duplex", "sides", "two-sided-short-edge", "DuplexTumble"},
        {"Collate", "multiple-document-handling", "separate-documents-collated-copies", "True"},
        {"Collate", "multiple-document-handling", "separate-documents-uncollated-copies", "False"},
    };
    // Only rows whose keyword matches read their attribute, and the first matching value wins:
    // sides=two-sided-short-edge for Duplex yields DuplexTumble, while an unlisted value gives
    // nullopt.
    for (const auto& entry : kValues) {
        const char* value = keyword == entry.keyword ? list.Get(entry.attribute) : nullptr;
        if (value != nullptr && std::strcmp(value, entry.value) == 0)
            return std::string(entry.choice);
    }
    return std::nullopt;
}

// The queue's default page size; a custom one as "Custom.WxH" in points.
std::optional<std::string> MarkedPageSize(ppd_file_t* ppd) {
    // With a null name, ppdPageSize returns the marked size, so this relies on ppdMarkDefaults
    // having run in JobFromCups.
    ppd_size_t* size = ppdPageSize(ppd, nullptr);
    if (size == nullptr)
        return std::nullopt;
    if (std::string(size->name) != "Custom")
        return std::string(size->name);
    char text[80];
    // %g drops trailing zeros, so 612 by 792 points gives "Custom.612x792", which PaperFromChoice
    // reads as points because no unit follows.
    std::snprintf(text, sizeof text, "Custom.%gx%g", static_cast<double>(size->width),
                  static_cast<double>(size->length));
    return std::string(text);
}

} // namespace

std::string ConfigFile(const char* serverRoot) {
    // A null or empty root falls back to /etc/cups, so "/srv/cups" gives "/srv/cups/oxa.ini".
    return std::string(serverRoot != nullptr && *serverRoot != '\0' ? serverRoot : "/etc/cups") +
           "/oxa.ini";
}

bool ConfigHasSection(const std::string& file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The first non-blank character must be '[' and a ']' must follow. Blanks inside are
        // trimmed, so "  [ office ]" matches "office". A file that cannot be opened reads as no
        // lines and gives false.
        size_t open = line.find_first_not_of(" \t");
        size_t close = line.find(']');
        if (open == std::string::npos || line[open] != '[' || close == std::string::npos)
            continue;
        std::string inside = line.substr(open + 1, close - open - 1);
        size_t first = inside.find_first_not_of(" \t");
        size_t last = inside.find_last_not_of(" \t");
        if (first != std::string::npos && inside.substr(first, last - first + 1) == name)
            return true;
    }
    return false;
}

JobOptions JobFromCups(const FilterArguments& arguments, const char* ppdPath,
                       const char* serverRoot, std::vector<std::string>& warnings) {
    OptionList list;
    list.count = cupsParseOptions(arguments.options.c_str(), 0, &list.options);
    // With an empty or absent path there is no PPD. A named PPD that fails to open throws with the
    // CUPS reason instead of printing with defaults.
    PpdFile ppd(ppdPath != nullptr && *ppdPath != '\0' ? ppdOpenFile(ppdPath) : nullptr);
    if (ppdPath != nullptr && *ppdPath != '\0' && ppd == nullptr)
        throw HostError(std::string("cannot read the PPD ") + ppdPath + ": " +
                        ppdErrorString(ppdLastError(nullptr)));
    // This must run before the lookup so that ppdFindMarkedChoice and MarkedPageSize see the
    // queue's defaults.
    if (ppd != nullptr)
        ppdMarkDefaults(ppd.get());

    // The PPD option the job names, else the IPP attribute that stands for it, else the
    // queue's default in its PPD.
    ChoiceLookup lookup = [&](const std::string& keyword) -> std::optional<std::string> {
        // Captures list and ppd by reference, so it is valid only while JobFromCups runs.
        if (const char* value = list.Get(keyword.c_str()))
            return std::string(value);
        if (std::optional<std::string> value = FromAttributes(list, keyword))
            return value;
        if (ppd == nullptr)
            return std::nullopt;
        if (keyword == "PageSize")
            return MarkedPageSize(ppd.get());
        if (ppd_choice_t* choice = ppdFindMarkedChoice(ppd.get(), keyword.c_str()))
            return std::string(choice->choice);
        return std::nullopt;
    };

    JobOptions job;
    job.output.assign(1, '-'); // standard output
    job.userName = arguments.user;
    job.copies = arguments.copies;
    // The renderer laid every page on the paper as it is fed.
    job.orientation = OrientationMode::Portrait;
    // Replaces any earlier contents of warnings with the refused choices.
    warnings = ApplyChoices(lookup, job);
    if (!job.iniSection.empty()) {
        job.iniFile = ConfigFile(serverRoot);
        if (!ConfigHasSection(job.iniFile, job.iniSection)) {
            warnings.push_back("ConfigSection '" + job.iniSection + "' is not a section of " +
                               job.iniFile + ": the printer's settings apply");
            job.iniFile.clear();
            job.iniSection.clear();
        }
    }
    return job;
}
#pragma GCC diagnostic pop
