// The "WINDOWS_ICM" backend through the record's slots after activation: on lcms2 (POSIX) and
// on mscms (Windows). Where Wine's mscms differs from Windows, the test says so.
#include "color/cmm.h"
#include "color/cmm_icm.h"
#include "color/color_space.h"
#include "color_fixture.h"
#include "platform/icm.h"
#include "platform/platform.h"
#include "support/temp_dir.h"
#include "support/wine.h"

#include <lcms2.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Returns no bytes when the resource cannot be found, so a test can assert on an empty result.
std::vector<uint8_t> ResourceBytes(const char* name) {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    if (PlatformFindResource(PlatformModuleHandle(), "Profiles", name, 0, &bytes, &size) != 0)
        return {};
    return std::vector<uint8_t>(bytes, bytes + size);
}

// pData is this program's module handle; the POSIX test below swaps in its own resource directory.
QuelDataLoc ProfileResource(const char* name) {
    QuelDataLoc loc{};
    loc.uKind = QUEL_DATALOC_RESOURCE_NAME;
    loc.pData = PlatformModuleHandle();
    loc.pSection = "Profiles";
    loc.pName = name;
    return loc;
}

// Borrows the bytes; the vector must outlive the location.
QuelDataLoc Memory(const std::vector<uint8_t>& bytes) {
    QuelDataLoc loc{};
    loc.uKind = QUEL_DATALOC_MEMORY;
    loc.pData = bytes.data();
    loc.cbSize = static_cast<uint32_t>(bytes.size());
    return loc;
}

// Size first with a null buffer, then the bytes; the profile is closed here.
std::vector<uint8_t> Saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<uint8_t> SrgbBytes() {
    return Saved(cmsCreate_sRGBProfile());
}

// What lcms2 itself makes of `pixels` from sRGB to the profile `to`.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& to, cmsUInt32Number inFormat,
                               cmsUInt32Number outFormat, const std::vector<uint8_t>& pixels,
                               size_t count, size_t outBytes) {
    // Perceptual intent and no flags; `outBytes` per output pixel sizes the result, e.g. 2 pixels
    // of 16-bit gray need 4 bytes.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE out = cmsOpenProfileFromMem(to.data(), static_cast<cmsUInt32Number>(to.size()));
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb, inFormat, out, outFormat, INTENT_PERCEPTUAL, 0);
    std::vector<uint8_t> result(count * outBytes);
    cmsDoTransform(transform, pixels.data(), result.data(), static_cast<cmsUInt32Number>(count));
    cmsDeleteTransform(transform);
    cmsCloseProfile(out);
    cmsCloseProfile(srgb);
    return result;
}

OxaBandDesc Band(int32_t width, uint8_t bitsPerPixel, uint8_t flags, void* pixels) {
    OxaBandDesc band{};
    band.iWidth = width;
    band.iHeight = 1;
    OxaBandPlane& plane = band.planes[0];
    plane.ucBitsPerPixel = bitsPerPixel;
    plane.ucFlags = flags;
    // uPresent marks plane 0 as in use; the stride is width × bits / 8, e.g. 5 × 24 / 8 = 15.
    plane.uPresent = 1;
    plane.iWidth = width;
    plane.iRows = 1;
    plane.iStride = width * bitsPerPixel / 8;
    plane.pData = static_cast<uint8_t*>(pixels);
    return band;
}

// Prints with %p, the form the backend's own log lines use, so whole lines can be compared.
std::string Hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// Wine's CreateProfileFromLogColorSpaceA is a stub that always fails, so every world from the
// standard sRGB space fails there with -132 (IcmOnWine checks that). Tests whose subject is
// not that creation take the same world from an sRGB profile in memory under Wine.
bool SrgbWorldsFail() {
    return RunningUnderWine();
}
#define OXA_SKIP_WITHOUT_SRGB_WORLDS()                                                             \
    if (SrgbWorldsFail())                                                                          \
    GTEST_SKIP() << "Wine cannot build the sRGB profile (CreateProfileFromLogColorSpaceA)"

// The order of 8-bit triplets in a band: blue, green, red without the plane's red-first flag
// (BM_BGRTRIPLETS), red, green, blue with it (BM_RGBTRIPLETS). A known difference: Wine's mscms
// reads both layouts the other way round, BM_BGRTRIPLETS red first and BM_RGBTRIPLETS blue
// first (the memory order of a Windows RGBTRIPLE). Under Wine the tests expect exactly that
// reversal; everywhere else the band order.
bool WineReversesTriplets() {
    return RunningUnderWine();
}

