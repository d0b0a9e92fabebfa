// The reference host's log sink: formats a plug-in log line and writes it to stderr when its
// level is at or below the chosen verbosity.
#pragma once

#include <cstdarg>
#include <cstdint>

// How a line starts: "[level] " for a person, or the prefix a CUPS filter's standard error
// needs ("ERROR: " for errors, "DEBUG: " for the rest), by which the scheduler files the line.
enum class LogStyle { Levels, Cups };

void HostLogSetLevel(int32_t level);
void HostLogSetStyle(LogStyle style);
void HostLogSink(int32_t level, const char* tag, const char* format, va_list args);
