/*
 * Implements the ICM backend of the colour-management record. OxaCmmIcmInit fills the twelve slots
 * and returns the record itself as the backend handle, so the backend keeps no state of its own.
 * CmmIcmProfileLoad opens profiles from memory, file and resource locations. World creation opens
 * an input and an output profile, reads each header's data colour space, and wraps the platform
 * transform in an IcmWorld that remembers both spaces and their channel counts. The apply
 * operations use those stored spaces and counts to choose colour types and bitmap layouts,
 * converting between CmmColor or band data and the platform's 16-bit colour.
 */
#include "color/cmm_icm.h"

#include "color/color_space.h"
#include "color/resource_load.h"
#include "core/status.h"
#include "platform/icm.h"
#include "support/log.h"
#include "support/mem.h"

#include <cstring>

namespace {

// Bits of the flags argument of world creation.
constexpr uint32_t kFlagFastTranslate = 0x4000;
// Each bit is mapped to a platform flag by CmmIcmCreateFlags or CmmIcmCreateExFlags.
constexpr uint32_t kFlagPreserveBlack = 0x2;
// Reversed sense: a set bit turns WCS off, and a clear bit adds ICM_WCS_ALWAYS.
constexpr uint32_t kFlagNoWcs = 0x40;

// Intents above this are replaced by intent 0 when the transform is made.
constexpr uint32_t kMaxIntent = 3;

// This backend's ColorWorld.
struct IcmWorld {
    uint32_t inSpace; // ICC data colour space signatures
    // Channel counts choose colour types in the apply operations: 3 means RGB, and ApplyColorEx
    // refuses a source whose count differs from inChannels.
    uint32_t inChannels;
    uint32_t outSpace;
    uint32_t outChannels;
    // Owned by the world; OxaCmmIcmWorldDestroy deletes it together with the world.
    IcmTransform* transform;
};

IcmWorld* AsIcm(ColorWorld* world) {
    return reinterpret_cast<IcmWorld*>(world);
}

// A trace line without text.
void Trace(int32_t level, const char* tag) {
    // Logs empty text, so the tag and level alone mark the entry or the leave.
    LogMessage(level, tag, "%s", "");
}

int32_t InvalidArguments(const char* tag, const void* world, const void* src, const void* dst) {
    LogMessage(LOG_ERROR, tag, "Invalid argument(s) provided; hWorld: %p, src: %p, dst: %p", world,
               src, dst);
    return OXA_E_INPUT;
}

// An operation without the out argument it fills.
int32_t MissingOutput(const char* tag) {
    LogMessage(LOG_ERROR, tag, "Invalid argument(s) provided; out: %p", nullptr);
    return OXA_E_INPUT;
}

int32_t LoadResourceProfile(const QuelDataLoc* loc, void** profile) {
    static const char kTag[] = "CmmIcmProfileLoad";
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
    uint32_t error = ResourceLoad(loc->pFolder, loc->pData, loc->pSection, loc->uId, &bytes, &size);
    if (error != 0) {
        // Ids below OXA_RESOURCE_MAX_ID are logged as numbers, others through the location's name.
        if (loc->uId < OXA_RESOURCE_MAX_ID)
            LogMessage(LOG_ERROR, kTag,
                       "Could not find or load the specified resource; pSect: %s; lID: %d; err: %d",
                       LogText(loc->pSection), static_cast<int>(loc->uId), static_cast<int>(error));
        else
            LogMessage(LOG_ERROR, kTag,
                       "Could not find or load the specified resource; pSect: %s; pID: %s; err: %d",
                       LogText(loc->pSection), loc->pName, static_cast<int>(error));
        return OXA_E_FAIL;
    }
    *profile = IcmOpenProfileMemory(bytes, static_cast<uint32_t>(size));
    if (*profile == nullptr) {
        LogMessage(LOG_ERROR, kTag,
                   "Could not load the world from resources; pSect: %s, lID: %d, err: %d",
                   LogText(loc->pSection), static_cast<int>(loc->u64Identifier), LogLastError());
        return OXA_E_ICM_PROFILE;
    }
    return 0;
}

// A profile opened for the length of one operation, with its header's data colour space.
struct OpenedProfile {
    // The handle stays null until an opener succeeds; the destructor closes whatever it holds when
    // the scope ends, on success and on every early failure.
    void* handle = nullptr;
    uint32_t space = 0;

