// The user's default language on Windows is the system's (GetUserDefaultLangID); the POSIX
// layer's OXA_LANGID override has no say. The run that sets OXA_EXPECT_LANGID starts the
// program under a chosen system language.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(UserLanguage, IsTheSystemLanguage) {
    const char* expected = std::getenv("OXA_EXPECT_LANGID");
    if (expected == nullptr)
        GTEST_SKIP() << "needs a run under a chosen system language (OXA_EXPECT_LANGID)";
    EXPECT_EQ(PlatformUserDefaultLangId(), std::strtoul(expected, nullptr, 0));
}

} // namespace