// The code the platform's colour management leaves when it cannot open `loc`'s profile: the
// lcms2 form's are fixed; on Windows they are mscms's own.
std::string OpenErrorOf(const QuelDataLoc& loc, uint32_t lcms2Form) {
#ifdef _WIN32
    // On Windows, clears the last error, opens the same location through the platform ICM layer,
    // which must fail, and returns the code it leaves; elsewhere the caller's fixed code, such as
    // 2011 for bad data or 2 for a missing file.
    PlatformSetLastError(0);
    IcmProfile* profile = loc.uKind == QUEL_DATALOC_FILE
                              ? IcmOpenProfileFile(static_cast<const char*>(loc.pData))
                              : IcmOpenProfileMemory(loc.pData, static_cast<uint32_t>(loc.cbSize));
    EXPECT_EQ(profile, nullptr);
    IcmCloseProfile(profile);
    (void)lcms2Form;
    return std::to_string(PlatformGetLastError());
#else
    (void)loc;
    return std::to_string(lcms2Form);
#endif
}

// Pure red, green, blue, white and black, blue first.
const std::vector<uint8_t> kBgrPrimaries = {0, 0,   255, 0,   255, 0, 255, 0,
                                            0, 255, 255, 255, 0,   0, 0};

// Each test gets a record with WINDOWS_ICM active and a clean log; worlds made through Create and
// CreateEx are destroyed before termination.
class Icm : public ColorTest {
  protected:
    void SetUp() override {
        ColorTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(ActivateWindowsIcm(cmm_.get()));
    }
    void TearDown() override {
        for (ColorWorld* world : worlds_)
            cmm_->WorldDestroy(h(), world);
        OxaCmmTerminate(cmm_.get());
        ColorTest::TearDown();
    }
    void* h() const { return cmm_->hBackend; }

    // Under Wine the world comes from sRGB profile bytes held in srgb_ for the test's lifetime;
    // elsewhere WorldCreate builds it from the standard sRGB space.
    ColorWorld* Create(const QuelDataLoc& out, uint32_t intent = 0, uint32_t flags = 0) {
        ColorWorld* world = nullptr;
        if (SrgbWorldsFail()) {
            srgb_ = SrgbBytes();
            QuelDataLoc in = Memory(srgb_);
            EXPECT_EQ(cmm_->WorldCreateEx(h(), &in, &out, intent, flags, &world), 0);
        } else {
            EXPECT_EQ(cmm_->WorldCreate(h(), &out, intent, flags, nullptr, &world), 0);
        }
        // Only a created world is kept, so TearDown never destroys a null one.
        if (world != nullptr)
            worlds_.push_back(world);
        return world;
    }
    ColorWorld* CreateEx(const QuelDataLoc& in, const QuelDataLoc& out) {
        ColorWorld* world = nullptr;
        EXPECT_EQ(cmm_->WorldCreateEx(h(), &in, &out, 0, 0, &world), 0);
        if (world != nullptr)
            worlds_.push_back(world);
        return world;
    }
    // Converts one row of 8-bit pixels into 8-bit gray.
    std::vector<uint8_t> ToGray(ColorWorld* world, std::vector<uint8_t> pixels, bool ex) {
        // Three bytes per pixel; the output starts as 0x5A, so a pixel left unconverted would
        // show.
        int32_t width = static_cast<int32_t>(pixels.size() / 3);
        std::vector<uint8_t> gray(width, 0x5A);
        OxaBandDesc src = Band(width, 24, 0, pixels.data());
        OxaBandDesc dst = Band(width, 8, 0, gray.data());
        // With `ex` false the plain call runs, which reads the band red first though the plane
        // flags are 0 (see the first test), yet the caller's flags must stay 0.
        int32_t status = ex ? cmm_->WorldApplyImageEx(h(), world, &src, &dst, 0)
                            : cmm_->WorldApplyImage(h(), world, &src, &dst);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(src.planes[0].ucFlags, 0); // the caller's descriptors stay as they were
        return gray;
    }
    // Level 4 and 5 lines.
    std::vector<std::string> Traces() const {
        // Level 4 lines first, then level 5 ones, not in logged order; the tests expect entry
        // lines before exit lines.
        std::vector<std::string> lines = Lines(4);
        for (const std::string& line : Lines(5))
            lines.push_back(line);
        return lines;
    }

    std::unique_ptr<OxaCmm> cmm_ = std::make_unique<OxaCmm>();
    std::vector<ColorWorld*> worlds_;
    std::vector<uint8_t> srgb_;
};