    OpenedProfile() = default;
    // Copying is deleted so that a handle is never closed twice.
    OpenedProfile(const OpenedProfile&) = delete;
    OpenedProfile& operator=(const OpenedProfile&) = delete;
    ~OpenedProfile() { IcmCloseProfile(static_cast<IcmProfile*>(handle)); }
};

// The two messages a world creation logs for one of its described profiles.
struct DescribedMessages {
    const char* loadFailed;   // "...; err: %d" with the opener's status
    const char* headerFailed; // "...; err: %d" with the last error
};

int32_t OpenDescribed(const char* tag, const QuelDataLoc* loc, const DescribedMessages& messages,
                      OpenedProfile* profile) {
    // The load status is passed back unchanged; only a failed header read becomes OXA_E_ICM_WORLD.
    int32_t status = CmmIcmProfileLoad(loc, &profile->handle);
    if (status != 0) {
        LogMessage(LOG_ERROR, tag, messages.loadFailed, status);
        return status;
    }
    if (!IcmGetDataColorSpace(static_cast<IcmProfile*>(profile->handle), &profile->space)) {
        LogMessage(LOG_ERROR, tag, messages.headerFailed, LogLastError());
        return OXA_E_ICM_WORLD;
    }
    return 0;
}

// Builds the world over two opened profiles.
int32_t MakeWorld(const char* tag, const OpenedProfile& in, const OpenedProfile& out,
                  uint32_t intent, uint32_t flags, ColorWorld** made) {
    // Zeroed memory keeps the fields defined until the full assignment below.
    auto* world = static_cast<IcmWorld*>(MemAllocZero(sizeof(IcmWorld)));
    if (world == nullptr) {
        LogMessage(LOG_ERROR, tag, "Could not allocate memory for world object; err: %d",
                   LogLastError());
        return OXA_E_NO_MEMORY;
    }
    world->transform = IcmCreateTransform(static_cast<IcmProfile*>(in.handle),
                                          static_cast<IcmProfile*>(out.handle),
                                          intent <= kMaxIntent ? intent : 0, flags);
    if (world->transform == nullptr) {
        LogMessage(LOG_ERROR, tag, "Could not create transform from profiles; err: %d",
                   LogLastError());
        // The half-built world is freed here because the caller receives nothing on failure; the
        // profiles stay with their OpenedProfile owners.
        MemFree(world);
        return OXA_E_ICM_WORLD;
    }
    *world = {in.space, ColorSpaceChannels(in.space), out.space, ColorSpaceChannels(out.space),
              world->transform};
    *made = reinterpret_cast<ColorWorld*>(world);
    return 0;
}

uint32_t BigEndian32(const uint8_t* bytes) {
    // An ICC header begins with the profile size in big-endian order; WorldCreate reads the length
    // of the generated sRGB profile this way.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           bytes[3];
}

// One component of a CmmColor as a 16-bit value: words as they are, bytes times 257.
uint16_t Component(const CmmColor& color, unsigned index) {
    // Multiplying by 257 spreads 0..255 over 0..65535: 255 gives 65535 and 0x80 gives 0x8080.
    if ((color.usFlags & CMM_COLOR_16BIT) == 0)
        return static_cast<uint16_t>(color.components[index] * 257);
    uint16_t word;
    // In a 16-bit colour, component n sits in bytes 2n and 2n+1 in native order; memcpy reads it
    // without assuming alignment.
    std::memcpy(&word, color.components + 2 * index, sizeof word);
    return word;
}

// The platform colour of a CmmColor source; answers its colour type.
uint32_t ColorFromCmm(const CmmColor& src, IcmColor* color) {
    if (src.ucCount == 3) {
        // Reversed three-component colours are stored blue first; reading index 2 - i puts red
        // into component 0.
        bool reversed = (src.usFlags & CMM_COLOR_REVERSED) != 0;
        for (unsigned i = 0; i < 3; ++i)
            color->components[i] = Component(src, reversed ? 2 - i : i);
        return ICM_COLOR_RGB;
    }
    if (src.ucCount == 4) {
        for (unsigned i = 0; i < 4; ++i)
            color->components[i] = Component(src, i);
        return ICM_COLOR_CMYK;
    }
    // Any count other than 3 or 4 gives ICM_COLOR_NONE and leaves the components zero.
    return ICM_COLOR_NONE;
}

uint32_t ColorTypeOfCount(uint8_t count) {
    return count == 3 ? ICM_COLOR_RGB : count == 4 ? ICM_COLOR_CMYK : ICM_COLOR_NONE;
}

uint8_t High(uint16_t value) {
    // Keeps the top byte, so 0x80FF becomes 0x80: results are truncated, not rounded.
    return static_cast<uint8_t>(value >> 8);
}

// The bitmap layout of a world's colour space under a band plane's flags.
uint32_t BitmapFormat(uint32_t space, uint8_t planeFlags) {
    bool wide = (planeFlags & OXA_PLANE_16BIT) != 0;
    bool redFirst = (planeFlags & OXA_PLANE_RGB_ORDER) != 0;
    switch (space) {
    case ICC_SIG_RGB:
        // Sixteen-bit planes have one layout per space; eight-bit RGB takes its triplet order from
        // the red-first flag and is blue first when the flag is clear.
        return wide ? ICM_BM_16b_RGB : redFirst ? ICM_BM_RGBTRIPLETS : ICM_BM_BGRTRIPLETS;
    case ICC_SIG_GRAY:
        return wide ? ICM_BM_16b_GRAY : ICM_BM_GRAY;
    case ICC_SIG_LAB:
        return wide ? ICM_BM_16b_Lab : ICM_BM_LabTRIPLETS;
    case ICC_SIG_XYZ:
        return wide ? ICM_BM_16b_XYZ : ICM_BM_XYZTRIPLETS;
    case ICC_SIG_YXY:
        return wide ? ICM_BM_16b_Yxy : ICM_BM_YxyTRIPLETS;
    case ICC_SIG_CMYK:
    case ICC_SIG_CMY:
    case ICC_SIG_3CLR:
    case ICC_SIG_HLS:
    case ICC_SIG_HSV:
    case ICC_SIG_LUV:
    case ICC_SIG_YCBR:
        // These spaces share the four-channel layouts; the red-first flag chooses CMYK order,
        // otherwise KYMC order.
        return redFirst ? ICM_BM_CMYKQUADS : ICM_BM_KYMCQUADS;
    case ICC_SIG_4CLR:
        return ICM_BM_KYMCQUADS;
    default: {
        uint32_t colorants = IccColorantCount(space);
        // Seven colorants give ICM_BM_5CHANNEL + 2; fewer than five give 0.
        return colorants >= 5 ? ICM_BM_5CHANNEL + (colorants - 5) : 0;
    }
    }
}

// A copy of a band's header and plane 0 (all the conversion reads) with the red-first flag set.
void RedFirstCopy(const OxaBandDesc* band, OxaBandDesc* copy) {
    std::memset(copy, 0, sizeof *copy);
    // Copies the header and plane 0 only; the memset before it leaves the other planes zero.
    std::memcpy(copy, band, offsetof(OxaBandDesc, planes) + sizeof(OxaBandPlane));
    copy->planes[0].ucFlags |= OXA_PLANE_RGB_ORDER;
}

} // namespace

