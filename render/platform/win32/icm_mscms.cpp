// The platform's image colour management on Windows: mscms. The ICM_* codes carry mscms's own
// values and go through unchanged; profile and transform handles are mscms's handles. mscms
// leaves its own last error code on failure.
#include "platform/icm.h"

#include <windows.h>

#include <icm.h>

#include <cstring>

// A colour record holds the four 16-bit components first; on 64-bit Windows it is larger.
static_assert(sizeof(COLOR) >= sizeof(IcmColor));
static_assert(ICM_FAST_TRANSLATE == FAST_TRANSLATE);
static_assert(ICM_COLOR_RGB == COLOR_RGB && ICM_COLOR_CMYK == COLOR_CMYK);
static_assert(ICM_BM_RGBTRIPLETS == BM_RGBTRIPLETS && ICM_BM_BGRTRIPLETS == BM_BGRTRIPLETS &&
              ICM_BM_16b_RGB == BM_16b_RGB && ICM_BM_CMYKQUADS == BM_CMYKQUADS &&
              ICM_BM_XYZTRIPLETS == BM_XYZTRIPLETS && ICM_BM_YxyTRIPLETS == BM_YxyTRIPLETS &&
              ICM_BM_LabTRIPLETS == BM_LabTRIPLETS && ICM_BM_5CHANNEL == BM_5CHANNEL &&
              ICM_BM_GRAY == BM_GRAY && ICM_BM_KYMCQUADS == BM_KYMCQUADS &&
              ICM_BM_16b_XYZ == BM_16b_XYZ && ICM_BM_16b_Yxy == BM_16b_Yxy &&
              ICM_BM_16b_Lab == BM_16b_Lab && ICM_BM_16b_GRAY == BM_16b_GRAY);
// The logical colour space record handed to CreateProfileFromLogColorSpaceA.
static_assert(sizeof(LOGCOLORSPACEA) == 328);

namespace {

constexpr LCSCSTYPE kSrgbSpace = 0x73524742; // LCS_sRGB, 'sRGB'

HPROFILE Handle(IcmProfile* profile) {
    return reinterpret_cast<HPROFILE>(profile);
}
HTRANSFORM Handle(IcmTransform* transform) {
    return reinterpret_cast<HTRANSFORM>(transform);
}

IcmProfile* Open(DWORD type, const void* data, DWORD size, DWORD share, DWORD creation) {
    PROFILE location{type, const_cast<void*>(data), size};
    return reinterpret_cast<IcmProfile*>(
        OpenColorProfileA(&location, PROFILE_READ, share, creation));
}

} // namespace

IcmProfile* IcmOpenProfileMemory(const void* data, uint32_t size) {
    return Open(PROFILE_MEMBUFFER, data, size, 0, 0);
}

IcmProfile* IcmOpenProfileFile(const char* path) {
    // The path's size in bytes, its terminating NUL included.
    return Open(PROFILE_FILENAME, path, path != nullptr ? lstrlenA(path) + 1 : 0, FILE_SHARE_READ,
                OPEN_EXISTING);
}

void IcmCloseProfile(IcmProfile* profile) {
    if (profile != nullptr)
        CloseColorProfile(Handle(profile));
}

bool IcmGetDataColorSpace(IcmProfile* profile, uint32_t* signature) {
    PROFILEHEADER header;
    if (!GetColorProfileHeader(Handle(profile), &header))
        return false;
    *signature = header.phDataColorSpace;
    return true;
}

uint8_t* IcmCreateSrgbProfile() {
    LOGCOLORSPACEA space{};
    space.lcsSize = sizeof space;
    space.lcsCSType = kSrgbSpace;
    BYTE* buffer = nullptr;
    if (!CreateProfileFromLogColorSpaceA(&space, &buffer))
        return nullptr;
    return buffer;
}

// The buffer of CreateProfileFromLogColorSpaceA is the caller's to release with GlobalFree.
void IcmFreeBuffer(uint8_t* buffer) {
    if (buffer != nullptr)
        GlobalFree(buffer);
}

IcmTransform* IcmCreateTransform(IcmProfile* input, IcmProfile* output, uint32_t intent,
                                 uint32_t flags) {
    HPROFILE profiles[2] = {Handle(input), Handle(output)};
    DWORD intents[1] = {intent};
    return reinterpret_cast<IcmTransform*>(
        CreateMultiProfileTransform(profiles, 2, intents, 1, flags, INDEX_DONT_CARE));
}

void IcmDeleteTransform(IcmTransform* transform) {
    if (transform != nullptr)
        DeleteColorTransform(Handle(transform));
}

bool IcmTranslateColor(IcmTransform* transform, const IcmColor* in, uint32_t inType, IcmColor* out,
                       uint32_t outType) {
    COLOR inColor{};
    std::memcpy(&inColor, in, sizeof *in);
    COLOR outColor{};
    if (!TranslateColors(Handle(transform), &inColor, 1, static_cast<COLORTYPE>(inType), &outColor,
                         static_cast<COLORTYPE>(outType)))
        return false;
    std::memcpy(out, &outColor, sizeof *out);
    return true;
}

bool IcmTranslateBitmap(IcmTransform* transform, const void* src, uint32_t inFormat, int32_t width,
                        int32_t rows, int32_t srcStride, void* dst, uint32_t outFormat,
                        int32_t dstStride) {
    return TranslateBitmapBits(Handle(transform), const_cast<void*>(src),
                               static_cast<BMFORMAT>(inFormat), static_cast<DWORD>(width),
                               static_cast<DWORD>(rows), static_cast<DWORD>(srcStride), dst,
                               static_cast<BMFORMAT>(outFormat), static_cast<DWORD>(dstStride),
                               nullptr, 0) != FALSE;
}
