#include "core/dot_count.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

using PlaneCounter = uint64_t (*)(const OxaBandPlane* plane);

// Set bits of a run of bytes, eight bytes at a time.
[[gnu::always_inline]] inline uint64_t CountSetBits(const uint8_t* bytes, size_t count) {
    uint64_t dots = 0;
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        dots += static_cast<uint64_t>(std::popcount(word));
    }
    for (; i < count; ++i)
        dots += static_cast<uint64_t>(std::popcount(bytes[i]));
    return dots;
}

// Every row: its whole bytes, then the byte holding its last pixels, whose pad bits (the low
// ones, beyond the row's width) are cleared first.
[[gnu::always_inline]] inline uint64_t CountRows(const OxaBandPlane* plane) {
    const size_t fullBytes = static_cast<size_t>(plane->iWidth) / 8;
    const unsigned lastBits = static_cast<unsigned>(plane->iWidth) % 8;
    const auto keepMask = static_cast<uint8_t>(0xFF00u >> lastBits);
    uint64_t dots = 0;
    for (int32_t r = 0; r < plane->iRows; ++r) {
        uint8_t* row = plane->pData + static_cast<ptrdiff_t>(r) * plane->iStride;
        dots += CountSetBits(row, fullBytes);
        if (lastBits != 0) {
            row[fullBytes] &= keepMask;
            dots += static_cast<uint64_t>(std::popcount(row[fullBytes]));
        }
    }
    return dots;
}

// The same loops compiled twice: with the POPCNT instruction for the processors that have it,
// and portable for the first x86-64 generations, which lack it.
[[gnu::target("popcnt")]] uint64_t CountRowsPopcnt(const OxaBandPlane* plane) {
    return CountRows(plane);
}

uint64_t CountRowsPortable(const OxaBandPlane* plane) {
    return CountRows(plane);
}

PlaneCounter ChooseCounter() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") ? CountRowsPopcnt : CountRowsPortable;
}

} // namespace

uint64_t DotCountPlane(const OxaBandPlane* plane) {
    if (plane->uPresent == 0 || plane->pData == nullptr || plane->iWidth <= 0 || plane->iRows <= 0)
        return 0;
    static const PlaneCounter count = ChooseCounter();
    return count(plane);
}
