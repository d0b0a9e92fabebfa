// The platform's image colour management on Windows: mscms. The ICM_* codes carry mscms's own
// values and go through unchanged; profile and transform handles are mscms's handles. mscms
// leaves its own last error code on failure.
//
// mscms.dll is no KnownDLL: imported by name, it would be looked for in the host program's
// folder first. It is loaded from the system folder alone, once, on first use, and stays loaded;
// when it cannot be, every call fails with the loader's error code.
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

// The entries of mscms this form uses.
struct Mscms {
    decltype(&OpenColorProfileA) openColorProfile;
    decltype(&CloseColorProfile) closeColorProfile;
    decltype(&GetColorProfileHeader) getColorProfileHeader;
    decltype(&CreateProfileFromLogColorSpaceA) createProfileFromLogColorSpace;
    decltype(&CreateMultiProfileTransform) createMultiProfileTransform;
    decltype(&DeleteColorTransform) deleteColorTransform;
    decltype(&TranslateColors) translateColors;
    decltype(&TranslateBitmapBits) translateBitmapBits;
    DWORD error; // 0 when every entry was found
};

template <typename Fn> void Find(HMODULE module, const char* name, Fn& entry, DWORD& error) {
    // Through the generic function type: GetProcAddress's own type fits none of the entries.
    entry = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    if (entry == nullptr && error == 0)
        error = GetLastError();
}

Mscms LoadMscms() {
    Mscms api{};
    HMODULE module = LoadLibraryExW(L"mscms.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        api.error = GetLastError();
        return api;
    }
    Find(module, "OpenColorProfileA", api.openColorProfile, api.error);
    Find(module, "CloseColorProfile", api.closeColorProfile, api.error);
    Find(module, "GetColorProfileHeader", api.getColorProfileHeader, api.error);
    Find(module, "CreateProfileFromLogColorSpaceA", api.createProfileFromLogColorSpace, api.error);
    Find(module, "CreateMultiProfileTransform", api.createMultiProfileTransform, api.error);
    Find(module, "DeleteColorTransform", api.deleteColorTransform, api.error);
    Find(module, "TranslateColors", api.translateColors, api.error);
    Find(module, "TranslateBitmapBits", api.translateBitmapBits, api.error);
    return api;
}

// mscms's entries, or null with the loader's error code left for PlatformGetLastError.
const Mscms* Api() {
    static const Mscms api = LoadMscms();
    if (api.error != 0) {
        SetLastError(api.error);
        return nullptr;
    }
    return &api;
}

constexpr LCSCSTYPE kSrgbSpace = 0x73524742; // LCS_sRGB, 'sRGB'

HPROFILE Handle(IcmProfile* profile) {
    return reinterpret_cast<HPROFILE>(profile);
}
HTRANSFORM Handle(IcmTransform* transform) {
    return reinterpret_cast<HTRANSFORM>(transform);
}

IcmProfile* Open(DWORD type, const void* data, DWORD size, DWORD share, DWORD creation) {
    const Mscms* api = Api();
    if (api == nullptr)
        return nullptr;
    PROFILE location{type, const_cast<void*>(data), size};
    return reinterpret_cast<IcmProfile*>(
        api->openColorProfile(&location, PROFILE_READ, share, creation));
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
    if (const Mscms* api = Api(); profile != nullptr && api != nullptr)
        api->closeColorProfile(Handle(profile));
}

bool IcmGetDataColorSpace(IcmProfile* profile, uint32_t* signature) {
    const Mscms* api = Api();
    PROFILEHEADER header;
    if (api == nullptr || !api->getColorProfileHeader(Handle(profile), &header))
        return false;
    *signature = header.phDataColorSpace;
    return true;
}

uint8_t* IcmCreateSrgbProfile() {
    const Mscms* api = Api();
    if (api == nullptr)
        return nullptr;
    LOGCOLORSPACEA space{};
    space.lcsSize = sizeof space;
    space.lcsCSType = kSrgbSpace;
    BYTE* buffer = nullptr;
    if (!api->createProfileFromLogColorSpace(&space, &buffer))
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
    const Mscms* api = Api();
    if (api == nullptr)
        return nullptr;
    HPROFILE profiles[2] = {Handle(input), Handle(output)};
    DWORD intents[1] = {intent};
    return reinterpret_cast<IcmTransform*>(
        api->createMultiProfileTransform(profiles, 2, intents, 1, flags, INDEX_DONT_CARE));
}

void IcmDeleteTransform(IcmTransform* transform) {
    if (const Mscms* api = Api(); transform != nullptr && api != nullptr)
        api->deleteColorTransform(Handle(transform));
}

bool IcmTranslateColor(IcmTransform* transform, const IcmColor* in, uint32_t inType, IcmColor* out,
                       uint32_t outType) {
    const Mscms* api = Api();
    if (api == nullptr)
        return false;
    COLOR inColor{};
    std::memcpy(&inColor, in, sizeof *in);
    COLOR outColor{};
    if (!api->translateColors(Handle(transform), &inColor, 1, static_cast<COLORTYPE>(inType),
                              &outColor, static_cast<COLORTYPE>(outType)))
        return false;
    std::memcpy(out, &outColor, sizeof *out);
    return true;
}

bool IcmTranslateBitmap(IcmTransform* transform, const void* src, uint32_t inFormat, int32_t width,
                        int32_t rows, int32_t srcStride, void* dst, uint32_t outFormat,
                        int32_t dstStride) {
    const Mscms* api = Api();
    return api != nullptr &&
           api->translateBitmapBits(Handle(transform), const_cast<void*>(src),
                                    static_cast<BMFORMAT>(inFormat), static_cast<DWORD>(width),
                                    static_cast<DWORD>(rows), static_cast<DWORD>(srcStride), dst,
                                    static_cast<BMFORMAT>(outFormat), static_cast<DWORD>(dstStride),
                                    nullptr, 0) != FALSE;
}
