// The three commands of `oxa`. Each answers the process exit status; failures throw
// HostError, which main turns into one line on standard error and status 2.
#pragma once

#include "cli.h"

int RunPrint(const Command& command);
int RunInspect(const Command& command);
int RunDecode(const Command& command);
