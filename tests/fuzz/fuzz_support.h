// Shared by the fuzz targets: a log sink that formats every line as a host would (so a bad
// argument to a format shows), and a check of the configuration's text fields.
#pragma once

#include "config/config.h"

// Installs the formatting log sink in the process-wide service copy.
void FuzzInstallLogSink();
// Stops the run when a text field of `config` lost its terminator.
void FuzzCheckTextFields(const OxaConfig& config);