uint32_t CmmIcmCreateFlags(uint32_t flags) {
    // Flags 0x4002 give ICM_FAST_TRANSLATE, ICM_PRESERVEBLACK and ICM_WCS_ALWAYS; flags 0x40 give
    // no platform flag.
    return CmmIcmCreateExFlags(flags) |
           ((flags & kFlagPreserveBlack) != 0 ? ICM_PRESERVEBLACK : 0) |
           ((flags & kFlagNoWcs) == 0 ? ICM_WCS_ALWAYS : 0);
}

uint32_t CmmIcmCreateExFlags(uint32_t flags) {
    // WorldCreateEx uses only this bit, so black preservation and WCS apply only to WorldCreate.
    return (flags & kFlagFastTranslate) != 0 ? ICM_FAST_TRANSLATE : 0;
}

int32_t CmmIcmProfileLoad(const QuelDataLoc* loc, void** profile) {
    static const char kTag[] = "CmmIcmProfileLoad";
    if (loc == nullptr) {
        LogMessage(LOG_ERROR, kTag, "No location given");
        return OXA_E_INPUT;
    }
    switch (loc->uKind) {
    case QUEL_DATALOC_MEMORY:
        *profile = IcmOpenProfileMemory(loc->pData, loc->cbSize);
        if (*profile == nullptr) {
            LogMessage(LOG_ERROR, kTag,
                       "Could not load the profile from the given data; pData: %p, uSize: %u, "
                       "err: %d",
                       loc->pData, loc->cbSize, LogLastError());
            return OXA_E_ICM_PROFILE;
        }
        return 0;
    case QUEL_DATALOC_FILE:
        *profile = IcmOpenProfileFile(static_cast<const char*>(loc->pData));
        if (*profile == nullptr) {
            LogMessage(LOG_ERROR, kTag, "Could not load the profile from file; pPath: %s, err: %d",
                       LogText(static_cast<const char*>(loc->pData)), LogLastError());
            return OXA_E_ICM_PROFILE;
        }
        return 0;
    case QUEL_DATALOC_RESOURCE_ID:
    case QUEL_DATALOC_RESOURCE_NAME:
        return LoadResourceProfile(loc, profile);
    // Object locations hold an engine object rather than profile data, which this backend does not
    // open.
    case QUEL_DATALOC_OBJECT:
        LogMessage(LOG_ERROR, kTag, "The QUEL_DATALOC_OBJECT location type is not supported");
        return OXA_E_NOT_SUPPORTED;
    default:
        LogMessage(LOG_ERROR, kTag, "Invalid location type: %u", loc->uKind);
        return OXA_E_NOT_SUPPORTED;
    }
}

