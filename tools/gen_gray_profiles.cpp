// Writes the library's two gray ICC profiles into the folder given as the only argument:
//   sGray.icm     gray with the sRGB tone curve, device value 0 black and 255 white, for
//                 8-bit gray devices;
//   sGrayInv.icm  the same curve mirrored, device value 0 white and 255 black: the ink
//                 values of the 1-bit device format.
// Version 2.1 output-class profiles (a white point and a gray tone curve), which every
// colour engine reads. The creation date is fixed so that builds are reproducible.
#include <cmath>
#include <cstdio>
#include <lcms2.h>
#include <string>
#include <vector>

namespace {

constexpr int kCurvePoints = 4096;

// The sRGB transfer function from device value to linear light, both 0 to 1.
double SrgbToLinear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

cmsToneCurve* SrgbCurve() {
    const cmsFloat64Number params[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

cmsToneCurve* InvertedSrgbCurve() {
    std::vector<cmsUInt16Number> table(kCurvePoints);
    for (int i = 0; i < kCurvePoints; ++i) {
        double linear = SrgbToLinear(1.0 - static_cast<double>(i) / (kCurvePoints - 1));
        table[i] = static_cast<cmsUInt16Number>(std::lround(linear * 65535.0));
    }
    return cmsBuildTabulatedToneCurve16(nullptr, kCurvePoints, table.data());
}

bool SetText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    bool ok =
        mlu != nullptr && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

// Replaces the header's creation date (bytes 24 to 35: year, month, day, hour, minute,
// second, each big-endian 16 bits) by 2024-01-01 00:00:00.
void FixCreationDate(std::vector<unsigned char>& bytes) {
    const unsigned fields[6] = {2024, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        bytes[24 + 2 * i] = static_cast<unsigned char>(fields[i] >> 8);
        bytes[25 + 2 * i] = static_cast<unsigned char>(fields[i] & 0xFF);
    }
}

bool WriteProfile(const std::string& path, cmsToneCurve* curve, const char* description) {
    cmsHPROFILE profile = curve != nullptr ? cmsCreateGrayProfile(cmsD50_xyY(), curve) : nullptr;
    cmsFreeToneCurve(curve);
    if (profile == nullptr)
        return false;
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    bool ok = SetText(profile, cmsSigProfileDescriptionTag, description) &&
              SetText(profile, cmsSigCopyrightTag, "No copyright, use freely");
    cmsUInt32Number size = 0;
    ok = ok && cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    ok = ok && size >= 128 && cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    if (!ok)
        return false;
    FixCreationDate(bytes);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    std::string folder = std::string(argv[1]) + "/";
    if (!WriteProfile(folder + "sGray.icm", SrgbCurve(), "sGray") ||
        !WriteProfile(folder + "sGrayInv.icm", InvertedSrgbCurve(), "sGray inverted (ink)")) {
        std::fprintf(stderr, "%s: cannot write the gray profiles into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
