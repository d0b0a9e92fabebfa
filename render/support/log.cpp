#include "support/log.h"

#include "core/host_copy.h"

#include <cstdarg>

void LogMessage(int32_t level, const char* tag, const char* format, ...) {
    OxaLogSink sink = g_HostServices.logSink;
    if (sink == nullptr)
        return;
    va_list args;
    va_start(args, format);
    sink(level, tag, format, args);
    va_end(args);
}