// Expected results come from lcms2 directly, reading the same bytes blue first and red first.
TEST_F(Icm, BandsAreReadBlueFirstUnlessFlaggedRedFirst) {
    std::vector<uint8_t> gray = ResourceBytes("sGray.icm");
    ASSERT_FALSE(gray.empty());
    ColorWorld* world = Create(ProfileResource("sGray.icm"));
    ASSERT_NE(world, nullptr);
    // kBgrPrimaries read blue first are red, green, blue, white and black; read red first, blue,
    // green, red, white and black.
    std::vector<uint8_t> primaries = Reference(gray, TYPE_BGR_8, TYPE_GRAY_8, kBgrPrimaries, 5, 1);
    std::vector<uint8_t> swapped = Reference(gray, TYPE_RGB_8, TYPE_GRAY_8, kBgrPrimaries, 5, 1);
    // These checks make sure the two orders give different levels, so a swap cannot pass
    // unnoticed.
    ASSERT_LT(primaries[2], primaries[0]); // blue is darker than red, red darker than green
    ASSERT_LT(primaries[0], primaries[1]);
    std::vector<uint8_t> unflagged = ToGray(world, kBgrPrimaries, true); // the band as it is
    std::vector<uint8_t> flagged = ToGray(world, kBgrPrimaries, false);  // red-first flag set
    // Under Wine both orders are read the other way round, so the expectations swap.
    if (WineReversesTriplets()) {
        EXPECT_EQ(unflagged, swapped);
        EXPECT_EQ(flagged, primaries);
    } else {
        EXPECT_EQ(unflagged, primaries);
        EXPECT_EQ(flagged, swapped);
    }
    EXPECT_EQ(unflagged[3], 255); // white
    EXPECT_EQ(unflagged[4], 0);   // black
}

// The inverted gray profile gives no ink for white and full ink for black, and otherwise what
// lcms2 gives in the order the platform reads.
TEST_F(Icm, TheInvertedGrayProfileGivesInkValues) {
    ColorWorld* world = Create(ProfileResource("sGrayInv.icm"));
    std::vector<uint8_t> ink = ToGray(world, kBgrPrimaries, true);
    EXPECT_EQ(ink[3], 0);   // white: no ink
    EXPECT_EQ(ink[4], 255); // black: full ink
    // Under Wine the unflagged band is read red first.
    cmsUInt32Number read = WineReversesTriplets() ? TYPE_RGB_8 : TYPE_BGR_8;
    EXPECT_EQ(ink,
              Reference(ResourceBytes("sGrayInv.icm"), read, TYPE_GRAY_8, kBgrPrimaries, 5, 1));
}

// OXA_PLANE_16BIT selects 16-bit words, 48 bits per RGB pixel and 16 per gray one; pure red and
// pure blue are compared with lcms2's 16-bit result in native byte order.
TEST_F(Icm, SixteenBitBandsUseWordLayouts) {
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine's TranslateBitmapBits knows no 16-bit layouts";
    ColorWorld* world = Create(ProfileResource("sGray.icm"));
    std::vector<uint16_t> rgb = {65535, 0, 0, 0, 0, 65535};
    std::vector<uint16_t> gray(2);
    OxaBandDesc src = Band(2, 48, OXA_PLANE_16BIT, rgb.data());
    OxaBandDesc dst = Band(2, 16, OXA_PLANE_16BIT, gray.data());
    ASSERT_EQ(cmm_->WorldApplyImage(h(), world, &src, &dst), 0);
    // The six words as 12 bytes, red first, as TYPE_RGB_16 reads them.
    std::vector<uint8_t> in(reinterpret_cast<uint8_t*>(rgb.data()),
                            reinterpret_cast<uint8_t*>(rgb.data() + 6));
    std::vector<uint8_t> reference =
        Reference(ResourceBytes("sGray.icm"), TYPE_RGB_16, TYPE_GRAY_16, in, 2, 2);
    std::vector<uint16_t> expected(2);
    // Two 16-bit gray words are 4 bytes.
    std::memcpy(expected.data(), reference.data(), 4);
    EXPECT_EQ(gray, expected);
    EXPECT_GT(gray[0], gray[1]); // red is lighter than blue
}

// Each pair is the colour space code and channel count: gray 12 and 1, sRGB 11 and 3, Lab 1 and 3.
TEST_F(Icm, ProfileQueryReportsTheColorSpaceCode) {
    std::vector<uint8_t> srgb = SrgbBytes();
    std::vector<uint8_t> lab = Saved(cmsCreateLab4Profile(nullptr));
    struct Case {
        QuelDataLoc loc;
        ProfileInfo info;
    } cases[] = {{ProfileResource("sGray.icm"), {12, 1}},
                 {ProfileResource("sGrayInv.icm"), {12, 1}},
                 {Memory(srgb), {11, 3}},
                 {Memory(lab), {1, 3}}};
    for (const Case& c : cases) {
        // 99 in both fields shows that the query writes them.
        ProfileInfo info{99, 99};
        EXPECT_EQ(cmm_->ProfileQuery(h(), &c.loc, &info), 0);
        EXPECT_EQ(info.uColorSpace, c.info.uColorSpace);
        EXPECT_EQ(info.uChannels, c.info.uChannels);
    }
}

