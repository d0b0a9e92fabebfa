// The reference host's log sink: formats a plug-in log line and writes it to stderr when its
// level is at or below the chosen verbosity.
#pragma once

#include <cstdarg>
#include <cstdint>

void HostLogSetLevel(int32_t level);
void HostLogSink(int32_t level, const char* tag, const char* format, va_list args);
