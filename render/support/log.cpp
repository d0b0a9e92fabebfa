/*
 * LogMessage hands each message unformatted to the host's log sink, if one is set; the other
 * functions adapt arguments for such messages.
 */
#include "support/log.h"

#include "core/host_copy.h"
#include "platform/platform.h"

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

const char* LogText(const char* text) {
    return text != nullptr ? text : "(null)";
}

// The number goes in as a pointer so that a %p conversion prints it.
void* LogPointer(uint64_t value) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

int LogLastError() {
    return static_cast<int>(PlatformGetLastError());
}
