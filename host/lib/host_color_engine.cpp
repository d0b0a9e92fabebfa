/*
 * Provides the host's colour-engine services on top of lcms2, and HostColorEngineFillServices puts
 * each function into the services table. A profile location either hands over an engine object,
 * which is used in place, or supplies bytes that are opened for the call. A world wraps an lcms2
 * transform together with the channel counts of its input and output. Worlds come from linking
 * sRGB or a given profile to an output profile, or from a device-link profile. Each conversion
 * sets the transform's buffer layouts and then converts while holding the world's mutex, so one
 * world can serve several threads.
 */
#include "host_color_engine.h"

#include "color/color_space.h"
#include "host_location.h"

#include <lcms2.h>
#include <mutex>
#include <new>
#include <vector>

namespace {

// When the caller's flags carry this bit, Link builds the transform with lcms2's low-resolution
// precalculation.
constexpr uint32_t kFlagFast = 0x4000;
constexpr uint32_t kFlagPreserveBlack = 0x2;
constexpr uint8_t kPlaneWide = 0x40;
// Without this bit, a 3-channel band plane is read and written blue first.
constexpr uint8_t kPlaneRedFirst = 0x80;
// The largest extra-byte count that lcms2's EXTRA_SH field holds.
constexpr uint32_t kMaxExtra = 7;

struct Engine {
    // Kept only as HostCeInit's answer. The other services ignore their engine argument.
    OxaCmm* cmm;
};

struct World {
    cmsHTRANSFORM transform;
    uint32_t inChannels;
    uint32_t outChannels;
    // The lock pairs cmsChangeBuffersFormat with the cmsDoTransform that follows it. Without it,
    // another thread could switch the layouts between the two calls.
    std::mutex lock; // a conversion chooses the layouts, then converts
};

// A profile opened for one call; an engine object stays with its owner.
struct Profile {
    cmsHPROFILE handle = nullptr;
    bool owned = false;

    Profile() = default;
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
    // Only a profile opened from bytes is closed here. An engine object belongs to whoever handed
    // it over.
    ~Profile() {
        if (owned)
            cmsCloseProfile(handle);
    }
};

int32_t Open(const QuelDataLoc* loc, Profile* profile) {
    if (loc != nullptr && loc->uKind == QUEL_DATALOC_OBJECT) {
        profile->handle = const_cast<void*>(loc->pData);
        return profile->handle != nullptr ? 0 : OXA_E_INPUT;
    }
    HostBytes bytes;
    int32_t result = HostLocationRead(loc, &bytes);
    if (result != 0)
        return result;
    // owned is set only on a successful open, so a failed open leaves nothing to close and answers
    // OXA_E_ICM_PROFILE.
    profile->handle = cmsOpenProfileFromMem(bytes.data, static_cast<cmsUInt32Number>(bytes.size));
    profile->owned = profile->handle != nullptr;
    return profile->owned ? 0 : OXA_E_ICM_PROFILE;
}

// A copy of a profile the caller owns afterwards.
cmsHPROFILE Duplicate(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    // The first call asks only for the size. A size of 0 is treated as failure.
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return nullptr;
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return nullptr;
    return cmsOpenProfileFromMem(bytes.data(), size);
}

cmsUInt32Number Intent(uint32_t intent, uint32_t flags) {
    if (intent > INTENT_ABSOLUTE_COLORIMETRIC)
        intent = INTENT_PERCEPTUAL;
    // With black preservation requested, intents 0 to 2 map onto lcms2's K-only intents. For
    // example, relative colorimetric (1) becomes INTENT_PRESERVE_K_ONLY_PERCEPTUAL + 1, which is
    // lcms2's K-only relative colorimetric. An intent above absolute colorimetric falls back to
    // perceptual first.
    if ((flags & kFlagPreserveBlack) != 0 && intent <= INTENT_SATURATION)
        return INTENT_PRESERVE_K_ONLY_PERCEPTUAL + intent;
    return intent;
}

// A world over a transform built without pixel formats: lcms2 keeps its 16-bit pipeline and
// lets every conversion choose its layouts.
int32_t MakeWorld(cmsHTRANSFORM transform, uint32_t inChannels, uint32_t outChannels,
                  void** world) {
    if (transform == nullptr)
        return OXA_E_ICM_WORLD;
    auto* made = new (std::nothrow) World{transform, inChannels, outChannels, {}};
    // On allocation failure the transform is deleted so it does not leak. On success the world
    // owns it until HostCeWorldDestroy.
    if (made == nullptr) {
        cmsDeleteTransform(transform);
        return OXA_E_NO_MEMORY;
    }
    *world = made;
    return 0;
}

int32_t Link(cmsHPROFILE in, cmsHPROFILE out, uint32_t intent, uint32_t flags, void** world) {
    cmsHTRANSFORM transform =
        cmsCreateTransform(in, 0, out, 0, Intent(intent, flags),
                           (flags & kFlagFast) != 0 ? cmsFLAGS_LOWRESPRECALC : 0);
    return MakeWorld(transform, cmsChannelsOf(cmsGetColorSpace(in)),
                     cmsChannelsOf(cmsGetColorSpace(out)), world);
}

cmsUInt32Number Layout(uint32_t channels, uint32_t bytes, uint32_t extra, bool blueFirst) {
    cmsUInt32Number format = CHANNELS_SH(channels) | BYTES_SH(bytes) | EXTRA_SH(extra);
    if (blueFirst)
        format |= DOSWAP_SH(1) | (extra != 0 ? SWAPFIRST_SH(1) : 0);
    return format;
}

// The layout of a band plane holding pixels of `channels` components.
bool PlaneLayout(const OxaBandPlane& plane, uint32_t channels, cmsUInt32Number* format) {
    uint32_t bytes = (plane.ucFlags & kPlaneWide) != 0 ? 2 : 1;
    // Example: a 32-bit plane that is not wide gives 1-byte samples, 4 bytes per pixel, and 1
    // extra byte for 3 channels. A wide 48-bit plane gives 2-byte samples and no extra. Sizes that
    // do not divide evenly, or that leave more than kMaxExtra extra samples, are refused.
    uint32_t pixelBytes = plane.ucBitsPerPixel / 8u;
    if (pixelBytes % bytes != 0 || pixelBytes / bytes < channels ||
        pixelBytes / bytes - channels > kMaxExtra)
        return false;
    bool blueFirst = channels == 3 && (plane.ucFlags & kPlaneRedFirst) == 0;
    *format = Layout(channels, bytes, pixelBytes / bytes - channels, blueFirst);
    return true;
}

// The layout of a CmmColor record; false when it does not fit the record.
bool ColorLayout(const CmmColor& color, uint32_t channels, cmsUInt32Number* format) {
    uint32_t bytes = (color.usFlags & CMM_COLOR_16BIT) != 0 ? 2 : 1;
    // The channels must fit the record's components array at the chosen sample width.
    if (channels * bytes > sizeof color.components)
        return false;
    bool reversed = channels == 3 && (color.usFlags & CMM_COLOR_REVERSED) != 0;
    *format = Layout(channels, bytes, 0, reversed);
    return true;
}

template <typename Convert>
int32_t Run(World* world, cmsUInt32Number inFormat, cmsUInt32Number outFormat, Convert convert) {
    std::lock_guard<std::mutex> hold(world->lock);
    if (!cmsChangeBuffersFormat(world->transform, inFormat, outFormat))
        return OXA_E_ICM_TRANSLATE;
    convert(world->transform);
    return 0;
}

} // namespace

