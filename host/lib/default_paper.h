// The paper of a job that names none, found as tools that follow the system's paper setting
// find it: the PAPERSIZE environment variable, else the first word of the file that
// PAPERCONF names or of /etc/papersize (lines starting with '#' are comments), else A4.
// A name that is not a known paper size throws HostError saying where it came from.
#pragma once

#include "job_options.h"

PaperSize DefaultPaper();
