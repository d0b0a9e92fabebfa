// The platform's image colour management, as far as the "WINDOWS_ICM" backend needs it: open a
// profile from memory or a file, read its header's data colour space, build an sRGB profile,
// build a two-profile transform with one intent and three flags, and translate single colours
// and bitmaps. The codes below carry the values of the Windows colour-management interface, so
// a Windows form can hand them on unchanged; the POSIX form is built on lcms2.
//
// Every call that fails answers false or null and leaves a Windows-style error code for
// PlatformGetLastError.
#pragma once

#include <cstdint>

struct IcmProfile;
struct IcmTransform;

// Transform flags.
inline constexpr uint32_t ICM_FAST_TRANSLATE = 0x00040000;
inline constexpr uint32_t ICM_PRESERVEBLACK = 0x00100000;
inline constexpr uint32_t ICM_WCS_ALWAYS = 0x00200000;

// Colour types of a single colour. 0 names no type: a translation with it fails.
inline constexpr uint32_t ICM_COLOR_NONE = 0;
inline constexpr uint32_t ICM_COLOR_RGB = 2;
inline constexpr uint32_t ICM_COLOR_CMYK = 7;

// Bitmap layouts. The triplet names say which component comes first in memory: RGBTRIPLETS is
// red, green, blue; BGRTRIPLETS is blue, green, red. 16-bit layouts hold host-order words.
inline constexpr uint32_t ICM_BM_RGBTRIPLETS = 0x0002;
inline constexpr uint32_t ICM_BM_BGRTRIPLETS = 0x0004;
inline constexpr uint32_t ICM_BM_16b_RGB = 0x000A;
inline constexpr uint32_t ICM_BM_CMYKQUADS = 0x0020;
inline constexpr uint32_t ICM_BM_XYZTRIPLETS = 0x0201;
inline constexpr uint32_t ICM_BM_YxyTRIPLETS = 0x0202;
inline constexpr uint32_t ICM_BM_LabTRIPLETS = 0x0203;
inline constexpr uint32_t ICM_BM_5CHANNEL = 0x0205; // ... ICM_BM_5CHANNEL + 3 is 8 channels
inline constexpr uint32_t ICM_BM_GRAY = 0x0209;
inline constexpr uint32_t ICM_BM_KYMCQUADS = 0x0305;
inline constexpr uint32_t ICM_BM_16b_XYZ = 0x0501;
inline constexpr uint32_t ICM_BM_16b_Yxy = 0x0502;
inline constexpr uint32_t ICM_BM_16b_Lab = 0x0503;
inline constexpr uint32_t ICM_BM_16b_GRAY = 0x0505;

// One colour: up to four 16-bit components (red, green, blue or cyan, magenta, yellow, black).
struct IcmColor {
    uint16_t components[4];
};
static_assert(sizeof(IcmColor) == 8);

// Opens a profile read-only from `size` bytes; the caller's bytes need not outlive the call.
IcmProfile* IcmOpenProfileMemory(const void* data, uint32_t size);
// Opens an existing profile file read-only (shared for reading).
IcmProfile* IcmOpenProfileFile(const char* path);
void IcmCloseProfile(IcmProfile* profile);
// The ICC data colour space signature of the profile's header.
bool IcmGetDataColorSpace(IcmProfile* profile, uint32_t* signature);

// Builds an sRGB profile into a new buffer; its size is the first four bytes, big-endian (the
// ICC header's profile size). Released with IcmFreeBuffer.
uint8_t* IcmCreateSrgbProfile();
void IcmFreeBuffer(uint8_t* buffer);

// A transform from `input` to `output` with a rendering intent (0 to 3) and ICM_* flags. The
// profiles may be closed afterwards.
IcmTransform* IcmCreateTransform(IcmProfile* input, IcmProfile* output, uint32_t intent,
                                 uint32_t flags);
void IcmDeleteTransform(IcmTransform* transform);

// Translates one colour of type `inType` into one of type `outType`.
bool IcmTranslateColor(IcmTransform* transform, const IcmColor* in, uint32_t inType, IcmColor* out,
                       uint32_t outType);
// Translates `rows` rows of `width` pixels. A stride of 0 means rows padded to 4 bytes.
bool IcmTranslateBitmap(IcmTransform* transform, const void* src, uint32_t inFormat, int32_t width,
                        int32_t rows, int32_t srcStride, void* dst, uint32_t outFormat,
                        int32_t dstStride);
