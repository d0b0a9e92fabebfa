// Band format codes the colour and screening modules test for.
#pragma once

#include <cstdint>

inline constexpr uint32_t OCM_FORMAT_COLOR_BGR24 = 0x1;
inline constexpr uint32_t OCM_FORMAT_COLOR_CMYK4 = 0x4B;
inline constexpr uint32_t OCM_FORMAT_GRAY8_HI = 0x1000;
