/*
 * Routes the host services' log sink into whichever LogCapture was built last, and restores the
 * previous capture and sink on destruction, so captures nest and must end in the reverse order of
 * their creation. Each logged message is formatted, stored with its level and tag, and then handed
 * to an optional callback. ScratchDir makes a uniquely named temporary folder and removes it along
 * with its contents, while the free functions filter logged texts by tag and read a file's lines.
 */
#include "config/config_test_support.h"

#include "core/host_copy.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

namespace {
// The innermost live capture, which the static Sink writes into; Sink is installed only while some
// capture exists.
LogCapture* g_capture = nullptr;
}

LogCapture::LogCapture() : previous_(g_capture), previousSink_(g_HostServices.logSink) {
    g_capture = this;
    g_HostServices.logSink = &LogCapture::Sink;
}

LogCapture::~LogCapture() {
    g_capture = previous_;
    g_HostServices.logSink = previousSink_;
}

void LogCapture::Sink(int32_t level, const char* tag, const char* format, va_list args) {
    // Messages longer than 2047 characters are cut.
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    LogCapture* self = g_capture;
    // A null tag is stored as an empty string.
    self->lines_.push_back({level, tag != nullptr ? tag : "", text});
    // Runs after the line is stored, so the callback can also look at lines().
    if (self->onLine)
        self->onLine(self->lines_.back());
}

std::vector<std::string> LogCapture::Texts(const std::string& tag) const {
    return TextsOf(lines_, tag);
}

bool LogCapture::Has(const std::string& tag, const std::string& text) const {
    for (const LogLine& line : lines_)
        if (line.tag == tag && line.text == text)
            return true;
    return false;
}

std::vector<std::string> TextsOf(const std::vector<LogLine>& lines, const std::string& tag) {
    std::vector<std::string> texts;
    for (const LogLine& line : lines)
        if (line.tag == tag)
            texts.push_back(line.text);
    return texts;
}

ScratchDir::ScratchDir() {
    std::random_device random;
    // create_directory answers false when the folder already exists, so a name collision just
    // draws new random numbers; other failures throw.
    for (;;) {
        path_ = std::filesystem::temp_directory_path() /
                ("oxa-config-" + std::to_string(random()) + std::to_string(random()));
        if (std::filesystem::create_directory(path_))
            return;
    }
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Owner access is added back to the folder, and errors are ignored, so removal can go ahead
    // and the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& name, const std::string& bytes) const {
    std::string file = (path_ / name).string();
    // Binary mode keeps NUL and CR bytes exactly as given, and trunc replaces an earlier file of
    // the same name.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    // getline drops each '\n' but keeps any '\r'; a file that cannot be read gives an empty list.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
