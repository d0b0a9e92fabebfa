// Documents print the dots they printed when every page was rendered whole in 24-bit colour.
// tests/fixtures/pdf/pages.prn is the job `oxa print` made of pages.pdf then; today the same
// pages render in 1 bit (black and white), 8-bit gray (neutral) and colour, in slices, on a
// second thread. The work is the same where it counts (a neutral colour (v, v, v) converts to
// the plug-in's curve at v, and poppler fills each channel of a neutral colour as it fills the
// gray byte), so the test allows no dot of difference and wants the whole job byte for byte.
#include "decode_pages.h"
#include "document.h"
#include "run_oxa.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <span>

namespace {

const std::string kFixtures = OXA_TEST_FIXTURES "/pdf/";

std::span<const uint8_t> Span(const std::string& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// Dots that differ between two PBM files of the same size; -1 when the sizes differ.
int64_t DifferingDots(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return -1;
    // Both come from the same decoder: identical headers, then the packed rows.
    size_t header = a.find('\n', a.find('\n') + 1) + 1;
    int64_t dots = 0;
    for (size_t i = header; i < a.size(); ++i)
        dots += __builtin_popcount(static_cast<uint8_t>(a[i] ^ b[i]));
    return dots;
}

TEST(PdfDots, EachWayOfRenderingIsTakenByItsPage) {
    Document doc = LoadDocument(kFixtures + "pages.pdf");
    const RowFormat expected[] = {RowFormat::BlackWhite, RowFormat::Gray8, RowFormat::Bgr24,
                                  RowFormat::Gray8, RowFormat::BlackWhite};
    ASSERT_EQ(doc.pages.size(), std::size(expected));
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        doc.pages[i]->Place(SideGeometry{2481, 3497, 600, doc.pages[i]->IsLandscape()});
        EXPECT_EQ(doc.pages[i]->Rows(), expected[i]) << "page " << i + 1;
    }
}

TEST(PdfDots, PagesPrintTheDotsOfTheReferenceJob) {
    TempDir dir;
    OxaRun run = RunOxa({"print", kFixtures + "pages.pdf", "--paper", "a6", "--user", "tester",
                         "-o", dir.File("pages.prn")},
                        dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string reference = ReadFile(kFixtures + "pages.prn");
    std::string job = ReadFile(dir.File("pages.prn"));
    size_t pages = DecodePagesToFiles(Span(reference), "reference", dir.File("reference"));
    ASSERT_EQ(DecodePagesToFiles(Span(job), "job", dir.File("job")), pages);
    for (size_t page = 1; page <= pages; ++page) {
        char name[32];
        std::snprintf(name, sizeof name, "/page-%03zu.pbm", page);
        EXPECT_EQ(
            DifferingDots(ReadFile(dir.File("reference") + name), ReadFile(dir.File("job") + name)),
            0)
            << "page " << page;
    }
    // PJL included: the data type and dot count of every page, the framing.
    EXPECT_TRUE(job == reference);
}

// FNV-1a, 64 bits: a digest of a whole job.
uint64_t Digest(const std::string& bytes) {
    uint64_t hash = 0xcbf29ce484222325;
    for (char c : bytes)
        hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3;
    return hash;
}

TEST(PdfDots, SamplePagePrintsTheReferenceJob) {
    TempDir dir;
    OxaRun run = RunOxa({"print", "--user", "tester", "-o", dir.File("sample.prn")}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string job = ReadFile(dir.File("sample.prn"));
    // Made by `oxa print --user tester` when pages were rendered whole.
    EXPECT_EQ(job.size(), 122952u);
    EXPECT_EQ(Digest(job), 0x18f69b79ca7c8764u);
}

} // namespace
