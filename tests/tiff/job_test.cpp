// The dump inside whole jobs through the plug-in's exports: saveTiffs=1 in the INI gives one
// file per side in the configured folder holding exactly the bands sent; a link at a file
// name, a folder holding '%', a job cancelled in the middle of a side, whose halftone set still
// goes back to the host, and on Windows the user whose identity the files are created under
// and the links another user may plant at a name.
#include "job/job_host.h"

#include "dump_support.h"
#include "packed.h"
#include "support/output_folder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using tifftest::PackedGet;

constexpr int32_t kDpi = 100;
constexpr int32_t kWidth = 203; // 2.03 inches: the last byte of each row is partly padding
constexpr int32_t kLength = 150;

// One side's pixels as the host renders them, one bit per pixel.
struct SidePixels {
    int32_t rowBytes = (kWidth + 7) / 8;
    std::vector<uint8_t> bits;
    std::vector<bool> delivered; // rows some band carried

    explicit SidePixels(uint32_t seed) : bits(size_t(rowBytes) * kLength), delivered(kLength) {
        std::mt19937 rng(seed);
        for (auto& b : bits)
            b = static_cast<uint8_t>(rng());
    }
    OxaBandDesc Band(int32_t y, int32_t height) {
        OxaBandDesc band{};
        band.uFormat = OCM_FORMAT_GRAY1;
        band.iY = y;
        band.iWidth = kWidth;
        band.iHeight = height;
        OxaBandPlane& plane = band.planes[0];
        plane.ucBitsPerPixel = 1;
        plane.uPresent = 1;
        plane.iWidth = kWidth;
        plane.iRows = height;
        plane.iStride = rowBytes;
        plane.pData = bits.data() + size_t(y) * rowBytes;
        for (int32_t r = y; r < y + height; ++r)
            delivered[r] = true;
        return band;
    }
};

std::vector<void*>& FreedHalftones() {
    static std::vector<void*> freed;
    return freed;
}

void RecordingHalftoneFree(void* set) {
    FreedHalftones().push_back(set);
    HostHalftoneFree(set);
}

class JobWithDump : public ::testing::Test {
  protected:
    explicit JobWithDump(const std::string& folder)
        : output_(dir_ / folder), variable_(output_.c_str()) {}

    void SetUp() override {
        fs::create_directory(output_);
        std::ofstream(dir_ / "job.ini") << "[dump]\nsaveTiffs=1\n";
        OxaHostServices& s = host_.services();
        s.jbigCreate = &jobtest::SilentEncoderCreate;
        s.jbigFree = &jobtest::SilentEncoderFree;
        s.jbigStartPage = &jobtest::SilentEncoderStartPage;
        s.jbigEncodeLines = &jobtest::SilentEncoderEncode;
        s.jbigFinish = &jobtest::SilentEncoderFinish;
        HostHalftoneFillServices(&s);
        HostColorEngineFillServices(&s);
        s.htFree = &RecordingHalftoneFree;
        FreedHalftones().clear();
        std::string args = "render," + (dir_ / "job.ini") + ",dump";
        ASSERT_EQ(host_.Initialize(args.c_str()), 0);
        ASSERT_EQ(host_.state()->config.bSaveTiffs, 1u);
        OxaUserContextInfo user{};
        user.pUserContext = identity_;
        ASSERT_EQ(host_.Call<OxaOpSetUserContext>(OXA_OP_SET_USER_CONTEXT, &user), 0);
        OxaDocInfo doc{};
        ASSERT_EQ(host_.Call<OxaOpDocBeginEx>(OXA_OP_DOC_BEGIN_EX, &doc), 0);
    }

    int32_t SheetBegin() {
        OxaSheetInfo sheet = jobtest::Sheet(kDpi, kDpi, kWidth * 10, kLength * 10);
        return host_.Call<OxaOpSheetBegin>(OXA_OP_SHEET_BEGIN, &sheet);
    }
    int32_t SideBegin() {
        OxaSideInfo side{};
        side.rect = {0, 0, kWidth, kLength};
        return host_.Call<OxaOpSideBeginEx>(OXA_OP_SIDE_BEGIN_EX, &side);
    }
    int32_t Band(const OxaBandDesc& band) { return host_.Call<OxaOpBand>(OXA_OP_BAND, &band); }
    int32_t Plain(unsigned slot) { return host_.Call<OxaOpPlain>(slot); }

