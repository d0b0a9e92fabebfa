// The host's profile operations and the base profiles of a document.
#include "color/cmm.h"
#include "color/profiles.h"
#include "color_fixture.h"
#include "core/entries.h"
#include "core/state.h"
#include "host_color_engine.h"
#include "platform/platform.h"

#include <cstring>
#include <memory>

namespace {

// Reads row index as cbSize raw bytes at loc.pData. This only makes sense for rows whose location
// is memory, and index must be below uCount.
std::string RowBytes(const OxaCmm& cmm, uint32_t index) {
    const QuelDataLoc& loc = cmm.pProfiles[index].loc;
    return std::string(static_cast<const char*>(loc.pData), loc.cbSize);
}

// Collects the row ids in table order. The tests compare the result with ascending lists, so after
// adding 8 and then 5 the table reads {5, 8}.
std::vector<uint32_t> RowIds(const OxaCmm& cmm) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < cmm.uCount; ++i)
        ids.push_back(cmm.pProfiles[i].uID);
    return ids;
}

// Through the plug-in's host operations.
class HostProfiles : public ColorTest {
  protected:
    // Passes the string's size and bytes to the host's add operation and returns its result. The
    // temporary strings are gone by the time RowBytes reads the rows, so the tests rely on the
    // operation keeping its own copy.
    int32_t Add(uint32_t id, const std::string& bytes) {
        return host_.Call<OxaOpColorProfileAdd>(OXA_OP_COLOR_PROFILE_ADD, id,
                                                static_cast<uint32_t>(bytes.size()),
                                                reinterpret_cast<const uint8_t*>(bytes.data()));
    }
    int32_t Remove(uint32_t id) {
        return host_.Call<OxaOpColorProfileRemove>(OXA_OP_COLOR_PROFILE_REMOVE, id);
    }
    // Reads the live table inside the host's state, so each call reflects every earlier Add and
    // Remove.
    const OxaCmm& Cmm() const { return host_.state()->cmm; }
};

// Id 5 is the device profile. Adding it again replaces the row, while adding 8 a second time still
// answers 0 but leaves the first bytes in place.
TEST_F(HostProfiles, TheDeviceProfileIsReplacedOtherIdsKeepTheirFirstProfile) {
    EXPECT_EQ(Add(8, "first 8"), 0);
    EXPECT_EQ(Add(5, "first 5"), 0);
    EXPECT_EQ(Add(8, "second 8"), 0);
    EXPECT_EQ(Add(5, "second 5"), 0);
    ASSERT_EQ(RowIds(Cmm()), (std::vector<uint32_t>{5, 8}));
    EXPECT_EQ(RowBytes(Cmm(), 0), "second 5");
    EXPECT_EQ(RowBytes(Cmm(), 1), "first 8");
    // Rows added through the host operation are memory locations, unlike the resource and file
    // rows added by ProfilesInit.
    EXPECT_EQ(Cmm().pProfiles[0].loc.uKind, QUEL_DATALOC_MEMORY);
    // The first replacement of 5 found nothing to remove.
    EXPECT_EQ(Lines(1),
              (std::vector<std::string>{"OxaCmmProfileRemove: Cannot find given profile; uID: 5"}));
}

TEST_F(HostProfiles, RemovingAnyIdButTheDeviceProfileAnswersWhetherItWasThere) {
    Add(8, "eight");
    EXPECT_EQ(Remove(8), 0);
    EXPECT_TRUE(host_.logs().empty());
    // A second removal of the same id finds nothing, answers -9 and logs both the table's miss and
    // the operation's failure.
    EXPECT_EQ(Remove(8), -9);
    EXPECT_EQ(Lines(1),
              (std::vector<std::string>{"OxaCmmProfileRemove: Cannot find given profile; uID: 8",
                                        "OxaColorProfileRemove: Failed to remove profile from "
                                        "Cmm; ID: 8"}));
}

