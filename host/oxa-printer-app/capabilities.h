// The printer's capabilities in the printing system's (PWG) terms, derived from the job option
// tables of the reference host (papers, trays, media types), and the way back from a job's
// PWG values to those tables.
#pragma once

#include "job_options.h"

#include <optional>
#include <string>
#include <vector>

// Printing resolutions by print quality: draft, normal, high.
inline constexpr int32_t kResolutions[] = {300, 600, 1200};
// The custom paper range: 1 to 30 inches each way, as `oxa` accepts.
inline constexpr int32_t kCustomMinInches = 1;
inline constexpr int32_t kCustomMaxInches = 30;

// The PWG self-describing name of a known paper ("iso_a4_210x297mm").
std::string PwgMediaName(const PaperSize& paper);
// A paper's size in hundredths of millimetres, portrait.
int32_t HundredthsMm(int32_t dots600);

// The known paper of this size (within half a millimetre), else a custom paper of the size;
// nullopt outside the custom range.
std::optional<PaperSize> PaperForSize(int32_t widthHmm, int32_t lengthHmm);

// Media sources: "auto", then the trays in the order of TrayNames ("tray-1" ... "manual").
std::vector<std::string> PwgSources();
// The media source code of the job fields: 1-6, or 256 for "auto" and unknown names.
int32_t TrayCode(const std::string& pwgSource);

// Media types: the printer's own names (TrayNames' sibling MediaTypeNames); 0 = not given.
int32_t MediaTypeCode(const std::string& name);
