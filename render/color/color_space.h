// ICC data colour spaces as the colour-management layer reports them: the signatures, and the
// ProfileInfo code and channel count of each, which profile queries report and the ICM
// backend's worlds record. Header only, so that the reference host's colour engine answers profile
// queries with the same codes.
#pragma once

#include "core/oxa_interface.h"

#include <cstdint>

constexpr uint32_t IccSignature(const char (&text)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

inline constexpr uint32_t ICC_SIG_XYZ = IccSignature("XYZ ");
inline constexpr uint32_t ICC_SIG_LAB = IccSignature("Lab ");
inline constexpr uint32_t ICC_SIG_LUV = IccSignature("Luv ");
inline constexpr uint32_t ICC_SIG_YCBR = IccSignature("YCbr");
inline constexpr uint32_t ICC_SIG_YXY = IccSignature("Yxy ");
inline constexpr uint32_t ICC_SIG_RGB = IccSignature("RGB ");
inline constexpr uint32_t ICC_SIG_GRAY = IccSignature("GRAY");
inline constexpr uint32_t ICC_SIG_HSV = IccSignature("HSV ");
inline constexpr uint32_t ICC_SIG_HLS = IccSignature("HLS ");
inline constexpr uint32_t ICC_SIG_CMYK = IccSignature("CMYK");
inline constexpr uint32_t ICC_SIG_CMY = IccSignature("CMY ");
inline constexpr uint32_t ICC_SIG_2CLR = IccSignature("2CLR");
inline constexpr uint32_t ICC_SIG_3CLR = IccSignature("3CLR");
inline constexpr uint32_t ICC_SIG_4CLR = IccSignature("4CLR");
inline constexpr uint32_t ICC_SIG_5CLR = IccSignature("5CLR");
inline constexpr uint32_t ICC_SIG_8CLR = IccSignature("8CLR");

// The n-colour signatures '2CLR' ... '8CLR' differ only in their first byte, the digit.
constexpr uint32_t IccColorantCount(uint32_t signature) {
    uint32_t digit = signature >> 24;
    if ((signature & 0x00FFFFFFu) != (ICC_SIG_2CLR & 0x00FFFFFFu) || digit < '2' || digit > '8')
        return 0;
    return digit - '0';
}

// ProfileInfo of a data colour space; false for a space without a code.
constexpr bool ProfileInfoFromColorSpace(uint32_t signature, ProfileInfo* info) {
    struct Row {
        uint32_t signature;
        uint32_t code;
        uint32_t channels;
    };
    constexpr Row kRows[] = {
        {ICC_SIG_XYZ, 0, 3},  {ICC_SIG_LAB, 1, 3},   {ICC_SIG_LUV, 2, 3},   {ICC_SIG_YCBR, 3, 3},
        {ICC_SIG_YXY, 4, 3},  {ICC_SIG_RGB, 11, 3},  {ICC_SIG_GRAY, 12, 1}, {ICC_SIG_HSV, 13, 3},
        {ICC_SIG_HLS, 14, 3}, {ICC_SIG_CMYK, 15, 4}, {ICC_SIG_CMY, 16, 3},
    };
    for (const Row& row : kRows) {
        if (row.signature == signature) {
            *info = {row.code, row.channels};
            return true;
        }
    }
    if (uint32_t colorants = IccColorantCount(signature); colorants != 0) {
        *info = {colorants + 16, colorants}; // '2CLR' is 18 ... '8CLR' is 24
        return true;
    }
    return false;
}

// Channels of a data colour space, as its profile query reports them; 0 for a space without a
// code.
constexpr uint32_t ColorSpaceChannels(uint32_t signature) {
    ProfileInfo info{};
    return ProfileInfoFromColorSpace(signature, &info) ? info.uChannels : 0;
}
