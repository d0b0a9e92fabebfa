// What the reference host needs of the operating system, in one place: loading the plug-in
// library and finding its exports, the running program's folder, the user's login name, the
// process environment, a new file created exclusively, and whether standard error is a
// terminal. One implementation per platform (host_os_posix.cpp, host_os_win32.cpp).
#pragma once

#include <cstdio>
#include <string>

// The plug-in's file name on this platform.
extern const char kPluginFileName[];

// Loads the library file `path` (a relative path is relative to the current folder; nothing is
// searched for); null with the system's reason in `reason` when that fails.
void* OsLoadLibrary(const std::string& path, std::string& reason);
void* OsFindExport(void* library, const char* name);
void OsUnloadLibrary(void* library);

// The folder of the running program, with its trailing separator; empty when unknown.
std::string OsProgramFolder();
// The login name of the user running the program; empty when unknown.
std::string OsLoginName();
// Points the plug-in's TIFF dump at `folder` for this process. False where that folder is a
// system-wide setting (the registry on Windows), which a print job must not change.
bool OsSetTiffDumpFolder(const std::string& folder);
// Creates a new file from `pattern`, whose last six characters are "XXXXXX" and become unique,
// open for binary writing with the permissions a new file usually gets. Null (errno set) on
// failure.
std::FILE* OsCreateUniqueFile(std::string& pattern);
bool OsStderrIsTerminal();
