// What the reference host needs of the operating system, in one place: loading the plug-in
// library and finding its exports, the running program's folder, the user's login name, the
// process environment, a new file created exclusively, destinations that are not regular
// files, file identity, and whether a standard stream is a terminal. One
// implementation per platform (host_os_posix.cpp, host_os_win32.cpp).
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
// open for binary writing: Shared with the permissions a new file usually gets, Private for
// the user alone. Null (errno set) on failure.
enum class FileAccess { Shared, Private };
std::FILE* OsCreateUniqueFile(std::string& pattern, FileAccess access);
// Opens a destination that is not a regular file (a device, a FIFO, a socket) for writing,
// as it is: nothing is created, truncated or replaced. Blocks as such a destination does (a
// FIFO until it has a reader). Null (errno set) on failure.
std::FILE* OsOpenDestination(const std::string& path);
// Whether two names are the same file (device and inode; links followed); "-" is standard
// input. False when either cannot be examined.
bool OsSameFile(const std::string& a, const std::string& b);
// Standard input in binary mode, where the platform has a text mode.
void OsBinaryStdin();
// Whether a standard stream is a terminal.
enum class StandardStream { Input = 0, Output = 1, Error = 2 };
bool OsIsTerminal(StandardStream stream);
