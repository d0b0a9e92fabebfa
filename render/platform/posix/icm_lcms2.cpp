// The platform's image colour management on lcms2.
//
// Every profile and transform lives in an lcms2 context of its own whose memory comes from the
// plug-in's allocator and whose error handler leaves a Windows-style last error code. A
// transform reopens its two profiles from their bytes inside its own context, so closing the
// caller's profiles afterwards never touches memory the transform still uses.
//
// A transform is built without pixel formats, which keeps lcms2's 16-bit pipeline and lets each
// call choose its own layouts (cmsChangeBuffersFormat); a lock serialises that choice with the
// conversion that follows.
#include "platform/icm.h"

#include "platform/platform.h"
#include "support/mem.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <lcms2.h>
#include <lcms2_plugin.h>
#include <mutex>
#include <new>

namespace {

constexpr uint32_t kErrorInvalidProfile = 2011;
constexpr uint32_t kErrorInvalidColorSpace = 2017;
constexpr uint32_t kErrorInvalidTransform = 2020;

void* LcmsMalloc(cmsContext, cmsUInt32Number size) {
    return MemAlloc(size);
}
void LcmsFree(cmsContext, void* block) {
    MemFree(block);
}
void* LcmsRealloc(cmsContext, void* block, cmsUInt32Number size) {
    return MemRealloc(block, size);
}

// lcms2's own mutexes take their memory from the allocator above without checking that they
// got it; these check. A profile whose mutex could not be allocated goes without one: each
// profile is used by one operation at a time.
void* LcmsCreateMutex(cmsContext) {
    void* memory = MemAlloc(sizeof(std::mutex));
    return memory != nullptr ? new (memory) std::mutex : nullptr;
}
void LcmsDestroyMutex(cmsContext, void* mutex) {
    if (mutex == nullptr)
        return;
    static_cast<std::mutex*>(mutex)->~mutex();
    MemFree(mutex);
}
cmsBool LcmsLockMutex(cmsContext, void* mutex) {
    if (mutex != nullptr)
        static_cast<std::mutex*>(mutex)->lock();
    return TRUE;
}
void LcmsUnlockMutex(cmsContext, void* mutex) {
    if (mutex != nullptr)
        static_cast<std::mutex*>(mutex)->unlock();
}

cmsPluginMutex g_mutexHandler = {
    {cmsPluginMagicNumber, 2080, cmsPluginMutexSig, nullptr},
    LcmsCreateMutex,
    LcmsDestroyMutex,
    LcmsLockMutex,
    LcmsUnlockMutex,
};

cmsPluginMemHandler g_memHandler = {
    {cmsPluginMagicNumber, 2060, cmsPluginMemHandlerSig, &g_mutexHandler.base},
    LcmsMalloc,
    LcmsFree,
    LcmsRealloc,
    nullptr,
    nullptr,
    nullptr,
};

uint32_t ErrnoCode() {
    switch (errno) {
    case EACCES:
    case EPERM:
        return OXA_ERROR_ACCESS_DENIED;
    case ENOMEM:
        return OXA_ERROR_NOT_ENOUGH_MEMORY;
    default:
        return OXA_ERROR_FILE_NOT_FOUND;
    }
}

void OnLcmsError(cmsContext, cmsUInt32Number code, const char*) {
    switch (code) {
    case cmsERROR_FILE:
        PlatformSetLastError(ErrnoCode());
        break;
    case cmsERROR_COLORSPACE_CHECK:
        PlatformSetLastError(kErrorInvalidColorSpace);
        break;
    case cmsERROR_NOT_SUITABLE:
    case cmsERROR_UNKNOWN_EXTENSION:
        PlatformSetLastError(kErrorInvalidTransform);
        break;
    default:
        PlatformSetLastError(kErrorInvalidProfile);
        break;
    }
}

// Starts a call whose failure must leave a code: lcms2 does not signal every failure.
void ClearError() {
    PlatformSetLastError(0);
}
void FailWith(uint32_t fallback) {
    if (PlatformGetLastError() == 0)
        PlatformSetLastError(fallback);
}

cmsContext NewContext() {
    cmsContext context = cmsCreateContext(&g_memHandler, nullptr);
    if (context == nullptr) {
        PlatformSetLastError(OXA_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    cmsSetLogErrorHandlerTHR(context, OnLcmsError);
    return context;
}

// Reads a whole file into a new block; null when it cannot be read.
uint8_t* ReadFile(const char* path, uint32_t* size) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        PlatformSetLastError(ErrnoCode());
        return nullptr;
    }
    uint8_t* bytes = nullptr;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    if (length > 0 && length <= INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0) {
        bytes = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length)));
        if (bytes != nullptr && std::fread(bytes, 1, static_cast<size_t>(length), file) !=
                                    static_cast<size_t>(length)) {
            MemFree(bytes);
            bytes = nullptr;
        }
    }
    std::fclose(file);
    if (bytes == nullptr) {
        FailWith(kErrorInvalidProfile);
        return nullptr;
    }
    *size = static_cast<uint32_t>(length);
    return bytes;
}

} // namespace

