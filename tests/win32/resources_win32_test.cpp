// Module resources on Windows: the generated files embedded by the resource script, found by
// name whatever the case, and ResourceLoad's retry with a quoted name, shown on resources
// written with UpdateResourceA into a copy of render.dll (windres cannot store such a name).
#include "color/resource_load.h"
#include "config/config_test_support.h"
#include "platform/platform.h"
#include "support/fake_host.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Turns a name into the integer form of ResourceLoad's identifier argument, which also takes plain
// numbers such as 7.
uintptr_t Name(const char* name) {
    return reinterpret_cast<uintptr_t>(name);
}

// Reads the whole generated file as bytes; a missing file gives an empty vector, which
// ExpectCarriesTheGeneratedFiles rejects before comparing.
std::vector<uint8_t> Generated(const std::string& name) {
    std::ifstream in(std::string(OXA_GENERATED_RESOURCES) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Copies the bytes ResourceLoad points at into a vector; on a nonzero code the result is empty and
// the code is left in *error for the caller to check.
std::vector<uint8_t> Load(const void* module, const char* section, uintptr_t identifier,
                          uint32_t* error) {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    *error = ResourceLoad(nullptr, module, section, identifier, &data, &size);
    return *error == 0 ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{};
}

// One embedded file: its section, the name it was stored under, and the same name in another mix
// of capitals.
struct Embedded {
    const char* section;
    const char* name;
    const char* spelled; // the same name as a caller may write it
};

const Embedded kEmbedded[] = {
    {"Profiles", "sGray.icm", "SGRAY.ICM"},
    {"Profiles", "sGrayInv.icm", "sgrayinv.icm"},
    {"Halftones", "VardelS.600x600.hft", "vardels.600X600.HFT"},
};

// Each file is loaded twice, by its stored name and by its other spelling, and both loads must
// return exactly the generated bytes.
void ExpectCarriesTheGeneratedFiles(const void* module) {
    for (const Embedded& e : kEmbedded) {
        std::vector<uint8_t> expected = Generated(e.name);
        ASSERT_FALSE(expected.empty()) << e.name;
        uint32_t error = 0;
        EXPECT_EQ(Load(module, e.section, Name(e.name), &error), expected) << e.name;
        EXPECT_EQ(Load(module, e.section, Name(e.spelled), &error), expected) << e.spelled;
        EXPECT_EQ(error, 0u);
    }
}

TEST(ResourcesWin32, TheProgramsOwnImageCarriesTheGeneratedFiles) {
    // The plug-in's objects are linked into this program with the resource script.
    EXPECT_EQ(PlatformModuleHandle(), GetModuleHandleA(nullptr));
    ExpectCarriesTheGeneratedFiles(PlatformModuleHandle());
}

TEST(ResourcesWin32, RenderDllCarriesTheGeneratedFiles) {
    ExpectCarriesTheGeneratedFiles(LoadedPlugin::Get().handle);
}

// Writes resources into a copy of render.dll and maps it as data.
class ResourcesWritten : public testing::Test {
  protected:
    // Copies the loaded render.dll, writes two resources into the copy's "PROFILES" section (one
    // named with literal quotes, one numbered 7), then maps the copy for reading.
    void SetUp() override {
        char dll[MAX_PATH];
        ASSERT_NE(
            GetModuleFileNameA(static_cast<HMODULE>(LoadedPlugin::Get().handle), dll, MAX_PATH),
            0u);
        copy_ = (dir_.path() / "copy.dll").string();
        ASSERT_TRUE(CopyFileA(dll, copy_.c_str(), FALSE));
        HANDLE update = BeginUpdateResourceA(copy_.c_str(), FALSE);
        ASSERT_NE(update, nullptr);
        WORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
        ASSERT_TRUE(UpdateResourceA(update, "PROFILES", "\"QUOTED.ICM\"", language,
                                    const_cast<uint8_t*>(kQuoted), sizeof kQuoted));
        ASSERT_TRUE(UpdateResourceA(update, "PROFILES", MAKEINTRESOURCEA(7), language,
                                    const_cast<uint8_t*>(kNumbered), sizeof kNumbered));
        // FALSE keeps the changes; they must be written before the copy is mapped, or the mapped
        // image would lack them.
        ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
        // LOAD_LIBRARY_AS_DATAFILE maps the image without running its code; its resources can
        // still be found.
        module_ = LoadLibraryExA(copy_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    // Different byte values, so a test can tell which resource a lookup returned.
    static constexpr uint8_t kQuoted[] = {4, 5, 6};
    static constexpr uint8_t kNumbered[] = {7};
    ScratchDir dir_;
    std::string copy_;
    HMODULE module_ = nullptr;
};

// "quoted.icm" finds the resource stored as "\"QUOTED.ICM\"", and "Profiles" finds "PROFILES":
// capitals do not matter, and the retry adds the quotes.
TEST_F(ResourcesWritten, ANameIsFoundWhereItWasStoredInQuotes) {
    uint32_t error = 0;
    EXPECT_EQ(Load(module_, "Profiles", Name("quoted.icm"), &error),
              std::vector<uint8_t>(std::begin(kQuoted), std::end(kQuoted)));
    EXPECT_EQ(error, 0u);
    // The copy keeps what windres stored.
    EXPECT_EQ(Load(module_, "Profiles", Name("sGray.icm"), &error), Generated("sGray.icm"));
}

// Id 8 fails without a second try, and the code it returns is also the platform's last error.
TEST_F(ResourcesWritten, IntegerIdsAreLookedUpOnce) {
    uint32_t error = 0;
    EXPECT_EQ(Load(module_, "Profiles", 7, &error),
              std::vector<uint8_t>(std::begin(kNumbered), std::end(kNumbered)));
    EXPECT_TRUE(Load(module_, "Profiles", 8, &error).empty());
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(PlatformGetLastError(), error);
}

// A missing name and a missing section give different system codes, even when the name exists in
// another section.
TEST_F(ResourcesWritten, MissingNamesAndSectionsAnswerTheSystemsCode) {
    uint32_t error = 0;
    EXPECT_TRUE(Load(module_, "Profiles", Name("none.icm"), &error).empty());
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_TRUE(Load(module_, "Screens", Name("quoted.icm"), &error).empty());
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

} // namespace