    // A side of three bands with a gap between the second and third and blank rows at the end.
    void SendSide(SidePixels& side) {
        ASSERT_EQ(SideBegin(), 0);
        EXPECT_EQ(Band(side.Band(0, 40)), 0);
        EXPECT_EQ(Band(side.Band(40, 40)), 0);
        EXPECT_EQ(Band(side.Band(90, 50)), 0);
        EXPECT_EQ(Plain(OXA_OP_SIDE_END), 0);
    }

    // The file holds the side: the bands' pixels where they were delivered, elsewhere the
    // blank checkerboard of 1-bit files.
    void ExpectFileHolds(const std::string& name, const SidePixels& side) {
        std::string path = output_ + "/" + name;
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr) << path;
        uint32_t width = 0, length = 0;
        uint16_t photometric = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        EXPECT_EQ(width, uint32_t(kWidth));
        EXPECT_EQ(length, uint32_t(kLength));
        EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
        std::vector<uint8_t> row(TIFFScanlineSize(tif));
        for (int32_t r = 0; r < kLength; ++r) {
            ASSERT_EQ(TIFFReadScanline(tif, row.data(), uint32_t(r), 0), 1);
            const uint8_t* want = side.bits.data() + size_t(r) * side.rowBytes;
            for (int32_t x = 0; x < kWidth; ++x) {
                unsigned expected = side.delivered[r] ? PackedGet(want, 1, x) : (r + x) % 2;
                ASSERT_EQ(PackedGet(row.data(), 1, x), expected) << name << " row " << r;
            }
        }
        TIFFClose(tif);
        EXPECT_EQ(tifftest::TiffinfoComplaints(path), "");
    }

    tifftest::ScratchDir dir_;
    std::string output_;
    ScopedOutputFolder variable_;
    void* identity_ = nullptr; // the host's user context value, set before the document
    FakeHost host_;
};

class TiffJob : public JobWithDump {
  protected:
    TiffJob() : JobWithDump("out") {}
};

TEST_F(TiffJob, EverySideOfAJobIsWrittenAsItsOwnFile) {
    SidePixels front(1), back(2), next(3);
    ASSERT_EQ(SheetBegin(), 0);
    SendSide(front);
    SendSide(back);
    EXPECT_EQ(Plain(OXA_OP_SHEET_END), 0);
    ASSERT_EQ(SheetBegin(), 0);
    SendSide(next);
    EXPECT_EQ(Plain(OXA_OP_SHEET_END), 0);
    EXPECT_EQ(Plain(OXA_OP_DOC_END), 0);
    EXPECT_EQ(Plain(OXA_OP_JOB_END), 0);

    ExpectFileHolds("gsm0.sht000.0.tif", front);
    ExpectFileHolds("gsm0.sht000.1.tif", back);
    ExpectFileHolds("gsm0.sht001.0.tif", next);
    EXPECT_EQ(std::distance(fs::directory_iterator(output_), fs::directory_iterator()), 3);
}

TEST_F(TiffJob, ALinkAtTheNextNameCostsOnlyThatSidesFile) {
#ifdef _WIN32
    GTEST_SKIP() << "a POSIX symbolic link; the links of Windows are TiffJobPlanted's";
#else
    const std::string target = dir_ / "victim";
    { std::ofstream(target) << "keep me"; }
    ASSERT_EQ(symlink(target.c_str(), (output_ + "/gsm0.sht000.0.tif").c_str()), 0);

    SidePixels front(4), back(5);
    ASSERT_EQ(SheetBegin(), 0);
    ASSERT_EQ(SideBegin(), -1);
    EXPECT_TRUE(host_.HasLog("OxaSideBeginEx", "Failed to open TIFF image; sht: 0, side: 0"));
    EXPECT_TRUE(host_.HasLog("TiffOpenV", "Failed to create TIFF lib object; nm: " + output_ +
                                              "/gsm0.sht000.0.tif"));
    EXPECT_EQ(Band(front.Band(0, 40)), 0); // the printer still gets the band
    EXPECT_EQ(Plain(OXA_OP_SIDE_END), 0);
    SendSide(back);

    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    EXPECT_TRUE(fs::is_symlink(output_ + "/gsm0.sht000.0.tif"));
    ExpectFileHolds("gsm0.sht000.1.tif", back);
#endif
}

TEST_F(TiffJob, TerminateInTheMiddleOfASideLeavesAReadableFile) {
    SidePixels side(6);
    ASSERT_EQ(SheetBegin(), 0);
    ASSERT_EQ(SideBegin(), 0);
    EXPECT_EQ(Band(side.Band(0, 40)), 0);
    void* halftone = host_.state()->hHalftone;
    ASSERT_NE(halftone, nullptr);
    EXPECT_EQ(host_.Terminate(), 0); // the sanitizer build reports a leaked file or state
    ExpectFileHolds("gsm0.sht000.0.tif", side);
    EXPECT_EQ(FreedHalftones(), std::vector<void*>{halftone});
}