// Each location must query as gray (12); the empty level-1 log shows no lookup failed on the way.
TEST_F(Icm, ProfilesOpenFromFilesAndFromQuotedResourceNames) {
    std::vector<uint8_t> gray = ResourceBytes("sGray.icm");
    TempDir dir;
    std::string path = dir.Write("icm_gray.icm", gray);
    QuelDataLoc fromFile{};
    fromFile.uKind = QUEL_DATALOC_FILE;
    fromFile.pData = path.c_str();
    std::vector<QuelDataLoc> locations = {fromFile};

#ifndef _WIN32
    // The POSIX module form; on Windows, tests/win32 opens quoted resource names.
    const OxaResourceEntry entries[] = {{"Profiles", "\"quoted.icm\"", 0, gray.data(), gray.size()},
                                        {"Profiles", nullptr, 7, gray.data(), gray.size()}};
    // A two-entry directory: the quoted name "\"quoted.icm\"" and a nameless entry with id 7, both
    // holding the gray bytes; a lookup of "quoted.icm" must find the quoted entry.
    const OxaResourceDir module = {OXA_RESOURCE_DIR_MAGIC, OXA_RESOURCE_DIR_VERSION, 2, 0, entries};
    QuelDataLoc quoted = ProfileResource("quoted.icm");
    quoted.pData = &module;
    QuelDataLoc byId{};
    byId.uKind = QUEL_DATALOC_RESOURCE_ID;
    byId.pData = &module;
    byId.pSection = "Profiles";
    byId.uId = 7;
    locations.push_back(quoted);
    locations.push_back(byId);
#endif
    for (const QuelDataLoc& loc : locations) {
        ProfileInfo info{};
        EXPECT_EQ(cmm_->ProfileQuery(h(), &loc, &info), 0);
        EXPECT_EQ(info.uColorSpace, 12u);
    }
    EXPECT_TRUE(Lines(1).empty());
}

TEST_F(Icm, ProfileLoadAndDestroyTraceTheirWork) {
    QuelDataLoc loc = ProfileResource("sGray.icm");
    void* profile = nullptr;
    ASSERT_EQ(cmm_->ProfileLoad(h(), &loc, &profile), 0);
    ASSERT_NE(profile, nullptr);
    cmm_->ProfileDestroy(h(), profile);
    // Level 4 lines are the entries of load and destroy, level 5 the exits: the load's handle with
    // err 0 and an empty destroy exit.
    EXPECT_EQ(Traces(),
              (std::vector<std::string>{"OxaCmmIcmProfileLoad: hCmm: " + Hex(h()) +
                                            ", desc: " + Hex(&loc) + ", haddr: " + Hex(&profile),
                                        "OxaCmmIcmProfileDestroy: hndl: " + Hex(profile),
                                        "OxaCmmIcmProfileLoad: hndl: " + Hex(profile) + ", err: 0",
                                        "OxaCmmIcmProfileDestroy: "}));
}

// A world from sRGB to sRGB; WorldApplyColor takes 16-bit words red first and writes bytes blue
// first, so pure red comes out as 0, 0, 255.
TEST_F(Icm, SingleColorsOnAnRgbWorld) {
    std::vector<uint8_t> srgb = SrgbBytes();
    ColorWorld* world = CreateEx(Memory(srgb), Memory(srgb));
    const uint16_t red[4] = {0xFFFF, 0, 0, 0};
    uint8_t bgr[3] = {1, 1, 1};
    EXPECT_EQ(cmm_->WorldApplyColor(h(), world, red, bgr), 0);
    EXPECT_EQ(bgr[0], 0);
    EXPECT_EQ(bgr[1], 0);
    EXPECT_EQ(bgr[2], 255);

    CmmColor src{};
    src.ucCount = 3;
    src.usFlags = CMM_COLOR_REVERSED; // stored blue, green, red
    src.components[0] = 255;          // blue
    CmmColor dst{};
    dst.ucCount = 3;
    dst.usFlags = 0x8000;
    // The reversed input with 255 in slot 0 is blue; the output comes blue first with 255 in slot
    // 0, and its flags word is not rewritten.
    EXPECT_EQ(cmm_->WorldApplyColorEx(h(), world, &src, &dst, 0), 0);
    EXPECT_EQ(dst.ucCount, 3);
    EXPECT_EQ(dst.components[0], 255); // blue first
    EXPECT_EQ(dst.components[1], 0);
    EXPECT_EQ(dst.components[2], 0);
    EXPECT_EQ(dst.usFlags, 0x8000); // left as it was

    CmmColor green{};
    green.ucCount = 3;
    // CMM_COLOR_16BIT makes the components 16-bit words; full green gives 255 in the middle byte.
    green.usFlags = CMM_COLOR_16BIT;
    const uint16_t words[3] = {0, 0xFFFF, 0};
    std::memcpy(green.components, words, sizeof words);
    EXPECT_EQ(cmm_->WorldApplyColorEx(h(), world, &green, &dst, 0), 0);
    EXPECT_EQ(dst.components[0], 0);
    EXPECT_EQ(dst.components[1], 255);
    EXPECT_EQ(dst.components[2], 0);
}

