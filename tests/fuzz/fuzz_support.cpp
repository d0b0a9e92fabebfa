/*
 * Log lines are formatted with vsnprintf into a 1024-byte stack buffer and then dropped. The text
 * check finds each Text key's field by its byte offset in the struct and aborts unless the field's
 * last byte is NUL.
 */
#include "fuzz_support.h"

#include "config/config_keys.h"
#include "core/host_copy.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
void FormatLine(int32_t, const char*, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
}
} // namespace

void FuzzInstallLogSink() {
    g_HostServices.logSink = &FormatLine;
}

void FuzzCheckTextFields(const OxaConfig& config) {
    const auto* bytes = reinterpret_cast<const char*>(&config);
    for (const ConfigKeyDesc& row : ConfigKeys)
        if (row.kind == ConfigKeyKind::Text && bytes[row.offset + row.width - 1] != '\0')
            std::abort();
}
