// The document's halftone set and the screened band layouts, through recording halftone
// services in front of the reference host's.
#include "core/host_copy.h"
#include "core/state.h"
#include "hft_file.h"
#include "host_halftone.h"
#include "platform/platform.h"
#include "screen/halftone.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// One recorded htLoad call. The location is copied by value, and the path is copied into a string
// so it can still be compared after the caller's buffer is gone.
struct LoadCall {
    void* set;
    QuelDataLoc loc;
    std::string path; // file kind
    const OxaFormatDesc* format;
    uint32_t planes;
    void* workArea;
};

// What the services were asked, and how they should fail.
struct Services {
    // Service names in the order the plug-in called them. The tests compare the whole sequence, so
    // an extra or reordered call fails them.
    std::vector<std::string> calls;
    std::vector<LoadCall> loads;
    void* created = nullptr;
    bool createFails = false;
    // When non-zero, every resource load answers this code without reaching the host. File loads
    // are never affected, so a missing path still fails inside HostHalftoneLoad.
    int32_t resourceFailure = 0;
    // Status that both layout services answer. They never call the host, so this is the only
    // result the plug-in can see from them.
    int32_t layoutResult = 0;
    // Arguments of the latest layout call as untyped pointers, so that both layout signatures can
    // be compared with one vector.
    std::vector<const void*> layoutArgs;
};
// Create and Free take no context argument, so every recording service reaches the current test's
// record through this global. SetUp points it at the fixture and TearDown clears it.
Services* g_services = nullptr;

// Records the call and then either fails with null or creates a real set. The new set is kept so
// tests can check that it became state_->hHalftone.
void* Create() {
    g_services->calls.push_back("create");
    if (g_services->createFails)
        return nullptr;
    g_services->created = HostHalftoneCreate();
    return g_services->created;
}

void Free(void* set) {
    g_services->calls.push_back("free");
    HostHalftoneFree(set);
}

// A file location carries its path in pData. Any other kind is treated as a resource, and only
// resource loads honour the injected failure. Every load that is not failed here goes on to the
// host, so its result and the screening it sets up are real.
int32_t Load(void* set, const QuelDataLoc* loc, const OxaFormatDesc* format, uint32_t planes,
             void* workArea) {
    bool file = loc->uKind == QUEL_DATALOC_FILE;
    g_services->calls.push_back(file ? "load file" : "load resource");
    g_services->loads.push_back(
        {set, *loc, file ? static_cast<const char*>(loc->pData) : "", format, planes, workArea});
    if (!file && g_services->resourceFailure != 0)
        return g_services->resourceFailure;
    return HostHalftoneLoad(set, loc, format, planes, workArea);
}

// Pass-through check only: the arguments are stored and the canned status is answered, and the
// layout is never written.
int32_t LayoutFromBand(void* set, void* context, const OxaBandDesc* band, OxaBandLayout* layout) {
    g_services->layoutArgs = {set, context, band, layout};
    return g_services->layoutResult;
}

int32_t LayoutForFormat(void* set, void* context, const int32_t* geometry, OxaBandLayout* layout) {
    g_services->layoutArgs = {set, context, geometry, layout};
    return g_services->layoutResult;
}

class HalftoneSetup : public testing::Test {
  protected:
    // The halftone entries of the host table are swapped for the recorders before Initialize and
    // before the table is handed to HostServicesCopy. The logs are cleared afterwards, so only
    // messages written by the code under test remain, and the silent-load test can expect none.
    void SetUp() override {
        g_services = &services_;
        OxaHostServices& table = host_.services();
        table.htCreate = Create;
        table.htFree = Free;
        table.htLoad = Load;
        table.htLayoutFromBand = LayoutFromBand;
        table.htLayoutForFormat = LayoutForFormat;
        ASSERT_EQ(host_.Initialize(""), 0);
        HostServicesCopy(&table); // this program's own copy of the plug-in code uses them too
        host_.ClearLogs();
        // The state is zeroed and then set up as a one-plane gray device. The eight-bit tests
        // change only uBitsPerPixel of this plane.
        std::memset(state_.get(), 0, sizeof *state_);
        state_->format.uFormat = OCM_FORMAT_GRAY1;
        state_->format.uWord3 = 8;
        state_->format.uPlanes = 1;
        state_->format.planes[0] = {0, 2, 1, 0, 0};
        // The layout test expects this pointer to come back as the context argument of the layout
        // services.
        state_->pHostContext = &host_;
        // The resource load is expected to point pFolder at this very buffer, not at a copy of it.
        std::strcpy(state_->config.cRscDir, "rsc");
    }
    // Runs even after a failed assertion, so every test's set is released through the recording
    // Free before the global is unhooked.
    void TearDown() override {
        HalftonesRelease(state_.get());
        g_services = nullptr;
    }

