// The functions inside PAPPL 1.3 that the program defines itself, where the library's go wrong:
// the check for new jobs (job_starts.h) and the copy of a job's state (job_state_reasons.cpp).
// The library calls them through its symbol table, so the program's definitions come first.
#pragma once

#include <pappl/pappl.h>

extern "C" {
void _papplPrinterCheckJobs(pappl_printer_t* printer);
void _papplJobCopyStateNoLock(pappl_job_t* job, ipp_tag_t group, ipp_t* ipp,
                              cups_array_t* requested);
}

// True when the library's calls reach each of the program's definitions.
bool LibraryOverridesActive();