// A gray world has no three-component output for a single colour, so the conversion fails with
// -134 and the output keeps its 7s; under Wine it succeeds without writing.
TEST_F(Icm, AGrayWorldGivesNoSingleColorOutput) {
    ColorWorld* world = Create(ProfileResource("sGray.icm"));
    const uint16_t red[4] = {0xFFFF, 0, 0, 0};
    uint8_t out[3] = {7, 7, 7};
    PlatformSetLastError(0);
    if (RunningUnderWine()) {
        // Wine's TranslateColors accepts the missing output type and writes nothing.
        EXPECT_EQ(cmm_->WorldApplyColor(h(), world, red, out), 0);
        EXPECT_EQ(out[0], 7);
        return;
    }
    EXPECT_EQ(cmm_->WorldApplyColor(h(), world, red, out), -134);
#ifdef _WIN32
    EXPECT_NE(PlatformGetLastError(), 0u);
    // Read after the call so the line is matched against the code mscms left.
    std::string error = std::to_string(PlatformGetLastError()); // mscms's own code
#else
    std::string error = "87"; // the lcms2 form refuses the missing output type
#endif
    EXPECT_EQ(Lines(1),
              (std::vector<std::string>{
                  "OxaCmmIcmWorldApplyColor: Conversion of color failed; err: " + error}));
    EXPECT_EQ(out[0], 7);
}

// Four components do not fit the RGB source: -4 with a level-1 line naming the source space
// ICC_SIG_RGB and the count, and no trace, since the check comes first.
TEST_F(Icm, AComponentCountThatDoesNotFitIsRefusedBeforeAnyTrace) {
    ColorWorld* world = Create(ProfileResource("sGray.icm"));
    host_.ClearLogs();
    CmmColor cmyk{};
    cmyk.ucCount = 4;
    CmmColor out{};
    out.ucCount = 3;
    EXPECT_EQ(cmm_->WorldApplyColorEx(h(), world, &cmyk, &out, 0), -4);
    EXPECT_TRUE(Traces().empty());
    EXPECT_EQ(Lines(1), (std::vector<std::string>{
                            "OxaCmmIcmWorldApplyColorEx: Source has invalid component count; "
                            "scs: " +
                            std::to_string(static_cast<int>(ICC_SIG_RGB)) + ", cnt: 4"}));
}

// A null source band or a null world each returns -4 with one level-1 line and no trace; the first
// line names the null source.
TEST_F(Icm, MissingArgumentsAreRefusedBeforeAnyTrace) {
    ColorWorld* world = Create(ProfileResource("sGray.icm"));
    host_.ClearLogs();
    OxaBandDesc band = Band(1, 8, 0, nullptr);
    EXPECT_EQ(cmm_->WorldApplyImageEx(h(), world, nullptr, &band, 0), -4);
    EXPECT_EQ(cmm_->WorldApplyImageEx(h(), nullptr, &band, &band, 0), -4);
    EXPECT_TRUE(Traces().empty());
    EXPECT_EQ(Lines(1).size(), 2u);
    EXPECT_EQ(Lines(1)[0], "OxaCmmIcmWorldApplyImage: Invalid argument(s) provided; hWorld: " +
                               Hex(world) + ", src: " + Hex(nullptr) + ", dst: " + Hex(&band));

    host_.ClearLogs();
    QuelDataLoc loc = ProfileResource("sGray.icm");
    // A null out pointer is refused the same way by each of these four calls; the last line names
    // out.
    EXPECT_EQ(cmm_->ProfileLoad(h(), &loc, nullptr), -4);
    EXPECT_EQ(cmm_->ProfileQuery(h(), &loc, nullptr), -4);
    EXPECT_EQ(cmm_->WorldCreate(h(), &loc, 0, 0, nullptr, nullptr), -4);
    EXPECT_EQ(cmm_->WorldCreateEx(h(), &loc, &loc, 0, 0, nullptr), -4);
    EXPECT_TRUE(Traces().empty());
    EXPECT_EQ(Lines(1).back(),
              "OxaCmmIcmWorldCreateEx: Invalid argument(s) provided; out: " + Hex(nullptr));
}

