#include "host_log.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<int32_t> g_level{1};
std::atomic<LogStyle> g_style{LogStyle::Levels};

// Only errors reach CUPS's own log level: the plug-in warns of its fallbacks on every job (no
// colour module named, for one), and CUPS would show each warning as the printer's state.
const char* CupsPrefix(int32_t level) {
    return level <= 1 ? "ERROR" : "DEBUG";
}
} // namespace

void HostLogSetLevel(int32_t level) {
    g_level = level;
}

void HostLogSetStyle(LogStyle style) {
    g_style = style;
}

void HostLogSink(int32_t level, const char* tag, const char* format, va_list args) {
    if (level > g_level)
        return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    if (g_style == LogStyle::Cups)
        std::fprintf(stderr, "%s: %s: %s\n", CupsPrefix(level), tag != nullptr ? tag : "", text);
    else
        std::fprintf(stderr, "[%d] %s: %s\n", level, tag != nullptr ? tag : "", text);
}