// For the device id the answer is -10 whether or not the row existed. The first call shows the
// refusal message logged after the not-found messages.
TEST_F(HostProfiles, TheDeviceProfileIsRemovedButTheRemovalIsRefused) {
    EXPECT_EQ(Remove(5), -10);
    EXPECT_EQ(Lines(1), (std::vector<std::string>{
                            "OxaCmmProfileRemove: Cannot find given profile; uID: 5",
                            "OxaColorProfileRemove: Failed to remove profile from Cmm; ID: 5",
                            "OxaColorProfileRemove: Attempted to remove device profile."}));
    Add(5, "device");
    host_.ClearLogs();
    EXPECT_EQ(Remove(5), -10);
    // The refusal is reported even though the row was really taken out of the table.
    EXPECT_TRUE(RowIds(Cmm()).empty());
    EXPECT_EQ(Lines(1), (std::vector<std::string>{
                            "OxaColorProfileRemove: Attempted to remove device profile."}));
}

// Directly, with this program's allocator switch and a render state of its own.
class StateProfiles : public ColorTest {
  protected:
    // Builds a standalone render state with a gray 1-bit, one-plane format and the resource folder
    // "rsc". OxaCmmInit must run before any profile call, and TearDown pairs it with
    // OxaCmmTerminate.
    void SetUp() override {
        HostColorEngineFillServices(&host_.services());
        ColorTest::SetUp();
        // Zeroes every field not set below, such as cCmmModule, so only the named settings differ
        // from zero.
        std::memset(state_.get(), 0, sizeof *state_);
        state_->config.bUseCw = 1;
        std::strcpy(state_->config.cRscDir, "rsc");
        state_->format.uFormat = OCM_FORMAT_GRAY1;
        state_->format.uPlanes = 1;
        state_->format.planes[0].uBitsPerPixel = 1;
        OxaCmmInit(&state_->cmm);
    }
    void TearDown() override {
        OxaCmmTerminate(&state_->cmm);
        ColorTest::TearDown();
    }
    // Adds 32 rows, ids 100 to 131, with an otherwise empty resource-id location. The tests below
    // expect the next add to grow the table, logging the size shown in their messages.
    void FillTable() {
        QuelDataLoc loc{};
        loc.uKind = QUEL_DATALOC_RESOURCE_ID;
        for (uint32_t id = 100; id < 132; ++id)
            OxaCmmProfileAdd(&state_->cmm, id, &loc);
    }
    // Linear search that returns the first row with the id, or nullptr when none matches.
    const ProfileEntry* Row(uint32_t id) const {
        for (uint32_t i = 0; i < state_->cmm.uCount; ++i)
            if (state_->cmm.pProfiles[i].uID == id)
                return &state_->cmm.pProfiles[i];
        return nullptr;
    }

    // A render state owned by this fixture and kept apart from the host's own state.
    std::unique_ptr<OxaState> state_ = std::make_unique<OxaState>();
};

TEST_F(StateProfiles, AProfileCopyThatCannotBeAllocatedAnswersMinus3) {
    // Allocation 1 is the profile copy, so its failure answers -3 before the table is touched, and
    // uCount stays 0.
    FailAllocation(1);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(OxaColorProfileAdd(state_.get(), 8, 4, bytes), -3);
    EXPECT_EQ(Lines(1), (std::vector<std::string>{"OxaColorProfileAdd: Failed to allocate memory "
                                                  "for profile object; ID: 8, sz: 4"}));
    EXPECT_EQ(state_->cmm.uCount, 0u);
}

TEST_F(StateProfiles, AProfileTheTableCannotTakeAnswersMinus9) {
    FillTable();
    // With the table full, the failed growth answers -9 and leaves all 32 existing rows.
    FailAllocation(2); // the copy succeeds, the table's growth fails
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(OxaColorProfileAdd(state_.get(), 8, 4, bytes), -9);
    EXPECT_EQ(Lines(1), (std::vector<std::string>{
                            "OxaCmmProfileAdd: Failed to reallocate profile table; sz: 3072",
                            "OxaColorProfileAdd: Failed to add profile to Cmm; ID: 8"}));
    EXPECT_EQ(state_->cmm.uCount, 32u);
}