// A folder whose name holds printf directives: the files land in exactly that folder.
class TiffJobPercentFolder : public JobWithDump {
  protected:
    TiffJobPercentFolder() : JobWithDump("a%s%n%x%d") {}
};

TEST_F(TiffJobPercentFolder, FilesLandInExactlyThatFolder) {
    SidePixels side(7);
    ASSERT_EQ(SheetBegin(), 0);
    SendSide(side);
    ExpectFileHolds("gsm0.sht000.0.tif", side);
    EXPECT_EQ(std::distance(fs::directory_iterator(output_), fs::directory_iterator()), 1);
}

// The user the host names: its identity is taken around each file's creation (Windows; POSIX
// has no thread identity, and the value has no effect there).
class TiffJobAsUser : public JobWithDump {
  protected:
    TiffJobAsUser() : JobWithDump("out") {}
#ifdef _WIN32
    ~TiffJobAsUser() override {
        if (identity_ != nullptr)
            CloseHandle(identity_);
    }
    // An impersonation token of this process's own user.
    static void* OwnUserToken() {
        HANDLE process = nullptr, token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process)) {
            DuplicateToken(process, SecurityImpersonation, &token);
            CloseHandle(process);
        }
        return token;
    }
    // Whether the calling thread still acts under another identity.
    static bool Impersonating() {
        HANDLE token = nullptr;
        if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token))
            return false;
        CloseHandle(token);
        return true;
    }
#endif
};

class TiffJobAsUserWithToken : public TiffJobAsUser {
  protected:
    TiffJobAsUserWithToken() {
#ifdef _WIN32
        identity_ = OwnUserToken();
#endif
    }
};

TEST_F(TiffJobAsUserWithToken, FilesAreCreatedAndTheThreadActsAsItselfAgain) {
#ifndef _WIN32
    GTEST_SKIP() << "POSIX has no thread identity";
#else
    ASSERT_NE(identity_, nullptr);
    SidePixels side(8);
    ASSERT_EQ(SheetBegin(), 0);
    ASSERT_EQ(SideBegin(), 0);
    EXPECT_FALSE(Impersonating());
    EXPECT_EQ(Band(side.Band(0, 40)), 0);
    EXPECT_EQ(Band(side.Band(40, 40)), 0);
    EXPECT_EQ(Band(side.Band(90, 50)), 0);
    EXPECT_EQ(Plain(OXA_OP_SIDE_END), 0);
    ExpectFileHolds("gsm0.sht000.0.tif", side);
#endif
}

// A value that is no access token: the identity cannot be taken, so the side gets no file
// rather than one created under the driver's own identity; the printer still gets the side.
class TiffJobAsUserWithoutToken : public TiffJobAsUser {
  protected:
    TiffJobAsUserWithoutToken() {
#ifdef _WIN32
        identity_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
#endif
    }
};

TEST_F(TiffJobAsUserWithoutToken, AnIdentityThatCannotBeTakenCostsOnlyTheFile) {
#ifndef _WIN32
    GTEST_SKIP() << "POSIX has no thread identity";
#else
    ASSERT_NE(identity_, nullptr);
    ASSERT_FALSE(SetThreadToken(nullptr, identity_));
    const std::string error = std::to_string(GetLastError());
    SidePixels side(9);
    ASSERT_EQ(SheetBegin(), 0);
    host_.ClearOutput();
    EXPECT_EQ(SideBegin(), -1);
    EXPECT_TRUE(
        host_.HasLog("TiffOpenV", "Failed to impersonate user for TIFF image; err: " + error));
    EXPECT_TRUE(host_.HasLog("OxaSideBeginEx", "Failed to open TIFF image; sht: 0, side: 0"));
    for (const LogLine& line : host_.logs())
        EXPECT_EQ(line.text.find("Failed to create TIFF lib object"), std::string::npos);
    EXPECT_EQ(Band(side.Band(0, 40)), 0);
    EXPECT_EQ(Plain(OXA_OP_SIDE_END), 0);
    EXPECT_EQ(Plain(OXA_OP_SHEET_END), 0);
    EXPECT_EQ(Plain(OXA_OP_DOC_END), 0);
    EXPECT_EQ(Plain(OXA_OP_JOB_END), 0);
    EXPECT_NE(host_.OutputText().find("@PJL SET PAGESTATUS=START"), std::string::npos);
    EXPECT_NE(host_.OutputText().find("@PJL SET PAGESTATUS=END"), std::string::npos);
    EXPECT_FALSE(Impersonating());
    EXPECT_TRUE(fs::is_empty(output_));
#endif
}

