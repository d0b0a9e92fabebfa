// The reference host loads the plug-in from exactly the file it names: a name without a folder
// is a file in the current folder, never one the system's search finds elsewhere (beside the
// program, in the system folder).
#include "os/host_os.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Makes `folder` the current folder for the life of the object.
class CurrentFolder {
  public:
    explicit CurrentFolder(const std::string& folder) {
        GetCurrentDirectoryA(MAX_PATH, saved_);
        ok_ = SetCurrentDirectoryA(folder.c_str()) != FALSE;
    }
    ~CurrentFolder() { SetCurrentDirectoryA(saved_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    bool ok() const { return ok_; }

  private:
    char saved_[MAX_PATH] = {};
    bool ok_ = false;
};

TEST(PluginLoading, ABareNameIsNotSearchedFor) {
    TempDir empty;
    CurrentFolder inside(empty.path());
    ASSERT_TRUE(inside.ok());
    struct Case {
        const char* name;
        const char* where;
    } cases[] = {{"render.dll", "beside the program"}, {"version.dll", "in the system folder"}};
    for (const Case& c : cases) {
        std::string reason;
        void* library = OsLoadLibrary(c.name, reason);
        EXPECT_EQ(library, nullptr) << c.name << " was found " << c.where;
        EXPECT_EQ(reason, "error " + std::to_string(ERROR_MOD_NOT_FOUND)) << c.name;
        if (library != nullptr)
            OsUnloadLibrary(library);
    }
}

TEST(PluginLoading, ARelativeNameIsTheFileInTheCurrentFolder) {
    std::string folder = OsProgramFolder();
    ASSERT_FALSE(folder.empty());
    folder.pop_back(); // the separator
    size_t cut = folder.find_last_of("\\/");
    CurrentFolder above(folder.substr(0, cut));
    ASSERT_TRUE(above.ok());
    std::string reason;
    void* library = OsLoadLibrary(folder.substr(cut + 1) + "\\render.dll", reason);
    ASSERT_NE(library, nullptr) << reason;
    EXPECT_EQ(library, GetModuleHandleA((folder + "\\render.dll").c_str()));
    OsUnloadLibrary(library);
}

} // namespace
