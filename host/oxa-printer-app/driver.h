// The printer application's one driver: the device's capabilities as the printing system's
// driver data and IPP attributes (from the reference host's tables), and the raster callbacks
// that stream PWG and Apple raster, JPEG and PNG pages band by band into the plug-in.
#pragma once

#include <pappl/pappl.h>

inline constexpr const char* kDriverName = "oxa";
inline constexpr const char* kDriverDescription = "oxa reference printer";

// The driver callback of papplMainloop: fills `data` and `attrs` for a new printer.
bool SetUpDriver(pappl_system_t* system, const char* driverName, const char* deviceUri,
                 const char* deviceId, pappl_pr_driver_data_t* data, ipp_t** attrs, void* context);

// The printer creation callback: what the driver data cannot say (the toner).
void SetUpPrinter(pappl_printer_t* printer, void* context);

// A system timer: a printer whose device cannot be opened shows "offline" while its job waits.
bool ShowUnreachableDevices(pappl_system_t* system, void* context);
