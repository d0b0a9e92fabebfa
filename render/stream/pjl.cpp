// Interim: lines are written unbuffered and without the control-byte filter.
#include "stream/pjl.h"

#include <cstdio>
#include <cstring>

namespace {
int32_t WriteText(OutputBuffer* out, const char* text) {
    return OutputBufferWrite(out, text, static_cast<uint32_t>(std::strlen(text)));
}
} // namespace

int32_t PjlEnterLanguage(OutputBuffer* out) { return WriteText(out, "\x1b%-12345X@PJL\r\n"); }
int32_t PjlSetText(OutputBuffer* out, const char* name, const char* value) {
    char line[1024];
    std::snprintf(line, sizeof line, "@PJL SET %s=%s\r\n", name, value);
    return WriteText(out, line);
}
int32_t PjlSetInt(OutputBuffer* out, const char* name, int32_t value) {
    char line[128];
    std::snprintf(line, sizeof line, "@PJL SET %s=%d\r\n", name, value);
    return WriteText(out, line);
}
int32_t PjlCopyEnd(OutputBuffer* out) { return WriteText(out, "@PJL COPYEND\r\n"); }
int32_t PjlEndJob(OutputBuffer* out) { return WriteText(out, "@PJL EOJ\r\n"); }
int32_t PjlExit(OutputBuffer* out) { return WriteText(out, "\x1b%-12345X\r\n"); }
int32_t PjlFlush(OutputBuffer* out) { return OutputBufferFlush(out); }
