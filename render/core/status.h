// The results of the plug-in's entries and of its internal routines that answer a status: 0 for
// success, and small negative codes with one meaning across the library. Each code is named
// here once, with its meaning, which the reference host prints for a failed entry.
#pragma once

#include <cstdint>

inline constexpr int32_t OXA_OK = 0;
inline constexpr int32_t OXA_E_FAIL = -1;             // general failure
inline constexpr int32_t OXA_E_UNKNOWN_QUERY = -2;    // unrecognised query type
inline constexpr int32_t OXA_E_NO_MEMORY = -3;        // out of memory, or a host object not made
inline constexpr int32_t OXA_E_INPUT = -4;            // input too small or unsupported format
inline constexpr int32_t OXA_E_OUTPUT_TOO_SMALL = -5; // the size needed is returned with it
inline constexpr int32_t OXA_E_STREAM = -6;           // the output stream failed
inline constexpr int32_t OXA_E_CMM = -9;              // colour management failed
inline constexpr int32_t OXA_E_NOT_SUPPORTED = -10;   // not supported, or wrong band format
inline constexpr int32_t OXA_E_COMPRESSION = -103;    // compression failed
// Windows colour management (and its stand-in): a profile that cannot be opened or read, a
// world that cannot be built, a colour or bitmap that cannot be translated.
inline constexpr int32_t OXA_E_ICM_PROFILE = -131;
inline constexpr int32_t OXA_E_ICM_WORLD = -132;
inline constexpr int32_t OXA_E_ICM_TRANSLATE = -134;

// What a status means, in a few words; "failure" for a code not listed above.
constexpr const char* OxaStatusMeaning(int32_t status) {
    struct Row {
        int32_t status;
        const char* meaning;
    };
    constexpr Row kRows[] = {
        {OXA_OK, "success"},
        {OXA_E_FAIL, "general failure"},
        {OXA_E_UNKNOWN_QUERY, "unrecognised query"},
        {OXA_E_NO_MEMORY, "out of memory or a host object not created"},
        {OXA_E_INPUT, "input too small or unsupported format"},
        {OXA_E_OUTPUT_TOO_SMALL, "output too small"},
        {OXA_E_STREAM, "the output stream failed"},
        {OXA_E_CMM, "colour management failed"},
        {OXA_E_NOT_SUPPORTED, "not supported or wrong band format"},
        {OXA_E_COMPRESSION, "compression failed"},
        {OXA_E_ICM_PROFILE, "Windows colour management failed"},
        {OXA_E_ICM_WORLD, "Windows colour management failed"},
        {OXA_E_ICM_TRANSLATE, "Windows colour management failed"},
    };
    for (const Row& row : kRows)
        if (row.status == status)
            return row.meaning;
    return "failure";
}
