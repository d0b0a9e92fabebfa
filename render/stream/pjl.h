// The PJL primitives. Each writes one line into the stream's OutputBuffer and answers the
// result of that write (1 = the stream has no error); PjlFlush passes the buffered bytes on.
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
