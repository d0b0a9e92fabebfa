#include "host_log.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<int32_t> g_level{1};
}

void HostLogSetLevel(int32_t level) {
    g_level = level;
}

void HostLogSink(int32_t level, const char* tag, const char* format, va_list args) {
    if (level > g_level)
        return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::fprintf(stderr, "[%d] %s: %s\n", level, tag != nullptr ? tag : "", text);
}
