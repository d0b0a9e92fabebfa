// Bit-by-bit access to packed rows (pixels from the most significant bit on), written
// independently of the converters so that tests can state what a row must hold.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace tifftest {

// Value of pixel i of `depth` bits.
inline unsigned PackedGet(const uint8_t* row, unsigned depth, uint64_t i) {
    unsigned value = 0;
    for (unsigned b = 0; b < depth; ++b) {
        uint64_t bit = i * depth + b;
        value = value << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

inline void PackedSet(uint8_t* row, unsigned depth, uint64_t i, unsigned value) {
    for (unsigned b = 0; b < depth; ++b) {
        uint64_t bit = i * depth + b;
        uint8_t mask = static_cast<uint8_t>(0x80u >> (bit % 8));
        if ((value >> (depth - 1 - b)) & 1u)
            row[bit / 8] |= mask;
        else
            row[bit / 8] &= static_cast<uint8_t>(~mask);
    }
}

// 8-bit value of a sample of 1 to 4 bits.
inline uint8_t Scale8(unsigned depth, unsigned v) {
    static const uint8_t kThree[] = {0, 36, 73, 109, 146, 182, 219, 255};
    switch (depth) {
    case 1:
        return v ? 255 : 0;
    case 2:
        return static_cast<uint8_t>(v * 85);
    case 3:
        return kThree[v];
    default:
        return static_cast<uint8_t>(v * 17);
    }
}

inline std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

} // namespace tifftest
