// The TIFF dump's folder on Windows: the registry value "OutputDir" under HKLM
// "SOFTWARE\Corvane Halden", ending in a separator, and "c:\temp\" without a usable value.
#include "support/output_folder.h"
#include "tiff/tiff_dump.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

std::string OutputDir() {
    char folder[TIFF_NAME_SIZE];
    return OxaTiffOutputDir(folder);
}

TEST(TiffFolderWin32, TextValuesEndInASeparator) {
    struct Case {
        std::string value;
        std::string folder;
    };
    const std::string longest(258, 'd'); // with the separator and the NUL: 260 bytes
    const Case cases[] = {
        {"D:\\dumps", "D:\\dumps\\"},
        {"D:/dumps/", "D:/dumps/"},
        {"D:\\dumps\\", "D:\\dumps\\"},
        {"", "\\"},
        {longest, longest + "\\"},
        {longest + "d", "c:\\temp\\"}, // no room for the separator
        {std::string(300, 'd'), "c:\\temp\\"},
    };
    for (const Case& c : cases) {
        ScopedOutputFolder folder(c.value.c_str());
        EXPECT_EQ(OutputDir(), c.folder) << c.value;
    }
}

TEST(TiffFolderWin32, WithoutTheValueOrTheKeyTheFolderIsTheDefault) {
    ScopedOutputFolder noValue(nullptr);
    EXPECT_EQ(OutputDir(), "c:\\temp\\");
    // The key goes too when nothing else is in it; it comes back with the value restored.
    if (RegDeleteKeyA(HKEY_LOCAL_MACHINE, ScopedOutputFolder::kKey) == ERROR_SUCCESS) {
        HKEY key = nullptr;
        EXPECT_NE(
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, ScopedOutputFolder::kKey, 0, KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
    }
    EXPECT_EQ(OutputDir(), "c:\\temp\\");
}

TEST(TiffFolderWin32, OnlyTextIsAFolder) {
    ScopedOutputFolder folder("D:\\kept");
    const DWORD number = 7;
    ASSERT_TRUE(ScopedOutputFolder::WriteRaw(REG_DWORD, &number, sizeof number));
    EXPECT_EQ(OutputDir(), "c:\\temp\\");
    // Text stored without its terminating NUL.
    ASSERT_TRUE(ScopedOutputFolder::WriteRaw(REG_SZ, "E:\\raw", 6));
    EXPECT_EQ(OutputDir(), "E:\\raw\\");
    // Text whose bytes fill the whole buffer without a NUL.
    const std::string full(TIFF_NAME_SIZE, 'f');
    ASSERT_TRUE(ScopedOutputFolder::WriteRaw(REG_SZ, full.data(), TIFF_NAME_SIZE));
    EXPECT_EQ(OutputDir(), "c:\\temp\\");
}

TEST(TiffFolderWin32, ThePatternFollowsTheFolder) {
    ScopedOutputFolder folder("D:\\dumps");
    char pattern[TIFF_PATTERN_SIZE];
    OxaTiffPatternBuild(pattern);
    EXPECT_STREQ(pattern, "D:\\dumps\\gsm%d.sht%03d.%d.tif");
}

} // namespace
