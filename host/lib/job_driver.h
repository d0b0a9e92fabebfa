// RunJob: one print job through the plug-in, in the documented call order, its pages taken
// from a PageSource one at a time.
// Initialize with the INI file and section, OxaSetUserContext, OxaDocBeginEx
// with the private job data, OxaQueryInfo for the capabilities and the device's
// band format and resolution; then per sheet OxaSheetBegin, per side
// OxaSideBeginEx, bands of at most 128 rows, OxaSideEnd, and OxaSheetEnd;
// finally OxaDocEnd, OxaJobEnd and Terminate.
//
// 1-bit pages go to OxaBand as they are. Other pages are rendered in
// blue-green-red, turned into ink by OxaGrayApplyImage, laid out by
// OxaScreenPrepare/OxaScreenBand and screened by the host with the halftone set
// the plug-in chose, then sent as GRAY1 bands. Duplex sheets carry two sides (a
// blank back after an odd last page). Copies follow the job fields and the
// plug-in's capabilities: the host repeats sheets or whole documents only where
// the printer does not. The first plug-in failure throws HostError naming the
// entry and its code, after the plug-in state has been released.
#pragma once

#include "job_options.h"
#include "page_source.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>

class HostOutputSink;

struct JobReport {
    int32_t pages = 0; // input pages
    int32_t sides = 0; // sides sent, copies and blank backs included
    int32_t sheets = 0;
    int32_t dpi = 0; // the resolution the plug-in asked for
    bool cancelled = false;
};

// Called after every side with the sides done and the sides of the whole job (0 when the
// source does not know its pages in advance).
using JobProgress = std::function<void(int32_t done, int32_t total)>;

struct JobControl {
    JobProgress progress;                      // may be empty
    const std::atomic<bool>* cancel = nullptr; // checked before every band; may be null
};

JobReport RunJob(const JobOptions& options, PageSource& pages, HostOutputSink& sink,
                 const JobControl& control = {});

// "OxaSideEnd failed with -6 (the output stream failed)".
std::string PluginFailure(const char* entry, int32_t code);
