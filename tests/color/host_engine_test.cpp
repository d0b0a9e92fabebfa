// The reference host's colour engine, reached as the plug-in reaches it: through the CMM slots
// after the activation fell back to the host's engine.
#include "color/cmm.h"
#include "color_fixture.h"
#include "host_color_engine.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

#include <lcms2.h>

#include <cstring>
#include <memory>

namespace {

// pData is this test program's module handle, so the name is looked up among the profiles linked
// into it.
QuelDataLoc ProfileResource(const char* name) {
    QuelDataLoc loc{};
    loc.uKind = QUEL_DATALOC_RESOURCE_NAME;
    loc.pData = PlatformModuleHandle();
    loc.pSection = "Profiles";
    loc.pName = name;
    return loc;
}

// Borrows the vector's bytes: the vector must outlive every use of the location.
QuelDataLoc Memory(const std::vector<uint8_t>& bytes) {
    QuelDataLoc loc{};
    loc.uKind = QUEL_DATALOC_MEMORY;
    loc.pData = bytes.data();
    loc.cbSize = static_cast<uint32_t>(bytes.size());
    return loc;
}

// Asks lcms2 for the size with a null buffer, then writes into a buffer of that size; the profile
// is closed, so it must not be used afterwards.
std::vector<uint8_t> Saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<uint8_t> GrayBytes() {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    PlatformFindResource(PlatformModuleHandle(), "Profiles", "sGray.icm", 0, &bytes, &size);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// lcms2's own sRGB-to-gray conversion of 8-bit pixels.
std::vector<uint8_t> Reference(cmsUInt32Number inFormat, const std::vector<uint8_t>& pixels,
                               size_t count) {
    // Perceptual intent (0) and no flags, from sRGB in the byte order `inFormat` names to the same
    // gray profile the engine uses.
    std::vector<uint8_t> gray = GrayBytes();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE out = cmsOpenProfileFromMem(gray.data(), static_cast<cmsUInt32Number>(gray.size()));
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, inFormat, out, TYPE_GRAY_8, 0, 0);
    std::vector<uint8_t> result(count);
    cmsDoTransform(transform, pixels.data(), result.data(), static_cast<cmsUInt32Number>(count));
    cmsDeleteTransform(transform);
    cmsCloseProfile(out);
    cmsCloseProfile(srgb);
    return result;
}

// One row of one plane; the stride is width × bits / 8, so 5 pixels of 24 bits take 15 bytes.
OxaBandDesc Band(int32_t width, uint8_t bitsPerPixel, uint8_t flags, void* pixels) {
    OxaBandDesc band{};
    band.iWidth = width;
    band.iHeight = 1;
    OxaBandPlane& plane = band.planes[0];
    plane.ucBitsPerPixel = bitsPerPixel;
    plane.ucFlags = flags;
    plane.iWidth = width;
    plane.iRows = 1;
    plane.iStride = width * bitsPerPixel / 8;
    plane.pData = static_cast<uint8_t*>(pixels);
    return band;
}

class HostEngine : public ColorTest {
  protected:
    // The reference engine's entries go into the services before ColorTest::SetUp copies them;
    // activating with "" falls back to that engine, whose handle is not the record itself, unlike
    // the ICM backend's.
    void SetUp() override {
        HostColorEngineFillServices(&host_.services());
        ColorTest::SetUp();
        OxaCmmInit(cmm_.get());
        uint32_t useCw = 1;
        ASSERT_EQ(OxaCmmModuleActivate(cmm_.get(), "", &useCw), 1);
        ASSERT_NE(cmm_->hBackend, cmm_.get());
    }
    void TearDown() override {
        // Worlds are destroyed through the slot while the backend is still active, before
        // termination ends it.
        for (ColorWorld* world : worlds_)
            cmm_->WorldDestroy(h(), world);
        OxaCmmTerminate(cmm_.get());
        ColorTest::TearDown();
    }
    void* h() const { return cmm_->hBackend; }
    ColorWorld* Keep(ColorWorld* world) {
        if (world != nullptr)
            worlds_.push_back(world);
        return world;
    }

