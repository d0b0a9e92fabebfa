// FileOpen on CreateFileA: what only Windows shows, the sharing that goes with the access
// and the attributes of a temporary file. The creation codes are tested on every platform.
#include "config/config_test_support.h"
#include "config/file_open.h"
#include "support/wine.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

constexpr uint32_t kSharingViolation = ERROR_SHARING_VIOLATION;

struct SharingCase {
    const char* name;
    uint32_t first;  // flags of the open that holds the file
    uint32_t second; // flags of another open meanwhile
    uint32_t error;  // what the second open answers
};

// Write access shares writing only; read-only access shares reading.
const SharingCase kSharingCases[] = {
    {"reader, then reader", OXA_FILE_READ, OXA_FILE_READ, 0},
    {"reader, then writer", OXA_FILE_READ, OXA_FILE_WRITE, kSharingViolation},
    {"writer, then reader", OXA_FILE_WRITE, OXA_FILE_READ, kSharingViolation},
    {"writer, then writer", OXA_FILE_WRITE, OXA_FILE_WRITE, 0},
    {"reader-writer, then writer", OXA_FILE_READ | OXA_FILE_WRITE, OXA_FILE_WRITE,
     kSharingViolation},
};

TEST(FileOpenWin32, SharesWhatTheAccessSays) {
    for (const SharingCase& c : kSharingCases) {
        ScratchDir dir;
        std::string path = dir.Write("shared.bin", "data");
        PlatformFile* first = nullptr;
        ASSERT_EQ(FileOpen(path.c_str(), c.first, &first), 0u) << c.name;
        PlatformFile* second = nullptr;
        EXPECT_EQ(FileOpen(path.c_str(), c.second, &second), c.error) << c.name;
        EXPECT_EQ(second != nullptr, c.error == 0) << c.name;
        PlatformFileClose(second);
        PlatformFileClose(first);
    }
}

TEST(FileOpenWin32, TemporaryFileIsMarkedAndGoneAfterClose) {
    ScratchDir dir;
    std::string path = (dir.path() / "scratch.tmp").string();
    PlatformFile* file = nullptr;
    ASSERT_EQ(
        FileOpen(path.c_str(), OXA_FILE_WRITE | OXA_FILE_CREATE_NEW | OXA_FILE_TEMPORARY, &file),
        0u);
    DWORD attributes = GetFileAttributesA(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    // Wine keeps no temporary attribute on its files.
    if (!RunningUnderWine()) {
        EXPECT_NE(attributes & FILE_ATTRIBUTE_TEMPORARY, 0u);
    }
    PlatformFileClose(file);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A file that is created new while another holds the name open fails as "exists", not as a
// sharing violation: the creation code is checked first.
TEST(FileOpenWin32, CreateNewOnAnOpenFileReportsItExists) {
    ScratchDir dir;
    std::string path = dir.Write("held.bin", "x");
    PlatformFile* held = nullptr;
    ASSERT_EQ(FileOpen(path.c_str(), OXA_FILE_WRITE, &held), 0u);
    PlatformFile* file = nullptr;
    EXPECT_EQ(FileOpen(path.c_str(), OXA_FILE_WRITE | OXA_FILE_CREATE_NEW, &file),
              static_cast<uint32_t>(ERROR_FILE_EXISTS));
    PlatformFileClose(held);
}

} // namespace
