// ResourceLoad over a resource directory, the POSIX form of a module's resources.
#include "color/resource_load.h"
#include "platform/platform.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Separate arrays let a test compare the returned pointer with the array itself, which shows the
// data is answered in place.
const uint8_t kPlain[] = {1, 2, 3};
const uint8_t kQuoted[] = {4, 5};
const uint8_t kNumbered[] = {6};
// One section holds a plain name, a name stored inside quotes, and an entry with no name that is
// found by the integer id 7.
const OxaResourceEntry kEntries[] = {
    {"Profiles", "plain.icm", 0, kPlain, sizeof kPlain},
    {"Profiles", "\"quoted.icm\"", 0, kQuoted, sizeof kQuoted},
    {"Profiles", nullptr, 7, kNumbered, sizeof kNumbered},
};
// The entry count 3 matches the three rows of kEntries.
const OxaResourceDir kModule = {OXA_RESOURCE_DIR_MAGIC, OXA_RESOURCE_DIR_VERSION, 3, 0, kEntries};

// A name is passed as its pointer value, while an integer id such as 7 is passed as itself.
uintptr_t Name(const char* name) {
    return reinterpret_cast<uintptr_t>(name);
}

// Windows modules hold their resources in the image (tests/win32 looks them up there).
#ifdef _WIN32
#define OXA_SKIP_ON_WINDOWS() GTEST_SKIP() << "the resource directory is the POSIX module form"
#else
#define OXA_SKIP_ON_WINDOWS()
#endif

TEST(ResourceLoad, FindsNamesPlainOrQuotedAndIntegerIds) {
    OXA_SKIP_ON_WINDOWS();
    struct Case {
        uintptr_t identifier;
        const uint8_t* bytes;
        uint64_t size;
    } cases[] = {
        {Name("plain.icm"), kPlain, 3}, {Name("quoted.icm"), kQuoted, 2}, {7, kNumbered, 1}};
    for (const Case& c : cases) {
        const uint8_t* data = nullptr;
        uint64_t size = 0;
        EXPECT_EQ(ResourceLoad("folder", &kModule, "Profiles", c.identifier, &data, &size), 0u);
        EXPECT_EQ(data, c.bytes);
        EXPECT_EQ(size, c.size);
        // Null is accepted both for the first argument and for the size output.
        EXPECT_EQ(ResourceLoad(nullptr, &kModule, "Profiles", c.identifier, &data, nullptr), 0u);
    }
}

TEST(ResourceLoad, AnswersThePlatformsErrorCode) {
    OXA_SKIP_ON_WINDOWS();
    // Preset to non-null so the last check can show that failures leave the output alone.
    const uint8_t* data = kPlain;
    // Cleared first, so the following check shows that ResourceLoad itself set the last error.
    PlatformSetLastError(0);
    EXPECT_EQ(ResourceLoad(nullptr, &kModule, "Profiles", Name("none.icm"), &data, nullptr),
              OXA_ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(PlatformGetLastError(), OXA_ERROR_RESOURCE_NAME_NOT_FOUND);
    // An unused id fails the same way as an unknown name; an unknown section gives the type error
    // instead.
    EXPECT_EQ(ResourceLoad(nullptr, &kModule, "Profiles", 8, &data, nullptr),
              OXA_ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(ResourceLoad(nullptr, &kModule, "Halftones", Name("plain.icm"), &data, nullptr),
              OXA_ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(data, kPlain); // untouched
}

// Reads the resources built into the library itself, on every platform, and requires each one to
// be more than 10 bytes.
TEST(ResourceLoad, TheLibraryCarriesItsProfilesAndHalftone) {
    for (auto [section, name] :
         {std::pair{"Profiles", "sGray.icm"}, std::pair{"Profiles", "sGrayInv.icm"},
          std::pair{"Halftones", "VardelS.600x600.hft"}}) {
        const uint8_t* data = nullptr;
        uint64_t size = 0;
        ASSERT_EQ(ResourceLoad(nullptr, PlatformModuleHandle(), section, Name(name), &data, &size),
                  0u)
            << name;
        EXPECT_GT(size, 10u);
    }
#ifndef _WIN32
    EXPECT_EQ(PlatformModuleHandle(), &g_ResourceDir);
#endif
}

} // namespace
