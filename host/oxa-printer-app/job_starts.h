// Which job a printer prints next, and that it starts once. PAPPL 1.3 looks for the next job
// without holding the printer's lock, so a job that ends while another is submitted can have
// the waiting job started twice (printed twice, or its file: output truncated by the second
// start), and it takes the newest waiting job first, so under steady load the oldest waits on.
// The program replaces the library's check for new jobs (every caller in the library reaches
// it through its symbol table): the check here starts the oldest waiting job, once, and only
// when the printer prints nothing. Jobs held until a time or a period of the day are released
// here when it comes (the library's check released them at once).
#pragma once

#include <pappl/pappl.h>

// A system timer: releases the held jobs whose job-hold-until period or time has come.
bool ReleaseJobsWhoseHoldEnded(pappl_system_t* system, void* context);