TEST_F(StateProfiles, MissingProfileBytesAreRefused) {
    // A null pointer with a nonzero size is refused with -4. With size 0 the same null pointer is
    // accepted and answers 0.
    EXPECT_EQ(OxaColorProfileAdd(state_.get(), 8, 16, nullptr), -4);
    EXPECT_EQ(state_->cmm.uCount, 0u);
    EXPECT_EQ(OxaColorProfileAdd(state_.get(), 8, 0, nullptr), 0);
}

// With an empty path, GRAY1 gets sGrayInv.icm, GRAY8_HI gets sGray.icm, and CMYK4 gets no gray row
// at all.
TEST_F(StateProfiles, WithoutAUserProfileTheFormatsGrayProfileIsAdded) {
    struct Case {
        uint32_t format;
        const char* profile; // null: none
    } cases[] = {{OCM_FORMAT_GRAY1, "sGrayInv.icm"},
                 {OCM_FORMAT_GRAY8_HI, "sGray.icm"},
                 {OCM_FORMAT_COLOR_CMYK4, nullptr}};
    for (const Case& c : cases) {
        state_->format.uFormat = c.format;
        host_.ClearLogs();
        EXPECT_EQ(ProfilesInit(state_.get(), ""), 0);
        EXPECT_TRUE(Lines(1).empty());
        const ProfileEntry* row = Row(OXA_PROFILE_BASE_GRAY);
        if (c.profile == nullptr) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->loc.uKind, QUEL_DATALOC_RESOURCE_NAME);
        // The row names a resource in the running module, and pFolder points at the config's own
        // cRscDir buffer rather than a copy.
        EXPECT_EQ(row->loc.pData, PlatformModuleHandle());
        EXPECT_EQ(row->loc.pFolder, state_->config.cRscDir);
        EXPECT_STREQ(row->loc.pSection, "Profiles");
        EXPECT_STREQ(row->loc.pName, c.profile);
        // Removes the gray row so the next case starts with an empty table. The CMYK case adds
        // nothing and skips this step.
        ProfilesRelease(state_.get());
    }
}

TEST_F(StateProfiles, AUserProfileIsAddedAsACopyAndNoGrayProfile) {
    char path[] = "/profiles/printer.icc";
    EXPECT_EQ(ProfilesInit(state_.get(), path), 0);
    // Overwriting the caller's buffer leaves the row unchanged, which shows the path was
    // duplicated.
    std::strcpy(path, "changed");
    EXPECT_EQ(RowIds(state_->cmm), (std::vector<uint32_t>{OXA_PROFILE_DEVICE}));
    EXPECT_EQ(Row(OXA_PROFILE_DEVICE)->loc.uKind, QUEL_DATALOC_FILE);
    EXPECT_STREQ(static_cast<const char*>(Row(OXA_PROFILE_DEVICE)->loc.pData),
                 "/profiles/printer.icc");
    // A device profile the host added earlier stays; the path copy is not kept.
    ProfilesRelease(state_.get());
    const uint8_t bytes[2] = {'h', 'o'};
    OxaColorProfileAdd(state_.get(), OXA_PROFILE_DEVICE, 2, bytes);
    // Because a device row already exists, the given path is not added and the row keeps its
    // memory location.
    EXPECT_EQ(ProfilesInit(state_.get(), "/profiles/other.icc"), 0);
    EXPECT_EQ(Row(OXA_PROFILE_DEVICE)->loc.uKind, QUEL_DATALOC_MEMORY);
}