    std::unique_ptr<OxaCmm> cmm_ = std::make_unique<OxaCmm>();
    std::vector<ColorWorld*> worlds_;
};

// Five pixels, blue first: red, green, blue, white, black.
const std::vector<uint8_t> kBgrPrimaries = {0, 0,   255, 0,   255, 0, 255, 0,
                                            0, 255, 255, 255, 0,   0, 0};

// One world converts a 24-bit band read blue first, then red first with OXA_PLANE_RGB_ORDER
// through the extended call, then a 32-bit band whose fourth byte is ignored.
TEST_F(HostEngine, ConvertsBandsInBothByteOrdersAndWithPadding) {
    QuelDataLoc gray = ProfileResource("sGray.icm");
    ColorWorld* world = nullptr;
    ASSERT_EQ(cmm_->WorldCreate(h(), &gray, 0, 0, nullptr, &world), 0);
    Keep(world);
    std::vector<uint8_t> pixels = kBgrPrimaries;
    std::vector<uint8_t> out(5);
    OxaBandDesc src = Band(5, 24, 0, pixels.data());
    OxaBandDesc dst = Band(5, 8, 0, out.data());
    ASSERT_EQ(cmm_->WorldApplyImage(h(), world, &src, &dst), 0);
    EXPECT_EQ(out, Reference(TYPE_BGR_8, pixels, 5));
    src.planes[0].ucFlags = OXA_PLANE_RGB_ORDER;
    ASSERT_EQ(cmm_->WorldApplyImageEx(h(), world, &src, &dst, 0xFFFFFFFF), 0);
    EXPECT_EQ(out, Reference(TYPE_RGB_8, pixels, 5));
    // Four bytes per pixel: blue, green, red and a byte that is skipped.
    std::vector<uint8_t> padded;
    // The 15 bytes become 20: each triplet is followed by 0x77, which must not change any gray
    // level.
    for (size_t i = 0; i < pixels.size(); i += 3)
        padded.insert(padded.end(), {pixels[i], pixels[i + 1], pixels[i + 2], 0x77});
    OxaBandDesc wide = Band(5, 32, 0, padded.data());
    ASSERT_EQ(cmm_->WorldApplyImage(h(), world, &wide, &dst), 0);
    EXPECT_EQ(out, Reference(TYPE_BGR_8, pixels, 5));
}

// An sRGB profile in memory to gray at intent 1; the plain single-colour call takes its bytes red
// first.
TEST_F(HostEngine, ConvertsSingleColors) {
    std::vector<uint8_t> srgb = Saved(cmsCreate_sRGBProfile());
    QuelDataLoc in = Memory(srgb);
    QuelDataLoc gray = ProfileResource("sGray.icm");
    ColorWorld* toGray = nullptr;
    ASSERT_EQ(cmm_->WorldCreateEx(h(), &in, &gray, 1, 0, &toGray), 0);
    Keep(toGray);
    const uint8_t red[3] = {255, 0, 0};
    uint8_t level = 0;
    ASSERT_EQ(cmm_->WorldApplyColor(h(), toGray, red, &level), 0);
    EXPECT_EQ(level, Reference(TYPE_RGB_8, {255, 0, 0}, 1)[0]);

    CmmColor src{};
    src.ucCount = 3;
    // The same red, stored last to first, must give the same level; four components do not fit an
    // RGB source and return -4.
    src.usFlags = CMM_COLOR_REVERSED;
    src.components[2] = 255; // red, stored last
    CmmColor dst{};
    ASSERT_EQ(cmm_->WorldApplyColorEx(h(), toGray, &src, &dst, 0), 0);
    EXPECT_EQ(dst.ucCount, 1);
    EXPECT_EQ(dst.components[0], level);
    src.ucCount = 4;
    EXPECT_EQ(cmm_->WorldApplyColorEx(h(), toGray, &src, &dst, 0), -4);
}

// All four location kinds of gray data report colour space code 12 and one channel; the object
// kind carries a handle from ProfileLoad.
TEST_F(HostEngine, QueriesAndLoadsProfilesOfEveryLocationKind) {
    std::vector<uint8_t> gray = GrayBytes();
    TempDir dir;
    std::string path = dir.Write("engine_gray.icm", gray);
    QuelDataLoc fromFile{};
    fromFile.uKind = QUEL_DATALOC_FILE;
    fromFile.pData = path.c_str();
    QuelDataLoc resource = ProfileResource("sGrayInv.icm");
    void* loaded = nullptr;
    ASSERT_EQ(cmm_->ProfileLoad(h(), &resource, &loaded), 0);
    QuelDataLoc object{};
    object.uKind = QUEL_DATALOC_OBJECT;
    object.pData = loaded;
    for (const QuelDataLoc& loc : {Memory(gray), fromFile, resource, object}) {
        ProfileInfo info{};
        EXPECT_EQ(cmm_->ProfileQuery(h(), &loc, &info), 0);
        EXPECT_EQ(info.uColorSpace, 12u);
        EXPECT_EQ(info.uChannels, 1u);
    }
    // Loading from an object gives a new handle, not the same one, so both are destroyed.
    void* copy = nullptr;
    ASSERT_EQ(cmm_->ProfileLoad(h(), &object, &copy), 0);
    EXPECT_NE(copy, loaded);
    cmm_->ProfileDestroy(h(), copy);
    cmm_->ProfileDestroy(h(), loaded);
}

// lcms2 saves an sRGB-to-gray transform as a device link, which WorldLoad turns into a world where
// white gives 255; a plain gray profile is no link and gives -131.
TEST_F(HostEngine, LoadsStoredWorldsFromDeviceLinks) {
    std::vector<uint8_t> gray = GrayBytes();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE out = cmsOpenProfileFromMem(gray.data(), static_cast<cmsUInt32Number>(gray.size()));
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_8, out, TYPE_GRAY_8, 0, 0);
    std::vector<uint8_t> link = Saved(cmsTransform2DeviceLink(transform, 4.3, 0));
    cmsDeleteTransform(transform);
    cmsCloseProfile(out);
    cmsCloseProfile(srgb);
    QuelDataLoc loc = Memory(link);
    ColorWorld* world = nullptr;
    ASSERT_EQ(cmm_->WorldLoad(h(), &loc, &world), 0);
    Keep(world);
    const uint8_t white[3] = {255, 255, 255};
    uint8_t level = 0;
    ASSERT_EQ(cmm_->WorldApplyColor(h(), world, white, &level), 0);
    EXPECT_EQ(level, 255);
    QuelDataLoc notALink = Memory(gray);
    EXPECT_EQ(cmm_->WorldLoad(h(), &notALink, &world), -131);
}

// A missing file or resource gives -1, unreadable bytes -131 and the unknown kind 9 gives -10;
// WorldCreate answers the same and leaves the world null.
TEST_F(HostEngine, ReportsMissingAndBrokenProfiles) {
    std::vector<uint8_t> garbage(300, 0x42);
    QuelDataLoc missing{};
    missing.uKind = QUEL_DATALOC_FILE;
    missing.pData = "/nonexistent/oxa/engine.icm";
    QuelDataLoc unknown{};
    unknown.uKind = 9;
    struct Case {
        QuelDataLoc loc;
        int32_t status;
    } cases[] = {
        {missing, -1}, {ProfileResource("none.icm"), -1}, {Memory(garbage), -131}, {unknown, -10}};
    for (const Case& c : cases) {
        ProfileInfo info{};
        EXPECT_EQ(cmm_->ProfileQuery(h(), &c.loc, &info), c.status);
        ColorWorld* world = nullptr;
        EXPECT_EQ(cmm_->WorldCreate(h(), &c.loc, 0, 0, nullptr, &world), c.status);
        EXPECT_EQ(world, nullptr);
    }
}

} // namespace
