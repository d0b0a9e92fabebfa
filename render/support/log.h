// LogMessage: every diagnostic line of the plug-in goes to the host's log sink, unformatted,
// with its level (1 error ... 5 trace on leaving) and the reporting operation's tag; and the
// few conversions its arguments need.
#pragma once

#include <cstdint>

inline constexpr int32_t LOG_ERROR = 1;
inline constexpr int32_t LOG_WARNING = 2;
inline constexpr int32_t LOG_INFO = 3;
inline constexpr int32_t LOG_TRACE_ENTER = 4;
inline constexpr int32_t LOG_TRACE_LEAVE = 5;

// Hands level, tag, format and the arguments as a va_list to the sink of the process-wide
// service copy. Does nothing when the host gave no sink.
void LogMessage(int32_t level, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A text argument that may be null: "(null)" in its place.
const char* LogText(const char* text);
// A number that a message prints with %p (byte counts, flags).
void* LogPointer(uint64_t value);
// The platform's last error code, for a message's "err: %d".
int LogLastError();
