// The sizes oxa handles, in one place: the largest page of a printer stream (which `print`
// refuses to write and `inspect` and `decode` refuse to decode, so that every stream one
// writes the others read) and the largest input image held in memory. oxa holds one page at
// a time, so these bound its memory whatever the input.
#pragma once

#include <cstdint>
#include <string>

struct PageLimits {
    uint32_t maxWidth = 24000;              // dots: 20 inches at 1200 dpi
    uint32_t maxHeight = 36000;             // dots: 30 inches at 1200 dpi
    uint32_t maxPlanes = 8;                 // JBIG planes of one page
    uint64_t maxBytes = uint64_t{64} << 20; // decoded bytes of all planes of one page
};

inline constexpr PageLimits kPageLimits{};

// An input image's pixels in memory, with whatever conversion buffer its decoder needs.
inline constexpr uint64_t kRasterMaxBytes = uint64_t{128} << 20;
inline constexpr int32_t kRasterMaxSide = 100000;

// What the limits above hold oxa's peak memory to, as the help text states it.
inline constexpr uint64_t kPeakMemoryBytes = uint64_t{256} << 20;

// Bytes of one 1-bit plane of `width` x `height` dots.
uint64_t PlaneBytes(uint32_t width, uint32_t height);

// Why a page with planes of `width` x `height` dots, `planes` planes and `bytes` decoded bytes
// in all cannot be handled, naming the limit it breaks; empty when it can.
std::string PageLimitBreach(uint32_t width, uint32_t height, uint32_t planes, uint64_t bytes,
                            const PageLimits& limits = kPageLimits);

// Why an input image of `width` x `height` pixels that takes `bytes` in memory cannot be
// held, naming the limit it breaks; empty when it can.
std::string ImageLimitBreach(int64_t width, int64_t height, uint64_t bytes);

// The limits in words, for the help text.
std::string LimitsText();
