#include "core/dot_count.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define OXA_DOT_COUNT_X86 1
#endif

namespace {

using PlaneCounter = uint64_t (*)(const OxaBandPlane* plane);

// Set bits of every value of a nibble: the table of the AVX2 path, and the count of single
// bytes.
alignas(16) constexpr uint8_t kNibbleBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

inline uint64_t ByteBits(uint8_t byte) {
    return kNibbleBits[byte >> 4] + kNibbleBits[byte & 0x0F];
}

// Set bits of a word: std::popcount, which a function built for POPCNT turns into that
// instruction; or shifts and masks, where std::popcount would be a library call.
[[gnu::always_inline]] inline uint64_t PopcountWord(uint64_t word) {
    return static_cast<uint64_t>(std::popcount(word));
}

inline uint64_t MaskedWordBits(uint64_t word) {
    word -= (word >> 1) & 0x5555555555555555u;
    word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return (word * 0x0101010101010101u) >> 56;
}

inline uint64_t LoadWord(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Set bits of bytes [from, count) of a run, eight at a time. Fewer than eight left at the end
// of a run of at least eight are read as the run's last word, with the bytes before them
// shifted out.
template <uint64_t (*WordBits)(uint64_t)>
[[gnu::always_inline]] inline uint64_t CountWords(const uint8_t* run, size_t from, size_t count) {
    constexpr size_t kWord = sizeof(uint64_t);
    uint64_t dots = 0;
    size_t i = from;
    for (; i + kWord <= count; i += kWord)
        dots += WordBits(LoadWord(run + i));
    const size_t rest = count - i;
    if (rest == 0)
        return dots;
    if (count < kWord) {
        for (; i < count; ++i)
            dots += ByteBits(run[i]);
        return dots;
    }
    const uint64_t last = LoadWord(run + count - kWord);
    const unsigned before = 8 * static_cast<unsigned>(kWord - rest);
    return dots +
           WordBits(std::endian::native == std::endian::little ? last >> before : last << before);
}

// Every row: the pad bits of its last byte (the low ones, beyond the row's width) are cleared,
// then all its bytes are counted. Rows that follow each other without a gap, as hosts usually
// store 1-bit bands, are counted as one run: no row's start and end to handle on their own.
template <uint64_t (*CountBytes)(const uint8_t*, size_t)>
[[gnu::always_inline]] inline uint64_t CountRows(const OxaBandPlane* plane) {
    const size_t rowBytes = (static_cast<size_t>(plane->iWidth) + 7) / 8;
    const unsigned lastBits = static_cast<unsigned>(plane->iWidth) % 8;
    const auto keepMask = static_cast<uint8_t>(0xFF00u >> lastBits);
    auto row = [plane](int32_t r) {
        return plane->pData + static_cast<ptrdiff_t>(r) * plane->iStride;
    };
    if (plane->iStride > 0 && static_cast<size_t>(plane->iStride) == rowBytes) {
        if (lastBits != 0)
            for (int32_t r = 0; r < plane->iRows; ++r)
                row(r)[rowBytes - 1] &= keepMask;
        return CountBytes(plane->pData, rowBytes * static_cast<size_t>(plane->iRows));
    }
    uint64_t dots = 0;
    for (int32_t r = 0; r < plane->iRows; ++r) {
        if (lastBits != 0)
            row(r)[rowBytes - 1] &= keepMask;
        dots += CountBytes(row(r), rowBytes);
    }
    return dots;
}

#if OXA_DOT_COUNT_X86

// The vector paths add per-byte counts in byte lanes and fold them into 64-bit sums before a
// lane can pass 255: at most 8 per block, so every 31 blocks. A run's last, partial block is
// read as the run's last whole block with the bytes counted already masked off; the mask,
// (block size - rest) zero bytes and then `rest` 0xFF bytes, starts at
// kTailMasks + 32 - block size + rest.
constexpr size_t kBlocksPerFold = 31;

alignas(64) constexpr uint8_t kTailMasks[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// SSE2, which every x86-64 processor has: per byte, the set bits by shifts and masks.
inline __m128i ByteCountsSse2(__m128i v) {
    const __m128i ones = _mm_set1_epi8(0x55);
    const __m128i twos = _mm_set1_epi8(0x33);
    const __m128i fours = _mm_set1_epi8(0x0F);
    v = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi16(v, 1), ones));
    v = _mm_add_epi8(_mm_and_si128(v, twos), _mm_and_si128(_mm_srli_epi16(v, 2), twos));
    return _mm_and_si128(_mm_add_epi8(v, _mm_srli_epi16(v, 4)), fours);
}

uint64_t CountBytesSse2(const uint8_t* bytes, size_t count) {
    constexpr size_t kBlock = sizeof(__m128i);
    if (count < kBlock)
        return CountWords<MaskedWordBits>(bytes, 0, count);
    const __m128i zero = _mm_setzero_si128();
    const size_t whole = count / kBlock;
    __m128i total = zero;
    for (size_t done = 0; done < whole;) {
        const size_t blocks = std::min(whole - done, kBlocksPerFold);
        __m128i lanes = zero;
        for (size_t b = 0; b < blocks; ++b, ++done) {
            const auto* at = reinterpret_cast<const __m128i*>(bytes + done * kBlock);
            lanes = _mm_add_epi8(lanes, ByteCountsSse2(_mm_loadu_si128(at)));
        }
        total = _mm_add_epi64(total, _mm_sad_epu8(lanes, zero));
    }
    if (const size_t rest = count % kBlock; rest != 0) {
        const __m128i last =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + count - kBlock));
        const __m128i mask =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailMasks + kBlock + rest));
        total = _mm_add_epi64(total, _mm_sad_epu8(ByteCountsSse2(_mm_and_si128(last, mask)), zero));
    }
    return static_cast<uint64_t>(_mm_cvtsi128_si64(total)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
}