void* OxaCmmIcmInit(OxaCmm* cmm) {
    static const char kTag[] = "OxaCmmIcmInit";
    Trace(LOG_TRACE_ENTER, kTag);
    cmm->Deinit = OxaCmmIcmDeinit;
    cmm->ProfileDestroy = OxaCmmIcmProfileDestroy;
    cmm->ProfileLoad = OxaCmmIcmProfileLoad;
    cmm->ProfileQuery = OxaCmmIcmProfileQuery;
    cmm->WorldApplyColor = OxaCmmIcmWorldApplyColor;
    cmm->WorldApplyColorEx = OxaCmmIcmWorldApplyColorEx;
    cmm->WorldApplyImage = OxaCmmIcmWorldApplyImage;
    cmm->WorldApplyImageEx = OxaCmmIcmWorldApplyImageEx;
    cmm->WorldCreate = OxaCmmIcmWorldCreate;
    cmm->WorldCreateEx = OxaCmmIcmWorldCreateEx;
    cmm->WorldDestroy = OxaCmmIcmWorldDestroy;
    cmm->WorldLoad = OxaCmmIcmWorldLoad;
    LogMessage(LOG_TRACE_LEAVE, kTag, "hCmm: %p", static_cast<void*>(cmm));
    // The record doubles as the handle: the slots receive it as hCmm, and the record's hBackend
    // holds it as the active backend.
    return cmm;
}

// Init allocated nothing, so there is nothing to release beyond the trace.
void OxaCmmIcmDeinit(void* hCmm) {
    static const char kTag[] = "OxaCmmIcmDeinit";
    LogMessage(LOG_TRACE_ENTER, kTag, "hCmm: %p", hCmm);
    Trace(LOG_TRACE_LEAVE, kTag);
}

void OxaCmmIcmProfileDestroy(void*, void* profile) {
    static const char kTag[] = "OxaCmmIcmProfileDestroy";
    LogMessage(LOG_TRACE_ENTER, kTag, "hndl: %p", profile);
    IcmCloseProfile(static_cast<IcmProfile*>(profile));
    Trace(LOG_TRACE_LEAVE, kTag);
}

int32_t OxaCmmIcmProfileLoad(void* hCmm, const QuelDataLoc* loc, void** profile) {
    static const char kTag[] = "OxaCmmIcmProfileLoad";
    if (profile == nullptr)
        return MissingOutput(kTag);
    LogMessage(LOG_TRACE_ENTER, kTag, "hCmm: %p, desc: %p, haddr: %p", hCmm, loc,
               static_cast<void*>(profile));
    // A local receives the result, so on location or resource errors the caller's pointer stays
    // untouched.
    void* opened = nullptr;
    int32_t status = CmmIcmProfileLoad(loc, &opened);
    if (status != 0)
        LogMessage(LOG_ERROR, kTag, "Failed to load profile as described");
    if (status == 0 || status == OXA_E_ICM_PROFILE) // the opener ran: its result, null included
        *profile = opened;
    LogMessage(LOG_TRACE_LEAVE, kTag, "hndl: %p, err: %d", opened, status);
    return status;
}