    // Keeps only level-1 entries and formats them as "tag: text", which is the form the expected
    // messages are written in.
    std::vector<std::string> Errors() const {
        std::vector<std::string> lines;
        for (const LogLine& line : host_.logs())
            if (line.level == 1)
                lines.push_back(line.tag + ": " + line.text);
        return lines;
    }

    // Screens one row of ink with the document's set; answers the dots printed.
    int Dots(uint8_t ink, int width) const {
        // The bit buffer is rounded up to whole bytes: a width of 16 gives 2 bytes and a width of
        // 8 gives 1. A single row needs no stride, so 0 is passed.
        std::vector<uint8_t> row(width, ink), bits((width + 7) / 8);
        // Screens at page origin (0, 0) with the document's current set, so it must only be called
        // after a load has succeeded.
        HostHalftoneScreen(state_->hHalftone, 0, 0, row.data(), width, width, 1, bits.data(), 0);
        int dots = 0;
        for (uint8_t byte : bits)
            dots += __builtin_popcount(byte);
        return dots;
    }

    Services services_;
    FakeHost host_;
    std::unique_ptr<OxaState> state_ = std::make_unique<OxaState>();
};

// With an empty path no file load is tried, and the built-in resource is found through the module
// handle, the resource folder, the section and the name checked below. Ink 0 prints no dot and ink
// 255 prints every one of the 16 pixels.
TEST_F(HalftoneSetup, WithoutAFileLoadsTheBuiltInHalftoneSilently) {
    EXPECT_EQ(HalftonesInit(state_.get(), ""), 0);
    EXPECT_EQ(services_.calls, (std::vector<std::string>{"create", "load resource"}));
    EXPECT_TRUE(host_.logs().empty());
    EXPECT_EQ(state_->hHalftone, services_.created);
    const QuelDataLoc& loc = services_.loads.at(0).loc;
    EXPECT_EQ(loc.uKind, QUEL_DATALOC_RESOURCE_NAME);
    EXPECT_EQ(loc.pData, PlatformModuleHandle());
    EXPECT_EQ(loc.pFolder, state_->config.cRscDir);
    EXPECT_STREQ(loc.pSection, "Halftones");
    EXPECT_STREQ(loc.pName, "VardelS.600x600.hft");
    EXPECT_EQ(Dots(0, 16), 0);
    EXPECT_EQ(Dots(255, 16), 16);
}

TEST_F(HalftoneSetup, LoadsTheGivenFile) {
    TempDir dir;
    // A 1 by 1 tile with threshold 128. A pixel prints once the ink reaches the threshold, so ink
    // 127 prints nothing and ink 128 prints all 8 pixels.
    std::string path = dir.Write("plugin_ht.hft", HftBytes(1, 1, {128}));
    EXPECT_EQ(HalftonesInit(state_.get(), path.c_str()), 0);
    EXPECT_EQ(services_.calls, (std::vector<std::string>{"create", "load file"}));
    EXPECT_EQ(services_.loads.at(0).path, path);
    EXPECT_EQ(Dots(127, 8), 0);
    EXPECT_EQ(Dots(128, 8), 8);
}

// A failed file load is logged, falls back to the built-in resource and still answers success.
TEST_F(HalftoneSetup, AMissingFileFallsBackToTheBuiltInHalftone) {
    EXPECT_EQ(HalftonesInit(state_.get(), "/nonexistent/oxa/missing.hft"), 0);
    EXPECT_EQ(services_.calls, (std::vector<std::string>{"create", "load file", "load resource"}));
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "HalftonesInit: Could not load given halftone file, defaulting; "
                            "pName: /nonexistent/oxa/missing.hft"}));
    EXPECT_NE(state_->hHalftone, nullptr);
}

// With both loads failing, the set is freed, the handle is left null and the resource's own code
// is answered. The logged identifier is taken from the location actually passed to the second
// load.
TEST_F(HalftoneSetup, WhenBothLoadsFailTheSetIsDestroyedAndTheErrorAnswered) {
    services_.resourceFailure = -77;
    EXPECT_EQ(HalftonesInit(state_.get(), "/nonexistent/oxa/missing.hft"), -77);
    EXPECT_EQ(services_.calls,
              (std::vector<std::string>{"create", "load file", "load resource", "free"}));
    EXPECT_EQ(state_->hHalftone, nullptr);
    // Index 1 is the resource load, because index 0 is the failed file load.
    int id = static_cast<int>(services_.loads.at(1).loc.u64Identifier);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "HalftonesInit: Could not load given halftone file, defaulting; pName: "
                            "/nonexistent/oxa/missing.hft",
                            "HalftonesInit: Could not load halftone from resource; lID: " +
                                std::to_string(id) + ", err: -77"}));
}