[[gnu::target("popcnt")]] uint64_t CountBytesPopcnt(const uint8_t* bytes, size_t count) {
    return CountWords<PopcountWord>(bytes, 0, count);
}

// AVX2: the set bits of both nibbles of 32 bytes at once, looked up in a 16-entry table with a
// byte shuffle.
[[gnu::target("avx2")]] inline __m256i ByteCountsAvx2(__m256i v) {
    const __m256i table =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kNibbleBits)));
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
    return _mm256_add_epi8(_mm256_shuffle_epi8(table, _mm256_and_si256(v, low)),
                           _mm256_shuffle_epi8(table, high));
}

[[gnu::target("avx2,popcnt")]] uint64_t CountBytesAvx2(const uint8_t* bytes, size_t count) {
    constexpr size_t kBlock = sizeof(__m256i);
    if (count < kBlock)
        return CountWords<PopcountWord>(bytes, 0, count);
    const __m256i zero = _mm256_setzero_si256();
    const size_t whole = count / kBlock;
    __m256i total = zero;
    for (size_t done = 0; done < whole;) {
        const size_t blocks = std::min(whole - done, kBlocksPerFold);
        __m256i lanes = zero;
        for (size_t b = 0; b < blocks; ++b, ++done) {
            const auto* at = reinterpret_cast<const __m256i*>(bytes + done * kBlock);
            lanes = _mm256_add_epi8(lanes, ByteCountsAvx2(_mm256_loadu_si256(at)));
        }
        total = _mm256_add_epi64(total, _mm256_sad_epu8(lanes, zero));
    }
    if (const size_t rest = count % kBlock; rest != 0) {
        const __m256i last =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + count - kBlock));
        const __m256i mask =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kTailMasks + rest));
        total = _mm256_add_epi64(
            total, _mm256_sad_epu8(ByteCountsAvx2(_mm256_and_si256(last, mask)), zero));
    }
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(half)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}

// AVX-512's population count on 256-bit vectors: the set bits of each 64-bit lane in one
// instruction, four blocks of 32 bytes at a time. 256 bits, so that the core keeps its clock,
// which 512-bit vectors can lower on some processors for the scalar encoder that follows. The
// run's last bytes are read with a masked load, which does not touch the bytes masked off.
[[gnu::target("avx512f,avx512vl,avx512bw,avx512vpopcntdq")]] inline __m256i
LaneBitsAvx512(const uint8_t* at) {
    return _mm256_popcnt_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
}

