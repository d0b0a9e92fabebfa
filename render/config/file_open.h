// FileOpen: the plug-in's one routine for opening files, driven by mode flags: access (0x1
// read, 0x2 write), creation (bits 0x70), 0x100 position at the end, 0x200 temporary. The
// caller reads, seeks and closes the file through render/platform/file.h.
#pragma once

#include "platform/file.h"

#include <cstdint>

inline constexpr uint32_t OXA_FILE_READ = 0x1;
inline constexpr uint32_t OXA_FILE_WRITE = 0x2;
inline constexpr uint32_t OXA_FILE_CREATION_MASK = 0x70;
inline constexpr uint32_t OXA_FILE_OPEN_EXISTING = 0x00;
inline constexpr uint32_t OXA_FILE_OPEN_ALWAYS = 0x10;
inline constexpr uint32_t OXA_FILE_TRUNCATE_EXISTING = 0x20;
inline constexpr uint32_t OXA_FILE_CREATE_ALWAYS = 0x30;
inline constexpr uint32_t OXA_FILE_CREATE_NEW = 0x50;
inline constexpr uint32_t OXA_FILE_APPEND = 0x100;
inline constexpr uint32_t OXA_FILE_TEMPORARY = 0x200;

// Opens `path` as `flags` say: answers 0 and the open file, or the system error code and
// null. Creation codes other than the five above are refused with 87 (invalid parameter).
// With OXA_FILE_APPEND a failing move to the end closes the file again and reports it.
uint32_t FileOpen(const char* path, uint32_t flags, PlatformFile** file);
