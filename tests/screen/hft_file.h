// Builds the bytes of .hft halftone files for the tests.
#pragma once

#include <cstdint>
#include <vector>

// Builds a 10-byte header followed by the thresholds. The header is four magic bytes, then a
// version byte (byte 4, which the bad-version test changes) and a zero byte, then width and
// height. The thresholds are not checked here against width times height, so tests can build
// malformed tiles.
inline std::vector<uint8_t> HftBytes(uint16_t width, uint16_t height,
                                     const std::vector<uint8_t>& thresholds) {
    std::vector<uint8_t> bytes = {'O', 'X', 'H', 'T', 1, 0};
    // Each size is written low byte first: a width of 16 gives 16, 0 and a width of 1025 gives
    // 0x01, 0x04.
    for (uint16_t value : {width, height}) {
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    bytes.insert(bytes.end(), thresholds.begin(), thresholds.end());
    return bytes;
}
