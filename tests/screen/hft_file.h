// Builds .hft halftone files for the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<uint8_t> HftBytes(uint16_t width, uint16_t height,
                                     const std::vector<uint8_t>& thresholds) {
    std::vector<uint8_t> bytes = {'O', 'X', 'H', 'T', 1, 0};
    for (uint16_t value : {width, height}) {
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    bytes.insert(bytes.end(), thresholds.begin(), thresholds.end());
    return bytes;
}

// Writes the bytes to a file in the test's temporary folder; answers its path.
inline std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = testing::TempDir() + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}
