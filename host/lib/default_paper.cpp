/*
 * Finds the job's default paper from the PAPERSIZE variable, then the paper file, then A4. Each
 * name goes through ParsePaper, so a name it rejects throws with its source.
 */
#include "default_paper.h"

#include "host_error.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The first word that is not in a comment line; empty when there is none.
std::string FirstWord(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        // A blank line gives no word and is skipped. A line is a comment only when its first word
        // starts with '#', so "a4 # office" gives "a4". A file that cannot be opened reads as
        // empty.
        if (words >> word && word[0] != '#')
            return word;
    }
    return "";
}

PaperSize Named(const std::string& name, const std::string& source) {
    std::string error;
    std::optional<PaperSize> paper = ParsePaper(name, &error);
    if (!paper)
        throw HostError(source + ": " + error + "; name the paper with --paper");
    return *paper;
}

} // namespace

PaperSize DefaultPaper() {
    if (const char* name = std::getenv("PAPERSIZE"); name != nullptr && *name != '\0')
        return Named(name, "PAPERSIZE");
    const char* conf = std::getenv("PAPERCONF");
    std::string file = conf != nullptr && *conf != '\0' ? conf : "/etc/papersize";
    if (std::string name = FirstWord(file); !name.empty())
        return Named(name, file);
    return Named("a4", "the default paper");
}
