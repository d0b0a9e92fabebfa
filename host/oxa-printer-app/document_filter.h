// The document path: PDF jobs are read by the reference host's document loader and printed
// page by page, band by band, through the plug-in into the printer's device.
#pragma once

#include <pappl/pappl.h>

inline constexpr const char* kPdfFormat = "application/pdf";

// A MIME filter callback of the printing system (PDF to the device).
bool PrintDocumentFile(pappl_job_t* job, pappl_device_t* device, void* context);
