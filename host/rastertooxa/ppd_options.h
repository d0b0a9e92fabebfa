// The printer's PPD options, described once. The driver description (.drv) that ppdc compiles
// into the PPD is written from these tables, and a CUPS job's choices are read back into
// JobOptions with the same tables. Papers, trays and media types come from job_options.h.
#pragma once

#include "job_options.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The PPD keyword of a named paper: the standard PPD name of its size, else its size in mm.
std::string PaperKeyword(const PaperSize& paper);

// The .drv source of the printer's PPD, for ppdc.
std::string DriverDescription(const std::string& version);

// A job's choice for a PPD option keyword (PageSize, Duplex, HoldKey ...); nullopt when the
// job makes none, and the printer's default applies.
using ChoiceLookup = std::function<std::optional<std::string>(const std::string& keyword)>;

// Fills the job fields from the job's choices. A choice the printer does not offer is refused:
// the option's default applies, and the answer names the option and the value, one line each.
// A chosen configuration section ends up in `job.iniSection` (only a plain name is taken); the
// caller names the file.
std::vector<std::string> ApplyChoices(const ChoiceLookup& choice, JobOptions& job);

// A paper from a PPD PageSize keyword, a "Custom.WxH" size (points, or a unit: in, cm, mm, m,
// ft), or a PWG media name; nullopt when it is none of them or outside the printer's range.
std::optional<PaperSize> PaperFromChoice(const std::string& choice);