int32_t OxaCmmIcmProfileQuery(void* hCmm, const QuelDataLoc* loc, ProfileInfo* info) {
    static const char kTag[] = "OxaCmmIcmProfileQuery";
    if (info == nullptr)
        return MissingOutput(kTag);
    LogMessage(LOG_TRACE_ENTER, kTag, "hCmm: %p, desc: %p, info: %p", hCmm, loc,
               static_cast<void*>(info));
    void* opened = nullptr;
    int32_t status = CmmIcmProfileLoad(loc, &opened);
    if (status != 0) {
        LogMessage(LOG_ERROR, kTag, "Could not load profile; err: %d", status);
    } else {
        uint32_t space = 0;
        if (!IcmGetDataColorSpace(static_cast<IcmProfile*>(opened), &space)) {
            LogMessage(LOG_ERROR, kTag, "Could not get color profile header; err: %d",
                       LogLastError());
            status = OXA_E_ICM_PROFILE;
        } else if (!ProfileInfoFromColorSpace(space, info)) {
            LogMessage(LOG_ERROR, kTag, "Unrecognized color space; id: %u", space);
            status = OXA_E_ICM_PROFILE;
        }
        // Closed on every path after a successful open, including an unrecognised colour space.
        OxaCmmIcmProfileDestroy(hCmm, opened);
    }
    LogMessage(LOG_TRACE_LEAVE, kTag, "err: %d", status);
    return status;
}

int32_t OxaCmmIcmWorldApplyColor(void*, ColorWorld* world, const void* src, void* dst) {
    static const char kTag[] = "OxaCmmIcmWorldApplyColor";
    if (world == nullptr || src == nullptr || dst == nullptr)
        return InvalidArguments(kTag, world, src, dst);
    LogMessage(LOG_TRACE_ENTER, kTag, "hWld: %p, src: %p, dst: %p", static_cast<void*>(world), src,
               dst);
    const IcmWorld* icm = AsIcm(world);
    IcmColor in{};
    IcmColor out{};
    // The source is read as a whole IcmColor, so src must point to at least that many bytes.
    std::memcpy(&in, src, sizeof in);
    // Only three-channel worlds name a colour type; other channel counts pass ICM_COLOR_NONE.
    uint32_t inType = icm->inChannels == 3 ? ICM_COLOR_RGB : ICM_COLOR_NONE;
    uint32_t outType = icm->outChannels == 3 ? ICM_COLOR_RGB : ICM_COLOR_NONE;
    int32_t status = 0;
    if (!IcmTranslateColor(icm->transform, &in, inType, &out, outType)) {
        LogMessage(LOG_ERROR, kTag, "Conversion of color failed; err: %d", LogLastError());
        status = OXA_E_ICM_TRANSLATE;
    } else if (outType == ICM_COLOR_RGB) {
        auto* bytes = static_cast<uint8_t*>(dst);
        // The destination receives the top bytes blue first: components 0xFF00, 0x8000 and 0x0000
        // give bytes 0x00, 0x80 and 0xFF. When the output is not three-channel, dst is left
        // unchanged.
        bytes[0] = High(out.components[2]);
        bytes[1] = High(out.components[1]);
        bytes[2] = High(out.components[0]);
    }
    LogMessage(LOG_TRACE_LEAVE, kTag, "err: %d", status);
    return status;
}

int32_t OxaCmmIcmWorldApplyColorEx(void*, ColorWorld* world, const CmmColor* src, CmmColor* dst,
                                   uint64_t flags) {
    static const char kTag[] = "OxaCmmIcmWorldApplyColorEx";
    if (world == nullptr || src == nullptr || dst == nullptr)
        return InvalidArguments(kTag, world, src, dst);
    const IcmWorld* icm = AsIcm(world);
    if (src->ucCount != icm->inChannels) {
        LogMessage(LOG_ERROR, kTag, "Source has invalid component count; scs: %d, cnt: %d",
                   static_cast<int>(icm->inSpace), src->ucCount);
        return OXA_E_INPUT;
    }
    LogMessage(LOG_TRACE_ENTER, kTag, "hWld: %p, src: %p, dst: %p, flgs: %p",
               static_cast<void*>(world), static_cast<const void*>(src), static_cast<void*>(dst),
               LogPointer(flags));
    IcmColor in{};
    IcmColor out{};
    uint32_t inType = ColorFromCmm(*src, &in);
    // The destination's count, not the world's, chooses the output type.
    uint32_t outType = ColorTypeOfCount(dst->ucCount);
    int32_t status = 0;
    if (!IcmTranslateColor(icm->transform, &in, inType, &out, outType)) {
        LogMessage(LOG_ERROR, kTag, "Conversion of color failed; err: %d", LogLastError());
        status = OXA_E_ICM_TRANSLATE;
    } else if (outType == ICM_COLOR_RGB) {
        dst->ucCount = 3;
        dst->components[0] = High(out.components[2]);
        dst->components[1] = High(out.components[1]);
        dst->components[2] = High(out.components[0]);
    } else {
        // Any destination count other than 3 receives four components and count 4.
        dst->ucCount = 4;
        for (unsigned i = 0; i < 4; ++i)
            dst->components[i] = High(out.components[i]);
    }
    LogMessage(LOG_TRACE_LEAVE, kTag, "err: %d", status);
    return status;
}

