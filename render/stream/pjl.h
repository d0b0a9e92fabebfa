// The PJL primitives. Each writes one CR LF ended line into the stream's OutputBuffer and
// answers the result of that write (1 = the stream has no error); PjlFlush passes the buffered
// bytes on. Text values are written unquoted and unchanged except that control bytes (below
// 0x20, and 0x7F) are dropped, so a value can never end its line early. Lines of any length
// are written whole.
#pragma once

#include "stream/output_buffer.h"

#include <cstdint>

int32_t PjlEnterLanguage(OutputBuffer* out);
int32_t PjlSetText(OutputBuffer* out, const char* name, const char* value);
int32_t PjlSetInt(OutputBuffer* out, const char* name, int32_t value);
int32_t PjlCopyEnd(OutputBuffer* out);
int32_t PjlEndJob(OutputBuffer* out);
int32_t PjlExit(OutputBuffer* out);
int32_t PjlFlush(OutputBuffer* out);
