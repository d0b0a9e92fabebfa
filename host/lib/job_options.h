// JobOptions: everything one `oxa print` job is made of, in one record: the inputs and
// outputs, how the plug-in is loaded and configured, and the job fields that the printer
// stream carries. The job fields reach the plug-in as the private job data in its text form
// (PrivateJobData), exactly as a host printer driver hands its settings over.
#pragma once

#include "page_ranges.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class DuplexMode { Off, LongEdge, ShortEdge };
enum class OrientationMode { Auto, Portrait, Landscape };

// A paper size by its dots at 600 dpi (the plug-in's classification table is kept in those).
struct PaperSize {
    std::string name;     // as the user gives it and as the sheet's media name
    int32_t width600 = 0; // portrait: width < length
    int32_t length600 = 0;
    int32_t dmPaper = 256; // the paper code of the job data; 256 = user-defined size
};

struct JobOptions {
    // Inputs and outputs.
    std::vector<std::string> inputs;   // none: the built-in sample page; "-": standard input
    std::vector<PageRange> pageRanges; // empty: every page
    std::string output;                // "-" = standard output
    std::string previewDir;            // empty: no previews
    bool fit = false;                  // images fill the paper whatever their resolution
    bool strict = false;               // a damaged PDF page stops the job

    // The plug-in and its configuration.
    std::string pluginPath; // empty: render.so beside the program
    std::string iniFile;    // empty: no INI file
    std::string iniSection; // empty: the plug-in's "default"
    std::string tiffDir;    // empty: no TIFF dump
    int32_t logLevel = 0;
    std::string modelName = "oxa reference printer";

    // The job fields.
    int32_t dpi = 600;
    PaperSize paper;
    int32_t copies = 1;
    bool collate = false;
    DuplexMode duplex = DuplexMode::Off;
    OrientationMode orientation = OrientationMode::Auto;
    int32_t mediaType = 0;  // 1-12, 0 = none
    int32_t tray = 256;     // media source code: 1-6, 256 = automatic
    int32_t cover = 0;      // 0 off, 1 front, 2 front copy
    int32_t coverMedia = 0; // 1-12, 0 = none
    int32_t coverTray = 0;  // 1-6, 0 = none
    bool booklet = false;
    std::string userName;
    std::optional<std::string> holdKey;    // hold the job until the key is entered
    std::optional<std::string> sectionKey; // section printing with this key
};

// The longest texts the plug-in takes whole: the job data's text fields and the Initialize
// argument's fields hold 259 bytes; a hold or section key goes to the printer inside double
// quotes in a 128-byte text, which leaves 125 bytes for the key.
inline constexpr size_t kMaxJobTextBytes = 259;
inline constexpr size_t kMaxJobKeyBytes = 125;

// The paper sizes known by name, in the order of the plug-in's classification table.
const std::vector<PaperSize>& NamedPapers();
// A named size (case-insensitive) or a custom "WxHmm" / "WxHin"; nullopt when not valid.
std::optional<PaperSize> ParsePaper(const std::string& text, std::string* error);

// Media type names 1-12 and tray names 1-6 (256 = "auto"), as the printer stream spells them.
const std::vector<std::string>& MediaTypeNames();
const std::vector<std::string>& TrayNames();

// The paper's size in dots at `dpi` and in thousandths of an inch (rounded up, so that the
// plug-in's conversion back to dots gives the same dots).
int32_t PaperDots(int32_t dots600, int32_t dpi);
int32_t PaperThousandths(int32_t dots, int32_t dpi);

// The private job data, text form: "key=value" entries, each ended by a NUL, with the
// modelName entry first.
std::vector<uint8_t> PrivateJobData(const JobOptions& options);
// The Initialize argument text: a first field, the INI file and its section.
std::string InitializeArguments(const JobOptions& options);