// Creation failure stops before any load and answers -3.
TEST_F(HalftoneSetup, ASetThatCannotBeCreatedAnswersMinus3) {
    services_.createFails = true;
    EXPECT_EQ(HalftonesInit(state_.get(), ""), -3);
    EXPECT_EQ(services_.calls, (std::vector<std::string>{"create"}));
    EXPECT_EQ(state_->hHalftone, nullptr);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"HalftoneInit: Could not create halftone set"}));
}

// A device with eight bits per pixel needs no screening, so no service is called at all, not even
// create.
TEST_F(HalftoneSetup, EightBitDevicesGetNoSet) {
    state_->format.planes[0].uBitsPerPixel = 8;
    EXPECT_EQ(HalftonesInit(state_.get(), "/nonexistent/oxa/missing.hft"), 0);
    EXPECT_TRUE(services_.calls.empty());
    EXPECT_EQ(state_->hHalftone, nullptr);
}

// Three loads are recorded: the failed file load, its resource fallback, and the resource load of
// the second init. The work area must be one pointer that stays the same across documents.
TEST_F(HalftoneSetup, EveryLoadGetsTheDeviceFormatItsPlaneCountAndTheSameWorkArea) {
    HalftonesInit(state_.get(), "/nonexistent/oxa/missing.hft");
    HalftonesRelease(state_.get());
    HalftonesInit(state_.get(), "");
    ASSERT_EQ(services_.loads.size(), 3u);
    for (const LoadCall& call : services_.loads) {
        EXPECT_EQ(call.format, &state_->format);
        EXPECT_EQ(call.planes, 1u);
        EXPECT_NE(call.workArea, nullptr);
        EXPECT_EQ(call.workArea, services_.loads[0].workArea);
    }
}

// A second init frees the old set before creating a new one. An init that needs no set still frees
// the old one and then creates nothing, so free is the last call.
TEST_F(HalftoneSetup, ADocumentBegunWithoutReleaseDestroysThePreviousSet) {
    HalftonesInit(state_.get(), "");
    HalftonesInit(state_.get(), "");
    EXPECT_NE(state_->hHalftone, nullptr);
    EXPECT_EQ(services_.calls, (std::vector<std::string>{"create", "load resource", "free",
                                                         "create", "load resource"}));
    state_->format.planes[0].uBitsPerPixel = 8;
    HalftonesInit(state_.get(), "");
    EXPECT_EQ(state_->hHalftone, nullptr);
    EXPECT_EQ(services_.calls.back(), "free");
}

// Release nulls the handle, so a second release finds nothing to free and free appears only once.
TEST_F(HalftoneSetup, ReleaseDestroysTheSetOnce) {
    HalftonesInit(state_.get(), "");
    HalftonesRelease(state_.get());
    EXPECT_EQ(state_->hHalftone, nullptr);
    HalftonesRelease(state_.get());
    EXPECT_EQ(services_.calls, (std::vector<std::string>{"create", "load resource", "free"}));
}

// Called before any init, so the null set is passed along unchecked. The 0xAB fill proves that the
// plug-in leaves the layout to the service. After init, the current set is the one passed.
TEST_F(HalftoneSetup, LayoutsGoToTheServicesUnchangedAndAnswerTheirStatus) {
    services_.layoutResult = -42;
    const int32_t geometry[5] = {1, 2, 3, 4, 5};
    OxaBandLayout layout;
    std::memset(&layout, 0xAB, sizeof layout);
    OxaBandLayout before = layout;
    EXPECT_EQ(HalftoneLayoutForFormat(state_.get(), geometry, &layout), -42);
    EXPECT_EQ(services_.layoutArgs,
              (std::vector<const void*>{nullptr, &host_, geometry, &layout})); // null set too
    EXPECT_EQ(std::memcmp(&layout, &before, sizeof layout), 0);

    HalftonesInit(state_.get(), "");
    services_.layoutResult = 7;
    OxaBandDesc band{};
    EXPECT_EQ(HalftoneLayoutFromBand(state_.get(), &band, &layout), 7);
    EXPECT_EQ(services_.layoutArgs,
              (std::vector<const void*>{state_->hHalftone, &host_, &band, &layout}));
}

} // namespace
