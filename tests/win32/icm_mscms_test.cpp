// The "WINDOWS_ICM" backend on mscms through the record's slots: worlds from the standard sRGB
// space, and bands of several rows. Under Wine, CreateProfileFromLogColorSpaceA is a stub and
// TranslateBitmapBits ignores the strides (it converts width x rows pixels in one run); the
// tests expect what Wine does there and say so.
#include "color/cmm.h"
#include "color/color_fixture.h"
#include "platform/platform.h"
#include "support/wine.h"

#include <lcms2.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class IcmMscms : public ColorTest {
  protected:
    void SetUp() override {
        ColorTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(ActivateWindowsIcm(cmm_.get()));
    }
    void TearDown() override {
        if (world_ != nullptr)
            cmm_->WorldDestroy(h(), world_);
        OxaCmmTerminate(cmm_.get());
        ColorTest::TearDown();
    }
    void* h() const { return cmm_->hBackend; }

    static QuelDataLoc GrayResource() {
        QuelDataLoc loc{};
        loc.uKind = QUEL_DATALOC_RESOURCE_NAME;
        loc.pData = PlatformModuleHandle();
        loc.pSection = "Profiles";
        loc.pName = "sGray.icm";
        return loc;
    }

    // An sRGB-to-gray world between two described profiles.
    void CreateBetweenProfiles() {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(srgb, nullptr, &size);
        srgb_.resize(size);
        cmsSaveProfileToMem(srgb, srgb_.data(), &size);
        cmsCloseProfile(srgb);
        QuelDataLoc in{};
        in.uKind = QUEL_DATALOC_MEMORY;
        in.pData = srgb_.data();
        in.cbSize = size;
        QuelDataLoc out = GrayResource();
        ASSERT_EQ(cmm_->WorldCreateEx(h(), &in, &out, 0, 0, &world_), 0);
    }

    static OxaBandDesc Band(uint8_t bits, int32_t width, int32_t rows, int32_t stride,
                            uint8_t* pixels) {
        OxaBandDesc band{};
        band.iWidth = width;
        band.iHeight = rows;
        OxaBandPlane& plane = band.planes[0];
        plane.ucBitsPerPixel = bits;
        plane.uPresent = 1;
        plane.iWidth = width;
        plane.iRows = rows;
        plane.iStride = stride;
        plane.pData = pixels;
        return band;
    }

    // Converts `rows` rows of blue-first 8-bit pixels into gray with the given strides.
    std::vector<uint8_t> ToGray(const std::vector<uint8_t>& pixels, int32_t width, int32_t rows,
                                int32_t inStride, int32_t outStride) {
        std::vector<uint8_t> gray(static_cast<size_t>(outStride) * rows, 0x5A);
        OxaBandDesc src = Band(24, width, rows, inStride, const_cast<uint8_t*>(pixels.data()));
        OxaBandDesc dst = Band(8, width, rows, outStride, gray.data());
        EXPECT_EQ(cmm_->WorldApplyImageEx(h(), world_, &src, &dst, 0), 0);
        return gray;
    }

    std::unique_ptr<OxaCmm> cmm_ = std::make_unique<OxaCmm>();
    ColorWorld* world_ = nullptr;
    std::vector<uint8_t> srgb_;
};

TEST_F(IcmMscms, WorldsFromSrgbNeedTheSystemsSrgbProfile) {
    QuelDataLoc out = GrayResource();
    int32_t status = cmm_->WorldCreate(h(), &out, 0, 0, nullptr, &world_);
    if (RunningUnderWine()) {
        // Wine's CreateProfileFromLogColorSpaceA always fails: nothing is opened or made.
        EXPECT_EQ(status, -132);
        EXPECT_EQ(world_, nullptr);
        ASSERT_EQ(Lines(1).size(), 1u);
        EXPECT_EQ(Lines(1)[0].rfind("OxaCmmIcmWorldCreate: Could not build sRGB profile; err: ", 0),
                  0u);
        return;
    }
    ASSERT_EQ(status, 0);
    ASSERT_NE(world_, nullptr);
    std::vector<uint8_t> white = {255, 255, 255};
    EXPECT_EQ(ToGray(white, 1, 1, 3, 4)[0], 255);
}

// Two rows of three pixels: red, green, blue, then white, black, gray (blue first).
const std::vector<uint8_t> kRows = {0,   0,   255, 0, 255, 0, 255, 0,   0,
                                    255, 255, 255, 0, 0,   0, 128, 128, 128};

TEST_F(IcmMscms, BandsOfContiguousRowsConvertRowByRow) {
    CreateBetweenProfiles();
    ASSERT_NE(world_, nullptr);
    std::vector<uint8_t> expected;
    for (int row = 0; row < 2; ++row) {
        std::vector<uint8_t> one(kRows.begin() + row * 9, kRows.begin() + row * 9 + 9);
        std::vector<uint8_t> gray = ToGray(one, 3, 1, 9, 3);
        expected.insert(expected.end(), gray.begin(), gray.end());
    }
    EXPECT_EQ(expected[3], 255);
    EXPECT_EQ(expected[4], 0);
    EXPECT_EQ(ToGray(kRows, 3, 2, 9, 3), expected);
}

TEST_F(IcmMscms, BandsOfPaddedRowsConvertRowByRow) {
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine's TranslateBitmapBits ignores the strides";
    CreateBetweenProfiles();
    ASSERT_NE(world_, nullptr);
    std::vector<uint8_t> contiguous = ToGray(kRows, 3, 2, 9, 3);
    std::vector<uint8_t> padded(24, 0xEE); // rows of 12 bytes in, 4 bytes out
    std::copy(kRows.begin(), kRows.begin() + 9, padded.begin());
    std::copy(kRows.begin() + 9, kRows.end(), padded.begin() + 12);
    std::vector<uint8_t> gray = ToGray(padded, 3, 2, 12, 4);
    EXPECT_EQ(std::vector<uint8_t>(gray.begin(), gray.begin() + 3),
              std::vector<uint8_t>(contiguous.begin(), contiguous.begin() + 3));
    EXPECT_EQ(std::vector<uint8_t>(gray.begin() + 4, gray.begin() + 7),
              std::vector<uint8_t>(contiguous.begin() + 3, contiguous.end()));
}

} // namespace
