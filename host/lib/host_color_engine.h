// The reference host's colour engine: the 13 entries of OxaHostServices (0x20 ... 0x80) on
// lcms2. The plug-in binds them to its CMM slots when it falls back to the host's engine.
//
// Handles: the engine handle remembers the plug-in's OxaCmm record; a profile handle is an
// lcms2 profile; a world is an lcms2 transform with the colour spaces of its two ends.
// Locations of every kind are accepted: memory, file, a module resource (through the resource
// directory a POSIX module handle points to), and an engine object, which is a profile handle
// this engine returned.
//
// Colours and images:
// - apply color: one byte per channel in, one byte per channel out, in the profiles' order;
// - apply color ex: CmmColor records; 8- or 16-bit components, three-component colours
//   reversed when the flag says so; the destination's flags choose its width and order, and
//   its count is set to the world's output channels;
// - apply image (ex): plane 0 of each band; 16 bits per component with plane flag 0x40;
//   three-component pixels blue first unless plane flag 0x80 (red first) is set; a pixel wider
//   than its components carries padding bytes after them.
// Intents 0 to 3 (others mean 0). World flags: 0x4000 faster, coarser tables; 0x2 preserves
// black in CMYK-to-CMYK worlds. A stored world (world load) is a device-link profile.
// Statuses: 0; -1 data not found; -3 no memory; -4 bad argument; -10 not supported; -131 not a
// usable profile; -132 no transform; -134 conversion failed.
#pragma once

#include "host/host_services.h"

void* HostCeInit(OxaCmm* cmm);
void HostCeDeinit(void* engine);
void HostCeProfileDestroy(void* profile);
int32_t HostCeProfileLoad(void* engine, const QuelDataLoc* loc, void** profile);
int32_t HostCeProfileQuery(void* engine, const QuelDataLoc* loc, ProfileInfo* info);
int32_t HostCeApplyColor(void* world, const void* src, void* dst);
int32_t HostCeApplyColorEx(void* world, const CmmColor* src, CmmColor* dst, uint32_t flags);
int32_t HostCeApplyImage(void* world, const OxaBandDesc* src, OxaBandDesc* dst);
int32_t HostCeApplyImageEx(void* world, const OxaBandDesc* src, OxaBandDesc* dst, uint32_t flags);
int32_t HostCeWorldCreate(void* engine, const QuelDataLoc* out, uint32_t intent, uint32_t flags,
                          void* fifth, void** world);
int32_t HostCeWorldCreateEx(void* engine, const QuelDataLoc* in, const QuelDataLoc* out,
                            uint32_t intent, uint32_t flags, void** world);
void HostCeWorldDestroy(void* world);
int32_t HostCeWorldLoad(void* engine, const QuelDataLoc* loc, void** world);

// Puts the 13 entries into a service table.
void HostColorEngineFillServices(OxaHostServices* services);