// Each case starts from a full table, so the first table growth inside ProfilesInit needs an
// allocation. The backend, path copy and user-row failures still let the gray row be added, and no
// failing case leaves a device row.
TEST_F(StateProfiles, FailuresAreReportedAndTheGrayProfileIsStillTried) {
    struct Case {
        const char* what;
        uint32_t failAt; // 0: none
        bool noEngine;
        const char* path;
        int32_t result;
        std::vector<std::string> errors;
        bool grayAdded;
    } cases[] = {
        {"no backend",
         0,
         true,
         "/p.icc",
         -9,
         {"OxaCmmQuelInit: Could not initialize Quel CMM",
          "OxaCmmModuleActivate: Failed to initialize built-in Quel Tintra CMM",
          "ProfilesInit: Failed to activate CMM backend"},
         true},
        {"path not copied",
         1,
         false,
         "/p.icc",
         -3,
         {"ProfilesInit: Failed to duplicate profile path name; err: 8"},
         true},
        {"user row not added",
         2,
         false,
         "/p.icc",
         -9,
         {"OxaCmmProfileAdd: Failed to reallocate profile table; sz: 3072",
          "ProfilesInit: Failed to add base color profile provided by user; nm: /p.icc"},
         true},
        {"gray row not added",
         1,
         false,
         "",
         -9,
         {"OxaCmmProfileAdd: Failed to reallocate profile table; sz: 3072",
          "ProfilesInit: Failed to add base Gray profile to CMM"},
         false},
    };
    for (const Case& c : cases) {
        // Each case starts from a terminated table rebuilt by FillTable, so case order does not
        // matter.
        OxaCmmTerminate(&state_->cmm);
        host_.services().ceInit = c.noEngine ? nullptr : HostCeInit;
        UseServices();
        FillTable();
        host_.ClearLogs();
        // The last error is set to 8 so the path-copy failure logs "err: 8".
        PlatformSetLastError(8);
        if (c.failAt != 0)
            FailAllocation(c.failAt);
        // In the no-backend case the path is never used: the answer is -9, yet the gray row is
        // still added.
        EXPECT_EQ(ProfilesInit(state_.get(), c.path), c.result) << c.what;
        MemSetFailAt(0);
        EXPECT_EQ(Lines(1), c.errors) << c.what;
        EXPECT_EQ(Row(OXA_PROFILE_BASE_GRAY) != nullptr, c.grayAdded) << c.what;
        EXPECT_EQ(Row(OXA_PROFILE_DEVICE), nullptr) << c.what;
    }
}

// ProfilesRelease answers 1 when it removed a row. It takes the device row first, then the gray
// row, and answers 0 once neither is left.
TEST_F(StateProfiles, ReleaseRemovesTheDeviceProfileElseTheGrayOne) {
    const uint8_t bytes[1] = {0};
    OxaColorProfileAdd(state_.get(), OXA_PROFILE_DEVICE, 1, bytes);
    ProfilesInit(state_.get(), ""); // adds 6 too
    EXPECT_EQ(RowIds(state_->cmm), (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(ProfilesRelease(state_.get()), 1);
    EXPECT_EQ(RowIds(state_->cmm), (std::vector<uint32_t>{6}));
    EXPECT_EQ(ProfilesRelease(state_.get()), 1);
    EXPECT_TRUE(RowIds(state_->cmm).empty());
    EXPECT_EQ(ProfilesRelease(state_.get()), 0);
}

// With the WINDOWS_ICM module, every ProfilesInit clears bUseCw and logs that pre-built
// colorworlds are not supported.
TEST_F(StateProfiles, TheIcmModuleIsActivatedAtEveryDocument) {
    std::strcpy(state_->config.cCmmModule, "WINDOWS_ICM");
    for (int document = 0; document < 2; ++document) {
        host_.ClearLogs();
        // Reset to 1 on each pass so the second document shows the flag is cleared again, not
        // merely left at 0.
        state_->config.bUseCw = 1;
        EXPECT_EQ(ProfilesInit(state_.get(), ""), 0);
        EXPECT_EQ(state_->config.bUseCw, 0u);
        EXPECT_EQ(Lines(2), (std::vector<std::string>{
                                "OxaCmmModuleActivate: Pre-built colorworlds are not supported "
                                "by this CMM backend; pModuleName: WINDOWS_ICM"}));
        ProfilesRelease(state_.get());
    }
}

} // namespace
