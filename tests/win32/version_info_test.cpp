// render.dll and oxa.exe carry a version resource made from the project's version, with the
// product's and their own descriptions: what Windows shows in a file's properties and what an
// installer compares to tell an upgrade from a downgrade.
#include "os/host_os.h"
#include "support/version_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Expected(const std::string& name, const std::string& description) {
    const std::string version = OXA_VERSION;
    return "file version: " + version + ".0\n" + "product version: " + version + ".0\n" +
           "CompanyName: Corvane Halden\n" + "FileDescription: " + description + "\n" +
           "FileVersion: " + version + "\n" + "InternalName: " + name.substr(0, name.find('.')) +
           "\n" + "OriginalFilename: " + name + "\n" + "ProductName: oxa printer driver\n" +
           "ProductVersion: " + version + "\n";
}

TEST(VersionResource, ThePluginAndTheCommandCarryTheProjectsVersion) {
    struct Case {
        const char* file;
        const char* description;
    } cases[] = {{"render.dll", "oxa rendering plug-in"},
                 {"oxa.exe", "oxa command: prints documents through the plug-in"}};
    for (const Case& c : cases) {
        std::string path = OsProgramFolder() + c.file;
        EXPECT_EQ(VersionInfoText(std::wstring(path.begin(), path.end())),
                  Expected(c.file, c.description))
            << path;
    }
}

} // namespace
