// oxa-printer-app: the printer as an IPP Everywhere printer application. PAPPL's main loop
// gives it the standard sub-commands (server, add, delete, devices, drivers, jobs, submit,
// status, shutdown, options); the server listens on localhost unless told otherwise
// (-o listen-hostname=NAME) and keeps its printers and defaults in its state file.
#include "document_filter.h"
#include "driver.h"
#include "job_starts.h"
#include "library_overrides.h"

#include <pappl/pappl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kName = "oxa-printer-app";
constexpr int kStatusSeconds = 2;
constexpr const char* kFooterHtml = "oxa printer application " OXA_VERSION;
constexpr const char* kLocalhost = "localhost";

pappl_pr_driver_t drivers[] = {
    {kDriverName, kDriverDescription, nullptr, nullptr},
};

pappl_loglevel_t LogLevel(const char* value) {
    static const struct {
        const char* name;
        pappl_loglevel_t level;
    } kLevels[] = {{"fatal", PAPPL_LOGLEVEL_FATAL},
                   {"error", PAPPL_LOGLEVEL_ERROR},
                   {"warn", PAPPL_LOGLEVEL_WARN},
                   {"info", PAPPL_LOGLEVEL_INFO},
                   {"debug", PAPPL_LOGLEVEL_DEBUG}};
    for (const auto& level : kLevels) {
        if (value != nullptr && std::strcmp(value, level.name) == 0)
            return level.level;
    }
    return PAPPL_LOGLEVEL_WARN;
}

// Where PAPPL's main loop keeps the state file and socket, the spool folder too.
std::string SpoolDirectory(const char* option) {
    if (option != nullptr)
        return option;
    if (const char* snap = std::getenv("SNAP_COMMON"))
        return std::string(snap) + "/" + kName + ".d";
    if (getuid() == 0)
        return std::string("/var/spool/") + kName;
    return std::string(papplGetTempDir()) + "/" + kName + std::to_string(getuid()) + ".d";
}

pappl_system_t* CreateSystem(int count, cups_option_t* options, void*) {
    auto option = [&](const char* name) { return cupsGetOption(name, count, options); };
    int port = 0;
    if (const char* value = option("server-port")) {
        char* end = nullptr;
        errno = 0;
        long parsed = std::strtol(value, &end, 10);
        if (errno != 0 || *end != '\0' || parsed < 0 || parsed > 65535)
            return nullptr;
        port = static_cast<int>(parsed);
    }
    std::string spool = SpoolDirectory(option("spool-directory"));
    const char* listen = option("listen-hostname");
    if (listen == nullptr)
        listen = kLocalhost;
    pappl_soptions_t soptions = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE |
                                PAPPL_SOPTIONS_WEB_SECURITY | PAPPL_SOPTIONS_WEB_LOG;
    // Nothing leaves the machine on the loopback interface: no TLS there, so that the printer's
    // URIs and their security agree (PAPPL offers ipps to other hosts only).
    if (std::strcmp(listen, kLocalhost) == 0)
        soptions |= PAPPL_SOPTIONS_NO_TLS;
    pappl_system_t* system = papplSystemCreate(
        soptions, kName, port, "_print,_universal", spool.c_str(), option("log-file"),
        LogLevel(option("log-level")), option("auth-service"), false);
    if (system == nullptr)
        return nullptr;
    if (!papplSystemAddListeners(system, listen)) {
        papplSystemDelete(system);
        return nullptr;
    }
    papplSystemSetPrinterDrivers(system, static_cast<int>(std::size(drivers)), drivers, nullptr,
                                 SetUpPrinter, SetUpDriver, nullptr);
    papplSystemAddMIMEFilter(system, kPdfFormat, "image/pwg-raster", PrintDocumentFile, nullptr);
    papplSystemAddTimerCallback(system, 0, kStatusSeconds, ShowUnreachableDevices, nullptr);
    papplSystemAddTimerCallback(system, 0, kStatusSeconds, ReleaseJobsWhoseHoldEnded, nullptr);
    if (!LibraryOverridesActive())
        papplLog(system, PAPPL_LOGLEVEL_WARN,
                 "The library's own job checks are in use: a job may print twice.");
    return system;
}

} // namespace

int main(int argc, char* argv[]) {
    // PAPPL's web pages need a footer (1.3 fails on none).
    return papplMainloop(argc, argv, OXA_VERSION, kFooterHtml, static_cast<int>(std::size(drivers)),
                         drivers, nullptr, SetUpDriver, nullptr, nullptr, CreateSystem, nullptr,
                         nullptr);
}