// WorldLoad answers -10 and leaves the caller's pointer untouched, yet traces both its entry and
// its exit with a null world.
TEST_F(Icm, WorldsCannotBeLoaded) {
    QuelDataLoc loc = ProfileResource("sGray.icm");
    ColorWorld* untouched = reinterpret_cast<ColorWorld*>(0x77);
    EXPECT_EQ(cmm_->WorldLoad(h(), &loc, &untouched), -10);
    EXPECT_EQ(untouched, reinterpret_cast<ColorWorld*>(0x77));
    EXPECT_EQ(Lines(1), (std::vector<std::string>{"OxaCmmIcmWorldLoad: Not supported"}));
    EXPECT_EQ(Traces(), (std::vector<std::string>{
                            "OxaCmmIcmWorldLoad: hCmm: " + Hex(h()) + ", desc: " + Hex(&loc),
                            "OxaCmmIcmWorldLoad: hWld: " + Hex(nullptr) + ", err: -10"}));
}

// Intent 7 is none of the known ones and must still give a working world with white at 255; flags
// 0x4002 show up in hex in the entry trace.
TEST_F(Icm, WorldCreationTracesItsArgumentsAndTakesAnUnknownIntentAsPerceptual) {
    OXA_SKIP_WITHOUT_SRGB_WORLDS();
    QuelDataLoc loc = ProfileResource("sGray.icm");
    ColorWorld* world = Create(loc, 7, 0x4002);
    ASSERT_NE(world, nullptr);
    std::vector<uint8_t> gray = ToGray(world, kBgrPrimaries, true);
    EXPECT_EQ(gray[3], 255);
    std::vector<std::string> entries = Lines(4);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "OxaCmmIcmWorldCreate: hCmm: " + Hex(h()) + ", pfOut: " + Hex(&loc) +
                              ", intent: 7, flgs: 0x4002");
    // rfind at position 0 checks a prefix: the exit line may carry more after err 0.
    EXPECT_EQ(Lines(5)[0].rfind("OxaCmmIcmWorldCreate: hWld: " + Hex(world) + ", err: 0", 0), 0u);
}

// One location the backend cannot open, the status it must return and the first level-1 line it
// must log.
struct BadLocation {
    const char* what;
    QuelDataLoc loc;
    int32_t status;
    std::string error;
};

TEST_F(Icm, LocationsThatCannotBeOpenedReportWhy) {
    std::vector<uint8_t> garbage(200, 0x42);
    QuelDataLoc object{};
    object.uKind = QUEL_DATALOC_OBJECT;
    QuelDataLoc unknown{};
    unknown.uKind = 9;
    QuelDataLoc missingFile{};
    missingFile.uKind = QUEL_DATALOC_FILE;
    missingFile.pData = "/nonexistent/oxa/profile.icm";
    QuelDataLoc missingName = ProfileResource("none.icm");
    // A lookup by resource id: pName stays null, the kind changes and id 7 is asked for.
    QuelDataLoc missingId = ProfileResource(nullptr);
    missingId.uKind = QUEL_DATALOC_RESOURCE_ID;
    missingId.uId = 7;
    // Lines from the inner opener carry this tag; the calling slot adds its own line after it.
    const std::string tag = "CmmIcmProfileLoad: ";
    QuelDataLoc broken = Memory(garbage);
    const BadLocation cases[] = {
        {"object", object, -10, tag + "The QUEL_DATALOC_OBJECT location type is not supported"},
        {"unknown kind", unknown, -10, tag + "Invalid location type: 9"},
        {"broken profile", broken, -131,
         tag + "Could not load the profile from the given data; pData: " + Hex(garbage.data()) +
             ", uSize: 200, err: " + OpenErrorOf(broken, 2011)},
        {"missing file", missingFile, -131,
         tag + "Could not load the profile from file; pPath: /nonexistent/oxa/profile.icm, err: " +
             OpenErrorOf(missingFile, 2)},
        {"missing name", missingName, -1,
         tag + "Could not find or load the specified resource; pSect: Profiles; pID: none.icm; "
               "err: 1814"},
        {"missing id", missingId, -1,
         tag + "Could not find or load the specified resource; pSect: Profiles; lID: 7; err: "
               "1814"},
    };
    for (const BadLocation& c : cases) {
        host_.ClearLogs();
        void* profile = reinterpret_cast<void*>(0x99);
        PlatformSetLastError(0); // Wine's mscms leaves no code for a broken profile
        EXPECT_EQ(cmm_->ProfileLoad(h(), &c.loc, &profile), c.status) << c.what;
        EXPECT_EQ(Lines(1),
                  (std::vector<std::string>{
                      c.error, "OxaCmmIcmProfileLoad: Failed to load profile as described"}))
            << c.what;
        // The out handle gets the opener's result only when an opener ran.
        EXPECT_EQ(profile, c.status == -131 ? nullptr : reinterpret_cast<void*>(0x99)) << c.what;

        ColorWorld* world = reinterpret_cast<ColorWorld*>(0x99);
        // Under Wine WorldCreate would fail on the sRGB side first, so that check is skipped
        // there.
        if (!SrgbWorldsFail()) {
            host_.ClearLogs();
            EXPECT_EQ(cmm_->WorldCreate(h(), &c.loc, 0, 0, nullptr, &world), c.status) << c.what;
            EXPECT_EQ(world, nullptr);
            EXPECT_EQ(Lines(1).back(), "OxaCmmIcmWorldCreate: Could not load the output profile "
                                       "as described; err: " +
                                           std::to_string(c.status));
        }

        host_.ClearLogs();
        std::vector<uint8_t> srgb = SrgbBytes();
        QuelDataLoc good = Memory(srgb);
        // The same status must come back whether the bad location is the input or the output, each
        // with its own message.
        EXPECT_EQ(cmm_->WorldCreateEx(h(), &c.loc, &good, 0, 0, &world), c.status) << c.what;
        EXPECT_EQ(Lines(1).back(), "OxaCmmIcmWorldCreateEx: Could not load input profile as "
                                   "described; err: " +
                                       std::to_string(c.status));
        host_.ClearLogs();
        EXPECT_EQ(cmm_->WorldCreateEx(h(), &good, &c.loc, 0, 0, &world), c.status) << c.what;
        EXPECT_EQ(Lines(1).back(), "OxaCmmIcmWorldCreateEx: Could not load output profile as "
                                   "described; err: " +
                                       std::to_string(c.status));
    }
}