struct IcmProfile {
    cmsContext context;
    cmsHPROFILE handle;
    uint8_t* bytes; // kept so that a transform can reopen the profile in its own context
    uint32_t size;
};

struct IcmTransform {
    cmsContext context;
    cmsHTRANSFORM handle;
    uint32_t inChannels;
    uint32_t outChannels;
    std::mutex lock;
};

namespace {

// Opens a profile over `bytes`, which it takes over.
IcmProfile* OpenOwned(uint8_t* bytes, uint32_t size) {
    cmsContext context = NewContext();
    cmsHPROFILE handle =
        context != nullptr ? cmsOpenProfileFromMemTHR(context, bytes, size) : nullptr;
    auto* profile =
        handle != nullptr ? static_cast<IcmProfile*>(MemAlloc(sizeof(IcmProfile))) : nullptr;
    if (profile == nullptr) {
        FailWith(kErrorInvalidProfile);
        if (handle != nullptr)
            cmsCloseProfile(handle);
        if (context != nullptr)
            cmsDeleteContext(context);
        MemFree(bytes);
        return nullptr;
    }
    *profile = {context, handle, bytes, size};
    return profile;
}

} // namespace

IcmProfile* IcmOpenProfileMemory(const void* data, uint32_t size) {
    ClearError();
    if (data == nullptr || size == 0) {
        PlatformSetLastError(OXA_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* bytes = static_cast<uint8_t*>(MemAlloc(size));
    if (bytes == nullptr) {
        FailWith(OXA_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(bytes, data, size);
    return OpenOwned(bytes, size);
}

IcmProfile* IcmOpenProfileFile(const char* path) {
    ClearError();
    if (path == nullptr) {
        PlatformSetLastError(OXA_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uint32_t size = 0;
    uint8_t* bytes = ReadFile(path, &size);
    return bytes != nullptr ? OpenOwned(bytes, size) : nullptr;
}

void IcmCloseProfile(IcmProfile* profile) {
    if (profile == nullptr)
        return;
    cmsCloseProfile(profile->handle);
    cmsDeleteContext(profile->context);
    MemFree(profile->bytes);
    MemFree(profile);
}

bool IcmGetDataColorSpace(IcmProfile* profile, uint32_t* signature) {
    if (profile == nullptr) {
        PlatformSetLastError(OXA_ERROR_INVALID_PARAMETER);
        return false;
    }
    *signature = static_cast<uint32_t>(cmsGetColorSpace(profile->handle));
    return true;
}

uint8_t* IcmCreateSrgbProfile() {
    ClearError();
    cmsContext context = NewContext();
    if (context == nullptr)
        return nullptr;
    uint8_t* buffer = nullptr;
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(context);
    cmsUInt32Number size = 0;
    if (srgb != nullptr && cmsSaveProfileToMem(srgb, nullptr, &size) && size != 0) {
        buffer = static_cast<uint8_t*>(MemAlloc(size));
        if (buffer != nullptr && !cmsSaveProfileToMem(srgb, buffer, &size)) {
            MemFree(buffer);
            buffer = nullptr;
        }
    }
    if (srgb != nullptr)
        cmsCloseProfile(srgb);
    cmsDeleteContext(context);
    if (buffer == nullptr)
        FailWith(OXA_ERROR_NOT_ENOUGH_MEMORY);
    return buffer;
}

void IcmFreeBuffer(uint8_t* buffer) {
    MemFree(buffer);
}

namespace {

// The intent handed to lcms2. Black preservation has its nearest lcms2 form in the K-only
// preserving intents, which exist for the perceptual, relative and saturation intents and which
// lcms2 applies to CMYK-to-CMYK links only (other links keep the plain intent).
cmsUInt32Number LcmsIntent(uint32_t intent, uint32_t flags) {
    if ((flags & ICM_PRESERVEBLACK) != 0 && intent <= INTENT_SATURATION)
        return INTENT_PRESERVE_K_ONLY_PERCEPTUAL + intent;
    return intent;
}

// The transform flags handed to lcms2. Fast translation asks for speed over accuracy: lcms2's
// nearest is a low-resolution precalculated table. Forcing the precise colour pipeline has its
// nearest form in a high-resolution table; when both are asked for, speed wins.
cmsUInt32Number LcmsFlags(uint32_t flags) {
    if ((flags & ICM_FAST_TRANSLATE) != 0)
        return cmsFLAGS_LOWRESPRECALC;
    if ((flags & ICM_WCS_ALWAYS) != 0)
        return cmsFLAGS_HIGHRESPRECALC;
    return 0;
}

} // namespace

IcmTransform* IcmCreateTransform(IcmProfile* input, IcmProfile* output, uint32_t intent,
                                 uint32_t flags) {
    ClearError();
    if (input == nullptr || output == nullptr) {
        PlatformSetLastError(OXA_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    cmsContext context = NewContext();
    if (context == nullptr)
        return nullptr;
    cmsHPROFILE in = cmsOpenProfileFromMemTHR(context, input->bytes, input->size);
    cmsHPROFILE out = cmsOpenProfileFromMemTHR(context, output->bytes, output->size);
    cmsHTRANSFORM handle = nullptr;
    if (in != nullptr && out != nullptr)
        handle = cmsCreateTransformTHR(context, in, 0, out, 0, LcmsIntent(intent, flags),
                                       LcmsFlags(flags));
    void* memory = handle != nullptr ? MemAlloc(sizeof(IcmTransform)) : nullptr;
    IcmTransform* transform = nullptr;
    if (memory != nullptr)
        transform = new (memory) IcmTransform{context,
                                              handle,
                                              cmsChannelsOf(cmsGetColorSpace(in)),
                                              cmsChannelsOf(cmsGetColorSpace(out)),
                                              {}};
    if (in != nullptr)
        cmsCloseProfile(in);
    if (out != nullptr)
        cmsCloseProfile(out);
    if (transform == nullptr) {
        FailWith(kErrorInvalidTransform);
        if (handle != nullptr)
            cmsDeleteTransform(handle);
        cmsDeleteContext(context);
    }
    return transform;
}

void IcmDeleteTransform(IcmTransform* transform) {
    if (transform == nullptr)
        return;
    cmsDeleteTransform(transform->handle);
    cmsDeleteContext(transform->context);
    transform->~IcmTransform();
    MemFree(transform);
}

namespace {

cmsUInt32Number ColorFormat(uint32_t type) {
    switch (type) {
    case ICM_COLOR_RGB:
        return TYPE_RGB_16;
    case ICM_COLOR_CMYK:
        return TYPE_CMYK_16;
    default:
        return 0;
    }
}

constexpr cmsUInt32Number Bytes8(cmsUInt32Number space, cmsUInt32Number channels) {
    return COLORSPACE_SH(space) | CHANNELS_SH(channels) | BYTES_SH(1);
}

cmsUInt32Number BitmapFormat(uint32_t format) {
    switch (format) {
    case ICM_BM_RGBTRIPLETS:
        return TYPE_RGB_8;
    case ICM_BM_BGRTRIPLETS:
        return TYPE_BGR_8;
    case ICM_BM_16b_RGB:
        return TYPE_RGB_16;
    case ICM_BM_GRAY:
        return TYPE_GRAY_8;
    case ICM_BM_16b_GRAY:
        return TYPE_GRAY_16;
    case ICM_BM_LabTRIPLETS:
        return TYPE_Lab_8;
    case ICM_BM_16b_Lab:
        return TYPE_Lab_16;
    case ICM_BM_XYZTRIPLETS:
        return Bytes8(PT_XYZ, 3);
    case ICM_BM_16b_XYZ:
        return TYPE_XYZ_16;
    case ICM_BM_YxyTRIPLETS:
        return Bytes8(PT_Yxy, 3);
    case ICM_BM_16b_Yxy:
        return TYPE_Yxy_16;
    case ICM_BM_CMYKQUADS:
        return TYPE_CMYK_8;
    case ICM_BM_KYMCQUADS:
        return TYPE_KYMC_8;
    case ICM_BM_5CHANNEL:
    case ICM_BM_5CHANNEL + 1:
    case ICM_BM_5CHANNEL + 2:
    case ICM_BM_5CHANNEL + 3: {
        cmsUInt32Number extra = format - ICM_BM_5CHANNEL;
        return Bytes8(PT_MCH5 + extra, 5 + extra);
    }
    default:
        return 0;
    }
}

int64_t PixelBytes(cmsUInt32Number format) {
    return static_cast<int64_t>(T_CHANNELS(format) + T_EXTRA(format)) * T_BYTES(format);
}

// Checks that the layouts fit the transform's channels, then converts under the lock.
template <typename Convert>
bool Run(IcmTransform* transform, cmsUInt32Number inFormat, cmsUInt32Number outFormat,
         Convert convert) {
    ClearError();
    if (transform == nullptr || inFormat == 0 || outFormat == 0 ||
        T_CHANNELS(inFormat) != transform->inChannels ||
        T_CHANNELS(outFormat) != transform->outChannels) {
        PlatformSetLastError(OXA_ERROR_INVALID_PARAMETER);
        return false;
    }
    std::lock_guard<std::mutex> hold(transform->lock);
    if (!cmsChangeBuffersFormat(transform->handle, inFormat, outFormat)) {
        FailWith(kErrorInvalidTransform);
        return false;
    }
    convert(transform->handle);
    return true;
}

} // namespace

bool IcmTranslateColor(IcmTransform* transform, const IcmColor* in, uint32_t inType, IcmColor* out,
                       uint32_t outType) {
    if (in == nullptr || out == nullptr) {
        PlatformSetLastError(OXA_ERROR_INVALID_PARAMETER);
        return false;
    }
    return Run(transform, ColorFormat(inType), ColorFormat(outType), [&](cmsHTRANSFORM handle) {
        cmsDoTransform(handle, in->components, out->components, 1);
    });
}

bool IcmTranslateBitmap(IcmTransform* transform, const void* src, uint32_t inFormat, int32_t width,
                        int32_t rows, int32_t srcStride, void* dst, uint32_t outFormat,
                        int32_t dstStride) {
    if (src == nullptr || dst == nullptr) {
        PlatformSetLastError(OXA_ERROR_INVALID_PARAMETER);
        return false;
    }
    cmsUInt32Number lcmsIn = BitmapFormat(inFormat);
    cmsUInt32Number lcmsOut = BitmapFormat(outFormat);
    auto rowStep = [width](int32_t stride, cmsUInt32Number format) {
        return stride != 0 ? int64_t{stride} : (width * PixelBytes(format) + 3) / 4 * 4;
    };
    return Run(transform, lcmsIn, lcmsOut, [&](cmsHTRANSFORM handle) {
        int64_t inStep = rowStep(srcStride, lcmsIn);
        int64_t outStep = rowStep(dstStride, lcmsOut);
        for (int32_t row = 0; width > 0 && row < rows; ++row)
            cmsDoTransform(handle, static_cast<const uint8_t*>(src) + row * inStep,
                           static_cast<uint8_t*>(dst) + row * outStep,
                           static_cast<cmsUInt32Number>(width));
    });
}
