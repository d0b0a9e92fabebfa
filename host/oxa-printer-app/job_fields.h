// The job fields of one print job of the printing system, in the reference host's JobOptions:
// paper, tray, media type, sides, resolution, copies and orientation from the job's options,
// the user name from the IPP request, and the hold and section keys and the cover from the
// driver's vendor attributes. Values that would not survive the printer stream's text lines
// (control characters, a quote inside a key) are refused with a HostError.
#pragma once

#include "job_options.h"

#include <pappl/pappl.h>

// The vendor attributes, as the driver declares them.
inline constexpr const char* kHoldKeyAttribute = "oxa-hold-key";
inline constexpr const char* kSectionKeyAttribute = "oxa-section-key";
inline constexpr const char* kCoverAttribute = "oxa-cover";
inline constexpr const char* kCoverSourceAttribute = "oxa-cover-source";
inline constexpr const char* kCoverTypeAttribute = "oxa-cover-type";
// The values of oxa-cover in the order of the job field (0 off, 1 front, 2 front copy).
inline constexpr const char* kCoverValues[] = {"none", "front", "front-copy"};

// `paper` and `dpi` are the size and resolution the pages are printed at.
JobOptions JobFields(pappl_job_t* job, const pappl_pr_options_t& options, const PaperSize& paper,
                     int32_t dpi);

// The paper of the job's media, or HostError when it is outside the printer's range.
PaperSize JobPaper(const pappl_pr_options_t& options);