int32_t OxaCmmIcmWorldApplyImage(void* hCmm, ColorWorld* world, const OxaBandDesc* src,
                                 OxaBandDesc* dst) {
    static const char kTag[] = "OxaCmmIcmWorldApplyImage";
    LogMessage(LOG_TRACE_ENTER, kTag, "hWld: %p, src: %p, dst: %p", static_cast<void*>(world),
               static_cast<const void*>(src), static_cast<void*>(dst));
    OxaBandDesc srcCopy;
    OxaBandDesc dstCopy;
    // Red-first copies are made only for RGB sides, so the 8-bit layout becomes RGBTRIPLETS
    // instead of BGRTRIPLETS; the caller's descriptors are not modified. A null argument passes
    // through to ApplyImageEx, which refuses it.
    if (world != nullptr && src != nullptr && AsIcm(world)->inSpace == ICC_SIG_RGB) {
        RedFirstCopy(src, &srcCopy);
        src = &srcCopy;
    }
    if (world != nullptr && dst != nullptr && AsIcm(world)->outSpace == ICC_SIG_RGB) {
        RedFirstCopy(dst, &dstCopy);
        dst = &dstCopy;
    }
    int32_t status = OxaCmmIcmWorldApplyImageEx(hCmm, world, src, dst, 0);
    LogMessage(LOG_TRACE_LEAVE, kTag, "err: %d", status);
    return status;
}

int32_t OxaCmmIcmWorldApplyImageEx(void*, ColorWorld* world, const OxaBandDesc* src,
                                   OxaBandDesc* dst, uint64_t flags) {
    // Shares the tag of OxaCmmIcmWorldApplyImage, so log lines from both functions read alike.
    static const char kTag[] = "OxaCmmIcmWorldApplyImage";
    if (world == nullptr || src == nullptr || dst == nullptr)
        return InvalidArguments(kTag, world, src, dst);
    LogMessage(LOG_TRACE_ENTER, kTag, "hWld: %p, src: %p, dst: %p, flgs: %p",
               static_cast<void*>(world), static_cast<const void*>(src), static_cast<void*>(dst),
               LogPointer(flags));
    const IcmWorld* icm = AsIcm(world);
    // Only plane 0 is converted; width, rows and stride come from the source, and the destination
    // supplies only its data and stride.
    const OxaBandPlane& in = src->planes[0];
    const OxaBandPlane& out = dst->planes[0];
    int32_t status = 0;
    if (!IcmTranslateBitmap(icm->transform, in.pData, BitmapFormat(icm->inSpace, in.ucFlags),
                            in.iWidth, in.iRows, in.iStride, out.pData,
                            BitmapFormat(icm->outSpace, out.ucFlags), out.iStride)) {
        LogMessage(LOG_ERROR, kTag, "Failed to apply transform; err: %d", LogLastError());
        status = OXA_E_ICM_TRANSLATE;
    }
    LogMessage(LOG_TRACE_LEAVE, kTag, "err: %d", status);
    return status;
}

