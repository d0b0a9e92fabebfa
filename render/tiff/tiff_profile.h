// The colour profile a TIFF file embeds: loaded from any kind of data location into a copy the
// caller owns. Every failure is a warning and means "no profile".
#pragma once

#include "core/oxa_interface.h"

#include <cstdint>

// Answers a pool-allocated copy of the profile bytes and their count, or null (logged).
uint8_t* TiffProfileLoad(const QuelDataLoc* location, uint64_t* count);