[[gnu::target("avx512f,avx512vl,avx512bw,avx512vpopcntdq")]] uint64_t
CountBytesAvx512(const uint8_t* bytes, size_t count) {
    constexpr size_t kBlock = sizeof(__m256i);
    __m256i first = _mm256_setzero_si256();
    __m256i second = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 4 * kBlock <= count; i += 4 * kBlock) {
        const uint8_t* at = bytes + i;
        first = _mm256_add_epi64(first,
                                 _mm256_add_epi64(LaneBitsAvx512(at), LaneBitsAvx512(at + kBlock)));
        second = _mm256_add_epi64(second, _mm256_add_epi64(LaneBitsAvx512(at + 2 * kBlock),
                                                           LaneBitsAvx512(at + 3 * kBlock)));
    }
    for (; i < count; i += kBlock) {
        const size_t left = std::min(count - i, kBlock);
        const auto mask = static_cast<__mmask32>((uint64_t{1} << left) - 1);
        first =
            _mm256_add_epi64(first, _mm256_popcnt_epi64(_mm256_maskz_loadu_epi8(mask, bytes + i)));
    }
    const __m256i total = _mm256_add_epi64(first, second);
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(half)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}

uint64_t CountRowsPortable(const OxaBandPlane* plane) {
    return CountRows<CountBytesSse2>(plane);
}

[[gnu::target("avx512f,avx512vl,avx512bw,avx512vpopcntdq")]] uint64_t
CountRowsAvx512(const OxaBandPlane* plane) {
    return CountRows<CountBytesAvx512>(plane);
}

[[gnu::target("popcnt")]] uint64_t CountRowsPopcnt(const OxaBandPlane* plane) {
    return CountRows<CountBytesPopcnt>(plane);
}

[[gnu::target("avx2,popcnt")]] uint64_t CountRowsAvx2(const OxaBandPlane* plane) {
    return CountRows<CountBytesAvx2>(plane);
}

#else

uint64_t CountBytesPortable(const uint8_t* bytes, size_t count) {
    return CountWords<PopcountWord>(bytes, 0, count);
}

uint64_t CountRowsPortable(const OxaBandPlane* plane) {
    return CountRows<CountBytesPortable>(plane);
}

#endif

PlaneCounter CounterFor(DotCounter counter) {
#if OXA_DOT_COUNT_X86
    if (counter == DotCounter::Avx512)
        return CountRowsAvx512;
    if (counter == DotCounter::Avx2)
        return CountRowsAvx2;
    if (counter == DotCounter::Popcnt)
        return CountRowsPopcnt;
#endif
    (void)counter;
    return CountRowsPortable;
}

DotCounter FastestCounter() {
    for (DotCounter counter : {DotCounter::Avx512, DotCounter::Avx2, DotCounter::Popcnt})
        if (DotCounterRuns(counter))
            return counter;
    return DotCounter::Portable;
}

bool Countable(const OxaBandPlane* plane) {
    return plane->uPresent != 0 && plane->pData != nullptr && plane->iWidth > 0 && plane->iRows > 0;
}

} // namespace

uint64_t DotCountPlane(const OxaBandPlane* plane) {
    if (!Countable(plane))
        return 0;
    static const PlaneCounter count = CounterFor(FastestCounter());
    return count(plane);
}

bool DotCounterRuns(DotCounter counter) {
    if (counter == DotCounter::Portable)
        return true;
#if OXA_DOT_COUNT_X86
    __builtin_cpu_init();
    switch (counter) {
    case DotCounter::Avx512:
        // libgcc reports AVX-512 only where the system saves the vector registers as well.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vpopcntdq");
    case DotCounter::Avx2:
        return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("avx2");
    case DotCounter::Popcnt:
        return __builtin_cpu_supports("popcnt");
    case DotCounter::Portable:
        break;
    }
    return true;
#else
    return false;
#endif
}

uint64_t DotCountPlaneWith(DotCounter counter, const OxaBandPlane* plane) {
    return Countable(plane) ? CounterFor(counter)(plane) : 0;
}