int32_t OxaCmmIcmWorldCreate(void* hCmm, const QuelDataLoc* out, uint32_t intent, uint32_t flags,
                             void*, ColorWorld** world) {
    static const char kTag[] = "OxaCmmIcmWorldCreate";
    if (world == nullptr)
        return MissingOutput(kTag);
    LogMessage(LOG_TRACE_ENTER, kTag, "hCmm: %p, pfOut: %p, intent: %d, flgs: %p", hCmm, out,
               static_cast<int>(intent), LogPointer(flags));
    uint32_t icmFlags = CmmIcmCreateFlags(flags);
    // Stays null unless MakeWorld succeeds, so *world receives null on every failure.
    ColorWorld* made = nullptr;
    int32_t status = 0;
    // The generated sRGB profile is always the input side; the fifth argument is ignored.
    uint8_t* srgbBytes = IcmCreateSrgbProfile();
    {
        // Both profiles close at the end of this block, before the sRGB bytes are released below.
        OpenedProfile srgb;
        OpenedProfile output;
        if (srgbBytes == nullptr) {
            LogMessage(LOG_ERROR, kTag, "Could not build sRGB profile; err: %d", LogLastError());
            status = OXA_E_ICM_WORLD;
        } else if ((srgb.handle = IcmOpenProfileMemory(srgbBytes, BigEndian32(srgbBytes))) ==
                   nullptr) {
            LogMessage(LOG_ERROR, kTag, "Could not open sRGB profile; err: %d", LogLastError());
            status = OXA_E_ICM_WORLD;
        } else {
            // Set directly, since the generated profile is RGB, instead of being read from its
            // header.
            srgb.space = ICC_SIG_RGB;
            status = OpenDescribed(kTag, out,
                                   {"Could not load the output profile as described; err: %d",
                                    "Could not retrieve output profile header; err: %d"},
                                   &output);
            if (status == 0)
                status = MakeWorld(kTag, srgb, output, intent, icmFlags, &made);
        }
    }
    // Reached on every path, after the block has closed both profiles.
    IcmFreeBuffer(srgbBytes);
    *world = made;
    LogMessage(LOG_TRACE_LEAVE, kTag, "hWld: %p, err: %d", static_cast<void*>(made), status);
    return status;
}

int32_t OxaCmmIcmWorldCreateEx(void* hCmm, const QuelDataLoc* in, const QuelDataLoc* out,
                               uint32_t intent, uint32_t flags, ColorWorld** world) {
    static const char kTag[] = "OxaCmmIcmWorldCreateEx";
    if (world == nullptr)
        return MissingOutput(kTag);
    LogMessage(LOG_TRACE_ENTER, kTag, "hCmm: %p, pfIn: %p, pfOut: %p, intent: %d, flgs: %p", hCmm,
               in, out, static_cast<int>(intent), LogPointer(flags));
    uint32_t icmFlags = CmmIcmCreateExFlags(flags);
    // Stays null unless MakeWorld succeeds, so *world receives null on every failure.
    ColorWorld* made = nullptr;
    int32_t status = 0;
    {
        OpenedProfile input; // declared first: the output profile is closed first
        OpenedProfile output;
        status = OpenDescribed(kTag, in,
                               {"Could not load input profile as described; err: %d",
                                "Could not retrieve input profile header; err: %d"},
                               &input);
        // The output is opened only after the input succeeds, so the status of the first failure
        // is the one returned.
        if (status == 0)
            status = OpenDescribed(kTag, out,
                                   {"Could not load output profile as described; err: %d",
                                    "Could not retrieve output profile header; err: %d"},
                                   &output);
        if (status == 0)
            status = MakeWorld(kTag, input, output, intent, icmFlags, &made);
    }
    *world = made;
    LogMessage(LOG_TRACE_LEAVE, kTag, "hWld: %p, err: %d", static_cast<void*>(made), status);
    return status;
}

void OxaCmmIcmWorldDestroy(void*, ColorWorld* world) {
    static const char kTag[] = "OxaCmmIcmWorldDestroy";
    LogMessage(LOG_TRACE_ENTER, kTag, "hndl: %p", static_cast<void*>(world));
    // A null world is accepted and only traced.
    if (world != nullptr) {
        IcmDeleteTransform(AsIcm(world)->transform);
        MemFree(world);
    }
    Trace(LOG_TRACE_LEAVE, kTag);
}

int32_t OxaCmmIcmWorldLoad(void* hCmm, const QuelDataLoc* loc, ColorWorld**) {
    static const char kTag[] = "OxaCmmIcmWorldLoad";
    LogMessage(LOG_TRACE_ENTER, kTag, "hCmm: %p, desc: %p", hCmm, static_cast<const void*>(loc));
    // The out argument is never written, so the caller's pointer keeps its value.
    LogMessage(LOG_ERROR, kTag, "Not supported");
    LogMessage(LOG_TRACE_LEAVE, kTag, "hWld: %p, err: %d", nullptr, OXA_E_NOT_SUPPORTED);
    return OXA_E_NOT_SUPPORTED;
}
