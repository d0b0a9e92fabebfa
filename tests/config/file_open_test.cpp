// FileOpen's mode flags on the real file system.
#include "config/config_test_support.h"
#include "config/file_open.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Returns the whole file as bytes, or an empty string if it cannot be opened.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct OpenCase {
    const char* name;
    uint32_t flags;
    bool exists;       // the file is there before the call, holding "old"
    uint32_t error;    // expected result
    bool existsAfter;  // after the file was closed again
    uint64_t sizeOpen; // size while open
};

// Existing files hold "old", so a sizeOpen of 3 means the content was kept, and 0 means it was
// truncated or newly created. A failing open leaves an existing file in place. The unknown
// creation codes 0x40, 0x60 and 0x70 fail without creating or removing anything. The temporary
// file is gone once it is closed.
const OpenCase kOpenCases[] = {
    {"existing only, missing", OXA_FILE_READ, false, 2, false, 0},
    {"existing only, present", OXA_FILE_READ, true, 0, true, 3},
    {"open always, missing", OXA_FILE_WRITE | OXA_FILE_OPEN_ALWAYS, false, 0, true, 0},
    {"open always, present", OXA_FILE_WRITE | OXA_FILE_OPEN_ALWAYS, true, 0, true, 3},
    {"truncate, missing", OXA_FILE_WRITE | OXA_FILE_TRUNCATE_EXISTING, false, 2, false, 0},
    {"truncate, present", OXA_FILE_WRITE | OXA_FILE_TRUNCATE_EXISTING, true, 0, true, 0},
    {"create always, missing", OXA_FILE_WRITE | OXA_FILE_CREATE_ALWAYS, false, 0, true, 0},
    {"create always, present", OXA_FILE_WRITE | OXA_FILE_CREATE_ALWAYS, true, 0, true, 0},
    {"create new, missing", OXA_FILE_READ | OXA_FILE_WRITE | OXA_FILE_CREATE_NEW, false, 0, true,
     0},
    {"create new, present", OXA_FILE_WRITE | OXA_FILE_CREATE_NEW, true, 80, true, 0},
    {"temporary", OXA_FILE_WRITE | OXA_FILE_CREATE_NEW | OXA_FILE_TEMPORARY, false, 0, false, 0},
    {"unknown creation 0x40", OXA_FILE_READ | 0x40, true, 87, true, 0},
    {"unknown creation 0x60", OXA_FILE_READ | 0x60, true, 87, true, 0},
    {"unknown creation 0x70", OXA_FILE_READ | 0x70, false, 87, false, 0},
};

TEST(FileOpen, FollowsTheCreationCodes) {
    for (const OpenCase& c : kOpenCases) {
        ScratchDir dir;
        std::string path = (dir.path() / "f.bin").string();
        if (c.exists)
            dir.Write("f.bin", "old");
        // A non-null start value, so a failed open must be seen writing null.
        PlatformFile* file = reinterpret_cast<PlatformFile*>(1);
        EXPECT_EQ(FileOpen(path.c_str(), c.flags, &file), c.error) << c.name;
        if (c.error != 0) {
            EXPECT_EQ(file, nullptr) << c.name;
            // The same code is also left as the platform's last error.
            EXPECT_EQ(PlatformGetLastError(), c.error) << c.name;
        } else {
            ASSERT_NE(file, nullptr) << c.name;
            EXPECT_TRUE(fs::exists(path)) << c.name;
            // Preset so that the size check shows PlatformFileSize wrote it.
            uint64_t size = 99;
            EXPECT_TRUE(PlatformFileSize(file, &size));
            EXPECT_EQ(size, c.sizeOpen) << c.name;
            PlatformFileClose(file);
        }
        EXPECT_EQ(fs::exists(path), c.existsAfter) << c.name;
    }
}

TEST(FileOpen, ReadsFromTheStartOrTheEnd) {
    ScratchDir dir;
    std::string path = dir.Write("data.bin", "abcdef");
    PlatformFile* file = nullptr;
    ASSERT_EQ(FileOpen(path.c_str(), OXA_FILE_READ, &file), 0u);
    char buffer[8] = {};
    uint32_t done = 0;
    // Asking for 8 bytes of a 6-byte file reads 6 and still succeeds.
    EXPECT_TRUE(PlatformFileRead(file, buffer, sizeof buffer, &done));
    EXPECT_EQ(std::string(buffer, done), "abcdef");
    uint64_t position = 0;
    EXPECT_TRUE(PlatformFileSeek(file, 2, PlatformSeekOrigin::Begin, &position));
    EXPECT_EQ(position, 2u);
    EXPECT_TRUE(PlatformFileRead(file, buffer, 3, &done));
    EXPECT_EQ(std::string(buffer, done), "cde");
    // The position is 5 after reading "cde", so moving back 10 would go before the start; the seek
    // fails with its own error code.
    EXPECT_FALSE(PlatformFileSeek(file, -10, PlatformSeekOrigin::Current, &position));
    EXPECT_EQ(PlatformGetLastError(), OXA_ERROR_NEGATIVE_SEEK);
    PlatformFileClose(file);

    // With the append flag, the file opens positioned at its end, 6, where a read finds nothing,
    // and the contents stay as they were.
    ASSERT_EQ(FileOpen(path.c_str(), OXA_FILE_READ | OXA_FILE_APPEND, &file), 0u);
    EXPECT_TRUE(PlatformFileSeek(file, 0, PlatformSeekOrigin::Current, &position));
    EXPECT_EQ(position, 6u);
    EXPECT_TRUE(PlatformFileRead(file, buffer, sizeof buffer, &done));
    EXPECT_EQ(done, 0u);
    PlatformFileClose(file);
    EXPECT_EQ(Contents(path), "abcdef");
}

TEST(FileOpen, RefusesDirectoriesAndTruncationWithoutWriteAccess) {
    ScratchDir dir;
    PlatformFile* file = nullptr;
    // A folder cannot be opened as a file, either for reading or for writing.
    EXPECT_EQ(FileOpen(dir.path().string().c_str(), OXA_FILE_READ, &file), 5u);
    EXPECT_EQ(FileOpen(dir.path().string().c_str(), OXA_FILE_WRITE, &file), 5u);
    std::string path = dir.Write("keep.bin", "keep");
    // Truncating needs write access: without it the open fails, answers null and leaves "keep" in
    // the file.
    EXPECT_EQ(FileOpen(path.c_str(), OXA_FILE_READ | OXA_FILE_TRUNCATE_EXISTING, &file), 87u);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(Contents(path), "keep");
}

TEST(FileOpen, KeepsAReplacedTemporaryName) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows removes an open file only when it was opened for sharing deletion, "
                    "so its name cannot be taken over while it is open";
#endif
    ScratchDir dir;
    std::string path = (dir.path() / "tmp.bin").string();
    PlatformFile* file = nullptr;
    ASSERT_EQ(
        FileOpen(path.c_str(), OXA_FILE_WRITE | OXA_FILE_CREATE_NEW | OXA_FILE_TEMPORARY, &file),
        0u);
    // Another file took the name meanwhile: closing removes only what was opened.
    fs::remove(path);
    dir.Write("tmp.bin", "other");
    PlatformFileClose(file);
    EXPECT_EQ(Contents(path), "other");
}

} // namespace