TEST_F(Icm, AProfileInAnUnlistedColorSpaceIsRefused) {
    // A profile whose header names a colour space without a code: '9CLR'.
    std::vector<uint8_t> bytes = ResourceBytes("sGray.icm");
    const uint8_t nineColors[4] = {'9', 'C', 'L', 'R'};
    // Bytes 16 to 19 of an ICC header hold the data colour space signature.
    std::memcpy(bytes.data() + 16, nineColors, 4);
    QuelDataLoc loc = Memory(bytes);
    ProfileInfo info{};
    // The query must refuse it with -131 and name the signature as a number.
    EXPECT_EQ(cmm_->ProfileQuery(h(), &loc, &info), -131);
    EXPECT_EQ(Lines(1),
              (std::vector<std::string>{"OxaCmmIcmProfileQuery: Unrecognized color space; id: " +
                                        std::to_string(IccSignature("9CLR"))}));
}

// ---- The failures of world creation and conversion, each with its status ----

TEST_F(Icm, AWorldThatCannotBeAllocatedIsOutOfMemory) {
    std::vector<uint8_t> srgb = SrgbBytes();
    QuelDataLoc in = Memory(srgb);
    QuelDataLoc out = ProfileResource("sGray.icm");
    // The allocations before the world's (opening the profiles) fail with their own status or
    // not at all; the world's own is the first that answers -3.
    bool metWorld = false;
    // Fails the n-th allocation of the call, for n from 1 up, until the world's own allocation
    // answers -3; at most 64 tries.
    for (uint32_t n = 1; n <= 64 && !metWorld; ++n) {
        host_.ClearLogs();
        FailAllocation(n);
        ColorWorld* world = reinterpret_cast<ColorWorld*>(0x99);
        int32_t status = cmm_->WorldCreateEx(h(), &in, &out, 0, 0, &world);
        // Failures are lifted right after the call, so the cleanup below can allocate.
        MemSetFailAt(0);
        // A call that never reached its n-th allocation succeeds; its world is destroyed here, not
        // kept.
        if (status == 0) {
            cmm_->WorldDestroy(h(), world);
            continue;
        }
        // Every failing call must leave the out pointer null, whatever its status.
        EXPECT_EQ(world, nullptr);
        if (status == -3) {
            metWorld = true;
            ASSERT_FALSE(Lines(1).empty());
            EXPECT_EQ(Lines(1)[0].rfind("OxaCmmIcmWorldCreateEx: Could not allocate memory for "
                                        "world object; err: ",
                                        0),
                      0u)
                << Lines(1)[0];
        }
    }
    EXPECT_TRUE(metWorld);
}