void* HostCeInit(OxaCmm* cmm) {
    return new (std::nothrow) Engine{cmm};
}

void HostCeDeinit(void* engine) {
    delete static_cast<Engine*>(engine);
}

void HostCeProfileDestroy(void* profile) {
    if (profile != nullptr)
        cmsCloseProfile(profile);
}

int32_t HostCeProfileLoad(void*, const QuelDataLoc* loc, void** profile) {
    if (profile == nullptr)
        return OXA_E_INPUT;
    Profile opened;
    int32_t result = Open(loc, &opened);
    if (result != 0)
        return result;
    // An engine object is copied so the caller always owns what it gets and can free it with
    // HostCeProfileDestroy.
    if (!opened.owned) {
        *profile = Duplicate(opened.handle);
        return *profile != nullptr ? 0 : OXA_E_ICM_PROFILE;
    }
    // Clearing owned hands the opened profile to the caller instead of closing it here.
    opened.owned = false;
    *profile = opened.handle;
    return 0;
}

int32_t HostCeProfileQuery(void*, const QuelDataLoc* loc, ProfileInfo* info) {
    if (info == nullptr)
        return OXA_E_INPUT;
    Profile opened;
    int32_t result = Open(loc, &opened);
    if (result != 0)
        return result;
    return ProfileInfoFromColorSpace(static_cast<uint32_t>(cmsGetColorSpace(opened.handle)), info)
               ? 0
               : OXA_E_ICM_PROFILE;
}

int32_t HostCeApplyColor(void* world, const void* src, void* dst) {
    auto* w = static_cast<World*>(world);
    if (w == nullptr || src == nullptr || dst == nullptr)
        return OXA_E_INPUT;
    // A single pixel with 1-byte samples in plain channel order.
    return Run(w, Layout(w->inChannels, 1, 0, false), Layout(w->outChannels, 1, 0, false),
               [&](cmsHTRANSFORM transform) { cmsDoTransform(transform, src, dst, 1); });
}

int32_t HostCeApplyColorEx(void* world, const CmmColor* src, CmmColor* dst, uint32_t) {
    auto* w = static_cast<World*>(world);
    if (w == nullptr || src == nullptr || dst == nullptr || src->ucCount != w->inChannels)
        return OXA_E_INPUT;
    cmsUInt32Number inFormat = 0;
    cmsUInt32Number outFormat = 0;
    if (!ColorLayout(*src, w->inChannels, &inFormat) ||
        !ColorLayout(*dst, w->outChannels, &outFormat))
        return OXA_E_INPUT;
    int32_t result = Run(w, inFormat, outFormat, [&](cmsHTRANSFORM transform) {
        cmsDoTransform(transform, src->components, dst->components, 1);
    });
    // The output count is written only after a successful conversion.
    if (result == 0)
        dst->ucCount = static_cast<uint8_t>(w->outChannels);
    return result;
}

