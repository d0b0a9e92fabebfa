// Steps of the document, side and band lifecycle that belong to the screening and colour
// modules, which are not built yet. Each has exactly one caller in the core, which calls it
// as pending::Name; the module that builds the step replaces that call with its own function
// and deletes the step here. Until then each answers as its comment says.
#pragma once

#include "core/oxa_interface.h"

#include <cstdint>

struct OxaCmm;
struct OxaState;

// Base profiles of the colour table: a device profile of the user, or the built-in gray one.
inline constexpr uint32_t OXA_PROFILE_ID_DEVICE = 5;
inline constexpr uint32_t OXA_PROFILE_ID_GRAY = 6;

namespace pending {

// Screening: no halftone set is made (0), so there is none to free; the screened layouts are
// not supported (-10).
int32_t HalftonesInit(OxaState* state, const char* path);
void HalftonesRelease(OxaState* state);
int32_t ScreenLayoutForFormat(OxaState* state, const int32_t* geometry, OxaBandLayout* layout);
int32_t ScreenLayoutFromBand(OxaState* state, const OxaBandDesc* band, OxaBandLayout* layout);

// Colour: no base profile is added (0), so none is found or removed; the gray tables stay as
// they are.
int32_t ProfilesInit(OxaState* state, const char* path);
int32_t OxaCmmProfileFind(OxaCmm* cmm, uint32_t id);
int32_t OxaCmmProfileRemove(OxaCmm* cmm, uint32_t id);
void GrayTablesInit(uint16_t (*tables)[256], int16_t contrast, int16_t brightness);

} // namespace pending