// A CMYK-to-CMYK device link cannot follow the sRGB profile: the platform builds no transform.
TEST_F(Icm, ProfilesThatCannotBeLinkedGiveNoWorld) {
    // One identity curve for each of the four CMYK channels.
    cmsToneCurve* identity = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[4] = {identity, identity, identity, identity};
    std::vector<uint8_t> link = Saved(cmsCreateLinearizationDeviceLink(cmsSigCmykData, curves));
    cmsFreeToneCurve(identity);
    std::vector<uint8_t> srgb = SrgbBytes();
    QuelDataLoc in = Memory(srgb);
    QuelDataLoc out = Memory(link);
    ColorWorld* world = reinterpret_cast<ColorWorld*>(0x99);
    // -132 and exactly one level-1 line whose prefix names the transform.
    EXPECT_EQ(cmm_->WorldCreateEx(h(), &in, &out, 0, 0, &world), -132);
    EXPECT_EQ(world, nullptr);
    ASSERT_EQ(Lines(1).size(), 1u);
    EXPECT_EQ(Lines(1)[0].rfind(
                  "OxaCmmIcmWorldCreateEx: Could not create transform from profiles; err: ", 0),
              0u)
        << Lines(1)[0];
}

// Only the lcms2 form is tried: a band with a null pixel pointer makes both image calls fail with
// -134, and both log under the WorldApplyImage tag with err 87.
TEST_F(Icm, ABitmapThatCannotBeTranslatedFails) {
#ifdef _WIN32
    GTEST_SKIP() << "mscms is not handed a band without pixels";
#else
    std::vector<uint8_t> srgb = SrgbBytes();
    ColorWorld* world = CreateEx(Memory(srgb), ProfileResource("sGray.icm"));
    ASSERT_NE(world, nullptr);
    host_.ClearLogs();
    std::vector<uint8_t> gray(4);
    OxaBandDesc src = Band(4, 24, 0, nullptr);
    OxaBandDesc dst = Band(4, 8, 0, gray.data());
    EXPECT_EQ(cmm_->WorldApplyImageEx(h(), world, &src, &dst, 0), -134);
    EXPECT_EQ(cmm_->WorldApplyImage(h(), world, &src, &dst), -134);
    EXPECT_EQ(Lines(1), (std::vector<std::string>(
                            2, "OxaCmmIcmWorldApplyImage: Failed to apply transform; err: 87")));
#endif
}

// A resource that is there but is no profile: the opener ran and failed.
TEST_F(Icm, AResourceThatIsNoProfileCannotBeOpened) {
    // A halftone resource that exists but holds no profile: load, query and creation each fail
    // with -131 and each logs the opener's line, three in all.
    QuelDataLoc loc = ProfileResource("VardelS.600x600.hft");
    loc.pSection = "Halftones";
    void* profile = reinterpret_cast<void*>(0x99);
    EXPECT_EQ(cmm_->ProfileLoad(h(), &loc, &profile), -131);
    // The opener ran, so the out handle is nulled.
    EXPECT_EQ(profile, nullptr);
    ProfileInfo info{};
    EXPECT_EQ(cmm_->ProfileQuery(h(), &loc, &info), -131);
    std::vector<uint8_t> srgb = SrgbBytes();
    QuelDataLoc in = Memory(srgb);
    ColorWorld* world = reinterpret_cast<ColorWorld*>(0x99);
    EXPECT_EQ(cmm_->WorldCreateEx(h(), &in, &loc, 0, 0, &world), -131);
    EXPECT_EQ(world, nullptr);
    const std::string opened = "CmmIcmProfileLoad: Could not load the world from resources; "
                               "pSect: Halftones, lID: ";
    size_t failures = 0;
    for (const std::string& line : Lines(1))
        failures += line.rfind(opened, 0) == 0;
    EXPECT_EQ(failures, 3u) << ::testing::PrintToString(Lines(1));
}

} // namespace

namespace {

// The table maps flags to ICM flags: WCS_ALWAYS is added only for WorldCreate and only while 0x40
// is clear; 0x4002 adds fast translate for both and preserve black only for WorldCreate;
// 0xFFFFBFFD, with 0x4000 and 0x2 clear and 0x40 set, maps to nothing.
TEST(IcmFlags, WorldsFromSrgbTakeThreeFlagsWorldsBetweenProfilesOne) {
    struct Case {
        uint32_t flags;
        uint32_t create;
        uint32_t createEx;
    } cases[] = {
        {0x0, ICM_WCS_ALWAYS, 0},
        {0x40, 0, 0},
        {0x4002, ICM_FAST_TRANSLATE | ICM_PRESERVEBLACK | ICM_WCS_ALWAYS, ICM_FAST_TRANSLATE},
        {0x4042, ICM_FAST_TRANSLATE | ICM_PRESERVEBLACK, ICM_FAST_TRANSLATE},
        {0xFFFFBFFD, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CmmIcmCreateFlags(c.flags), c.create) << std::hex << c.flags;
        EXPECT_EQ(CmmIcmCreateExFlags(c.flags), c.createEx) << std::hex << c.flags;
    }
}

} // namespace
