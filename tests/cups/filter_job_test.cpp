// The job fields of a CUPS job: the filter's arguments, the built PPD's marked choices, and
// the configuration section of the file under the server root.
#include "filter_job.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// The directory name carries the process id, so runs at the same time do not share it; the INI
// holds a comment, a section with spaces inside and around its brackets, and an empty section.
class ServerRoot : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("oxa-filter-job-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_);
        std::ofstream(root_ / "oxa.ini") << "; settings per job\n[default]\ndpi.x=600\n"
                                         << "  [ draft ]  \ncontrast=10\n[fine]\n";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Every job has the same user, title and 3 copies, and only the option string changes; the PPD
    // is the one the build generates.
    JobOptions Job(const std::string& options, std::vector<std::string>& warnings) {
        FilterArguments arguments{"alice", "report", 3, options};
        return JobFromCups(arguments, OXA_PPD_FILE, root_.c_str(), warnings);
    }

    std::filesystem::path root_;
};

// IPP attribute names such as media and sides are read together with PPD keywords such as
// InputSlot, and without ConfigSection no INI file is set.
TEST_F(ServerRoot, IppAttributesAndPpdChoicesMakeTheJob) {
    std::vector<std::string> warnings;
    JobOptions job =
        Job("media=Letter sides=two-sided-short-edge InputSlot=Manual "
            "HoldKey=4711 multiple-document-handling=separate-documents-collated-copies",
            warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(job.userName, "alice");
    EXPECT_EQ(job.copies, 3);
    EXPECT_EQ(job.paper.name, "letter");
    EXPECT_EQ(job.duplex, DuplexMode::ShortEdge);
    EXPECT_EQ(job.tray, 6);
    EXPECT_EQ(job.holdKey, "4711");
    EXPECT_TRUE(job.collate);
    EXPECT_EQ(job.orientation, OrientationMode::Portrait);
    EXPECT_TRUE(job.iniFile.empty());

    // A custom size as CUPS marks it in the PPD.
    JobOptions custom = Job("media=Custom.4x6in", warnings);
    // At 600 dots per inch, 4 inches are 2400 dots and 6 inches are 3600.
    EXPECT_EQ(custom.paper.width600, 2400);
    EXPECT_EQ(custom.paper.length600, 3600);
}

// "draft" is found even though its header has spaces around the name and inside the brackets.
TEST_F(ServerRoot, TheConfigurationSectionComesFromTheFileUnderTheServerRoot) {
    std::vector<std::string> warnings;
    JobOptions job = Job("ConfigSection=draft", warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(job.iniFile, (root_ / "oxa.ini").string());
    EXPECT_EQ(job.iniSection, "draft");

    // warnings was still empty, so its one entry comes from this call; a section missing from the
    // file clears both the file and the section.
    job = Job("ConfigSection=Custom.missing", warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("'missing' is not a section of"), std::string::npos);
    EXPECT_TRUE(job.iniFile.empty());
    EXPECT_TRUE(job.iniSection.empty());
}

} // namespace