#ifdef _WIN32
// The id of the token the calling thread acts under; zero when it acts as the process.
LUID ThreadTokenId() {
    LUID id{};
    HANDLE token = nullptr;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        TOKEN_STATISTICS statistics{};
        DWORD size = 0;
        if (GetTokenInformation(token, TokenStatistics, &statistics, sizeof statistics, &size))
            id = statistics.TokenId;
        CloseHandle(token);
    }
    return id;
}

// The calling thread acts under a copy of the process's token while the object lives, as a
// host's thread that impersonates its client does.
class ActingForAUser {
  public:
    ActingForAUser() : ok_(ImpersonateSelf(SecurityImpersonation) != FALSE) {}
    ~ActingForAUser() { RevertToSelf(); }
    ActingForAUser(const ActingForAUser&) = delete;
    ActingForAUser& operator=(const ActingForAUser&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_;
};

// The host's thread already acts for a user when it begins the side: after the file is created
// under the identity the host named, the thread acts under its own token again, not as the
// process.
TEST_F(TiffJobAsUserWithToken, AThreadThatActedForAUserDoesSoAgainAfterTheFileIsCreated) {
    ASSERT_NE(identity_, nullptr);
    ActingForAUser host;
    ASSERT_TRUE(host.ok());
    LUID before = ThreadTokenId();
    ASSERT_TRUE(before.LowPart != 0 || before.HighPart != 0);
    SidePixels side(10);
    ASSERT_EQ(SheetBegin(), 0);
    ASSERT_EQ(SideBegin(), 0);
    LUID after = ThreadTokenId();
    EXPECT_EQ(after.LowPart, before.LowPart);
    EXPECT_EQ(after.HighPart, before.HighPart);
    EXPECT_EQ(Band(side.Band(0, 40)), 0);
    EXPECT_EQ(Band(side.Band(40, 40)), 0);
    EXPECT_EQ(Band(side.Band(90, 50)), 0);
    EXPECT_EQ(Plain(OXA_OP_SIDE_END), 0);
    ExpectFileHolds("gsm0.sht000.0.tif", side);
}

// What another user may plant at the next name on Windows: a second name of a file of theirs
// (a hard link) or a symbolic link to it. The side gets no file, the planted file keeps its
// contents, and the next side's file is written as usual.
struct Plant {
    const char* name;
    BOOL (*make)(const char* at, const char* target);
};
const Plant kPlants[] = {
    {"HardLink",
     [](const char* at, const char* target) { return CreateHardLinkA(at, target, nullptr); }},
    {"SymbolicLink",
     [](const char* at, const char* target) {
         return CreateSymbolicLinkA(at, target, 0) ? TRUE : FALSE;
     }},
};

void PrintTo(const Plant& plant, std::ostream* out) {
    *out << plant.name;
}

class TiffJobPlanted : public TiffJob, public ::testing::WithParamInterface<Plant> {};

TEST_P(TiffJobPlanted, AFilePlantedAtTheNextNameKeepsItsContents) {
    const std::string victim = dir_ / "victim";
    { std::ofstream(victim) << "keep me"; }
    const std::string name = output_ + tifftest::kAddedSeparator + "gsm0.sht000.0.tif";
    // Wine 8's CreateSymbolicLinkA answers success and makes nothing.
    if (!GetParam().make(name.c_str(), victim.c_str()) ||
        GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "this system makes no " << GetParam().name << " here";

    SidePixels front(11), back(12);
    ASSERT_EQ(SheetBegin(), 0);
    ASSERT_EQ(SideBegin(), -1);
    EXPECT_TRUE(host_.HasLog("OxaSideBeginEx", "Failed to open TIFF image; sht: 0, side: 0"));
    EXPECT_TRUE(host_.HasLog("TiffOpenV", "Failed to create TIFF lib object; nm: " + name));
    EXPECT_EQ(Band(front.Band(0, 40)), 0); // the printer still gets the band
    EXPECT_EQ(Plain(OXA_OP_SIDE_END), 0);
    SendSide(back);

    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    ExpectFileHolds("gsm0.sht000.1.tif", back);
}

INSTANTIATE_TEST_SUITE_P(Windows, TiffJobPlanted, ::testing::ValuesIn(kPlants),
                         [](const ::testing::TestParamInfo<Plant>& info) {
                             return std::string(info.param.name);
                         });
#endif

} // namespace