int32_t HostCeApplyImage(void* world, const OxaBandDesc* src, OxaBandDesc* dst) {
    return HostCeApplyImageEx(world, src, dst, 0);
}

int32_t HostCeApplyImageEx(void* world, const OxaBandDesc* src, OxaBandDesc* dst, uint32_t) {
    auto* w = static_cast<World*>(world);
    if (w == nullptr || src == nullptr || dst == nullptr)
        return OXA_E_INPUT;
    // Only the first plane of each band is converted.
    const OxaBandPlane& in = src->planes[0];
    const OxaBandPlane& out = dst->planes[0];
    cmsUInt32Number inFormat = 0;
    cmsUInt32Number outFormat = 0;
    if (in.pData == nullptr || out.pData == nullptr || !PlaneLayout(in, w->inChannels, &inFormat) ||
        !PlaneLayout(out, w->outChannels, &outFormat))
        return OXA_E_INPUT;
    return Run(w, inFormat, outFormat, [&](cmsHTRANSFORM transform) {
        // A width of 0 or less converts no rows. Rows step by each plane's own stride, in
        // ptrdiff_t so the offset does not overflow int32_t.
        for (int32_t row = 0; in.iWidth > 0 && row < in.iRows; ++row)
            cmsDoTransform(transform, in.pData + ptrdiff_t{row} * in.iStride,
                           out.pData + ptrdiff_t{row} * out.iStride,
                           static_cast<cmsUInt32Number>(in.iWidth));
    });
}

int32_t HostCeWorldCreate(void*, const QuelDataLoc* out, uint32_t intent, uint32_t flags, void*,
                          void** world) {
    if (world == nullptr)
        return OXA_E_INPUT;
    // The input side is always a fresh sRGB profile, closed when this call returns.
    Profile srgb;
    srgb.handle = cmsCreate_sRGBProfile();
    srgb.owned = srgb.handle != nullptr;
    if (!srgb.owned)
        return OXA_E_ICM_WORLD;
    Profile output;
    int32_t result = Open(out, &output);
    return result != 0 ? result : Link(srgb.handle, output.handle, intent, flags, world);
}

int32_t HostCeWorldCreateEx(void*, const QuelDataLoc* in, const QuelDataLoc* out, uint32_t intent,
                            uint32_t flags, void** world) {
    if (world == nullptr)
        return OXA_E_INPUT;
    Profile input;
    Profile output;
    int32_t result = Open(in, &input);
    // The output is opened only if the input opened. Both Profiles close whatever they own on
    // return.
    if (result == 0)
        result = Open(out, &output);
    return result != 0 ? result : Link(input.handle, output.handle, intent, flags, world);
}

void HostCeWorldDestroy(void* world) {
    auto* w = static_cast<World*>(world);
    if (w == nullptr)
        return;
    cmsDeleteTransform(w->transform);
    delete w;
}

int32_t HostCeWorldLoad(void*, const QuelDataLoc* loc, void** world) {
    if (world == nullptr)
        return OXA_E_INPUT;
    Profile link;
    int32_t result = Open(loc, &link);
    if (result != 0)
        return result;
    // Only a device-link profile is accepted here.
    if (cmsGetDeviceClass(link.handle) != cmsSigLinkClass)
        return OXA_E_ICM_PROFILE;
    // A device link carries both ends, so the transform takes no output profile.
    cmsHTRANSFORM transform = cmsCreateTransform(link.handle, 0, nullptr, 0, INTENT_PERCEPTUAL, 0);
    // For a device link, the PCS field holds the colour space of the output side, which gives the
    // output channel count.
    return MakeWorld(transform, cmsChannelsOf(cmsGetColorSpace(link.handle)),
                     cmsChannelsOf(cmsGetPCS(link.handle)), world);
}

void HostColorEngineFillServices(OxaHostServices* services) {
    services->ceInit = HostCeInit;
    services->ceDeinit = HostCeDeinit;
    services->ceProfileDestroy = HostCeProfileDestroy;
    services->ceProfileLoad = HostCeProfileLoad;
    services->ceProfileQuery = HostCeProfileQuery;
    services->ceApplyColor = HostCeApplyColor;
    services->ceApplyColorEx = HostCeApplyColorEx;
    services->ceApplyImage = HostCeApplyImage;
    services->ceApplyImageEx = HostCeApplyImageEx;
    services->ceWorldCreate = HostCeWorldCreate;
    services->ceWorldCreateEx = HostCeWorldCreateEx;
    services->ceWorldDestroy = HostCeWorldDestroy;
    services->ceWorldLoad = HostCeWorldLoad;
}
