// The representative job of the fault sweeps, driven through the operation table that the
// plug-in's own Initialize (render_obj) fills: a user INI section that turns the TIFF dump on
// (every side also becomes a TIFF file), the host's two queries, two
// duplex documents of one sheet each with private job data, a colour profile that the host adds
// in the first document and removes in the second, and bands of at most 128 rows. The first
// document's second side is a colour page: OxaGrayApplyImage turns its rows into ink, the host
// asks OxaScreenBand for the layout and screens the ink with the document's halftone set, then
// hands the 1-bit band to OxaBand. The first side carries a noise area whose JBIG data fills
// more than one chunk; the second document prints one page, so its back side has no bands.
#pragma once

#include "reliability/fault_host.h"
#include "support/output_folder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct JobStep {
    std::string name; // the entry called, e.g. "OxaBand"
    int document;     // 1 or 2; 0 outside the documents
    int side;         // the side within the job from 1; 0 outside sides
    int32_t result;
    uint32_t allocationsBefore; // the plug-in's allocation counter around the call
    uint32_t allocationsAfter;
    uint32_t writesBefore; // the host's write calls around the call
    uint32_t writesAfter;
    size_t logsBefore; // the host's log lines around the call
    size_t logsAfter;
};

struct JobRun {
    std::vector<JobStep> steps;
    bool initialized = false;
    int32_t streamError = 0; // the printer stream's error code just before Terminate
    int32_t terminateResult = 0;
    uint64_t pluginBytesLeft = 0;     // plug-in memory still in use after Terminate
    int hostObjectsLeft = 0;          // halftone sets, encoders and engines not given back
    std::vector<uint8_t> output;      // what the host's write took
    std::vector<uint32_t> writeSizes; // the length of each write call that took bytes
};

// A scratch folder holding the user INI; the TIFF dump writes its files there as well: the
// folder is the dump's configured output folder for the object's life.
class JobFolder {
  public:
    // `iniLines` are further lines of the INI section, "key=value\n" each.
    explicit JobFolder(const std::string& iniLines = "");
    ~JobFolder();
    JobFolder(const JobFolder&) = delete;
    JobFolder& operator=(const JobFolder&) = delete;

    // The Initialize argument text naming the INI file and its section.
    const std::string& args() const { return args_; }
    // Files the TIFF dump left in the folder.
    size_t TiffFiles() const;

  private:
    std::string path_;
    std::string args_;
    std::optional<ScopedOutputFolder> outputFolder_;
};

// Runs the whole job on `host` with the plug-in's memory tracked, a fresh allocation counter
// and the fail-at switch set to `failAt` (0: off). When Initialize fails the job stops there,
// as a host's would.
JobRun RunRepresentativeJob(FaultHost& host, const std::string& args, uint32_t failAt);

// "name (document d, side s)" for messages.
std::string Describe(const JobStep& step);
