// The CMM record: profile table, world cache, backend activation and termination.
#include "color/cmm.h"
#include "color/cmm_icm.h"
#include "color_fixture.h"

#include <cstring>
#include <memory>

namespace {

// A backend recorded through the record's own slots.
std::vector<std::string>* g_calls = nullptr;

// Records each world destruction as "destroy <world> by <handle>" in decimal, so the fake world
// 0xA and the fake handle 0xBE show up as "destroy 10 by 190".
void RecordDestroy(void* hCmm, ColorWorld* world) {
    g_calls->push_back("destroy " + std::to_string(reinterpret_cast<uintptr_t>(world)) + " by " +
                       std::to_string(reinterpret_cast<uintptr_t>(hCmm)));
}
// Records the end of the backend as "deinit <handle>"; termination is expected to call it after
// every world is destroyed.
void RecordDeinit(void* hCmm) {
    g_calls->push_back("deinit " + std::to_string(reinterpret_cast<uintptr_t>(hCmm)));
}

// Turns a small number into a world pointer that the recording backend only prints and never
// follows; 0 gives a null world, an entry with nothing to destroy.
ColorWorld* World(uintptr_t n) {
    return reinterpret_cast<ColorWorld*>(n);
}

// A resource location: it owns nothing, so rows can be added freely.
QuelDataLoc Resource(const char* name) {
    QuelDataLoc loc{};
    loc.uKind = QUEL_DATALOC_RESOURCE_NAME;
    // pData stays null: these tests never open the profile, they only check where its row lands.
    loc.pSection = "Profiles";
    loc.pName = name;
    return loc;
}

// Gives each test a freshly initialised record and routes the recording slots into its own calls_;
// TearDown terminates the record, which also releases the rows and cached entries a test leaves
// behind.
class CmmRecord : public ColorTest {
  protected:
    void SetUp() override {
        ColorTest::SetUp();
        // Set before the record is initialised, so that any call to a recording slot lands in this
        // test's list.
        g_calls = &calls_;
        OxaCmmInit(cmm_.get());
    }
    void TearDown() override {
        // Termination runs while g_calls still points at calls_, because it calls the WorldDestroy
        // and Deinit slots that RecordingBackend installs.
        OxaCmmTerminate(cmm_.get());
        g_calls = nullptr;
        ColorTest::TearDown();
    }

    std::vector<uint32_t> RowIds() const {
        // Reads the first uCount rows in table order, so a test can compare the sort order
        // directly.
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < cmm_->uCount; ++i)
            ids.push_back(cmm_->pProfiles[i].uID);
        return ids;
    }

    void Cache(unsigned list, uint32_t sid, uint32_t did, uintptr_t world) {
        // Appends at the tail of list `list`, so entries keep the order tests add them in; intent
        // 1 and flags 0x40 are what the discard lines later print, and MemAllocZero lets the
        // record's own release free the entry.
        auto* entry = static_cast<PrebuiltWorld*>(MemAllocZero(sizeof(PrebuiltWorld)));
        *entry = {nullptr, sid, did, 1, 0x40, World(world)};
        PrebuiltWorld** link = &cmm_->cache[list];
        while (*link != nullptr)
            link = &(*link)->pNext;
        *link = entry;
    }

    // "sid>did" of every cached entry, list by list.
    std::vector<std::string> Cached() const {
        std::vector<std::string> entries;
        // Gives e.g. "127:9>9" for an entry from 9 to 9 in list 127.
        for (unsigned list = 0; list < OXA_CMM_CACHE_LISTS; ++list)
            for (PrebuiltWorld* e = cmm_->cache[list]; e != nullptr; e = e->pNext)
                entries.push_back(std::to_string(list) + ":" + std::to_string(e->uSID) + ">" +
                                  std::to_string(e->uDID));
        return entries;
    }

    void RecordingBackend() {
        // A fixed handle, 0xBE (190), so the recorded lines can name it; the other slots keep what
        // OxaCmmInit gave them.
        cmm_->hBackend = reinterpret_cast<void*>(0xBE);
        cmm_->WorldDestroy = RecordDestroy;
        cmm_->Deinit = RecordDeinit;
    }

    std::vector<std::string> calls_;
    std::unique_ptr<OxaCmm> cmm_ = std::make_unique<OxaCmm>();
};

TEST_F(CmmRecord, RowsStaySortedAndAPresentIdKeepsItsFirstLocation) {
    QuelDataLoc first = Resource("first");
    QuelDataLoc second = Resource("second");
    // Ids added out of order, 9, 3, 7, must come back sorted as 3, 7, 9.
    for (uint32_t id : {9u, 3u, 7u})
        ASSERT_EQ(OxaCmmProfileAdd(cmm_.get(), id, &first), 1);
    // Adding a present id still reports success, but the row of id 7 keeps its first location, as
    // the next checks show.
    EXPECT_EQ(OxaCmmProfileAdd(cmm_.get(), 7, &second), 1);
    EXPECT_EQ(RowIds(), (std::vector<uint32_t>{3, 7, 9}));
    EXPECT_STREQ(cmm_->pProfiles[1].loc.pName, "first");
    EXPECT_EQ(OxaCmmProfileAdd(cmm_.get(), 0xFFFFFFFFu, &second), 1); // ids compare unsigned
    EXPECT_EQ(OxaCmmProfileAdd(cmm_.get(), 0, &second), 1);
    // 0 lands before 3 and 0xFFFFFFFF after 9.
    EXPECT_EQ(RowIds(), (std::vector<uint32_t>{0, 3, 7, 9, 0xFFFFFFFFu}));
    EXPECT_EQ(OxaCmmProfileFind(cmm_.get(), 7), 1);
    EXPECT_EQ(OxaCmmProfileFind(cmm_.get(), 8), 0);
    EXPECT_TRUE(host_.logs().empty());
}

// The first add allocates 32 rows; ids 1 to 31 and 1000 fill them exactly, and id 0, the 33rd row,
// grows the table to 64.
TEST_F(CmmRecord, TheTableGrowsBy32Rows) {
    QuelDataLoc loc = Resource("row");
    EXPECT_EQ(cmm_->uCapacity, 0u);
    OxaCmmProfileAdd(cmm_.get(), 1000, &loc);
    EXPECT_EQ(cmm_->uCapacity, 32u);
    for (uint32_t id = 1; id < 32; ++id)
        OxaCmmProfileAdd(cmm_.get(), id, &loc);
    EXPECT_EQ(cmm_->uCapacity, 32u);
    OxaCmmProfileAdd(cmm_.get(), 0, &loc);
    EXPECT_EQ(cmm_->uCapacity, 64u);
    EXPECT_EQ(cmm_->uCount, 33u);
    std::vector<uint32_t> expected;
    for (uint32_t id = 0; id < 32; ++id)
        expected.push_back(id);
    expected.push_back(1000);
    EXPECT_EQ(RowIds(), expected);
}

TEST_F(CmmRecord, AFailedGrowthLeavesTheTableIntact) {
    QuelDataLoc loc = Resource("row");
    // The 32 even ids 0 to 62 fill the 32 rows, so adding id 1 must grow the table.
    for (uint32_t id = 0; id < 64; id += 2)
        OxaCmmProfileAdd(cmm_.get(), id, &loc);
    std::vector<uint32_t> before = RowIds();
    // Failing the very next allocation makes the growth fail; the rows, their order and the
    // capacity must stay as before, and the error line gives the requested size in bytes.
    FailAllocation(1);
    EXPECT_EQ(OxaCmmProfileAdd(cmm_.get(), 1, &loc), 0);
    EXPECT_EQ(RowIds(), before);
    EXPECT_EQ(cmm_->uCapacity, 32u);
    EXPECT_EQ(Lines(1), (std::vector<std::string>{
                            "OxaCmmProfileAdd: Failed to reallocate profile table; sz: 3072"}));
    // With failures lifted, the same add succeeds and the table doubles to 64.
    MemSetFailAt(0);
    EXPECT_EQ(OxaCmmProfileAdd(cmm_.get(), 1, &loc), 1);
    EXPECT_EQ(cmm_->uCapacity, 64u);
}

TEST_F(CmmRecord, RemovingAnAbsentIdReportsIt) {
    QuelDataLoc loc = Resource("row");
    OxaCmmProfileAdd(cmm_.get(), 3, &loc);
    // An absent id returns 0, logs at level 1 and leaves the rows alone.
    EXPECT_EQ(OxaCmmProfileRemove(cmm_.get(), 4), 0);
    EXPECT_EQ(RowIds(), (std::vector<uint32_t>{3}));
    EXPECT_EQ(Lines(1),
              (std::vector<std::string>{"OxaCmmProfileRemove: Cannot find given profile; uID: 4"}));
}

TEST_F(CmmRecord, RemovalFreesTheOwnedCopiesAndClosesTheGap) {
    // Memory and file rows own their bytes; ASan's leak check sees any that stays.
    QuelDataLoc memory{};
    memory.uKind = QUEL_DATALOC_MEMORY;
    memory.pData = MemAlloc(16);
    memory.cbSize = 16;
    QuelDataLoc file{};
    file.uKind = QUEL_DATALOC_FILE;
    file.pData = MemAlloc(8);
    QuelDataLoc resource = Resource("kept");
    OxaCmmProfileAdd(cmm_.get(), 1, &memory);
    OxaCmmProfileAdd(cmm_.get(), 2, &file);
    OxaCmmProfileAdd(cmm_.get(), 3, &resource);
    // Removing ids 1 and 2 frees the MemAlloc buffers their rows own; id 3 slides down to row 0
    // with its location intact.
    EXPECT_EQ(OxaCmmProfileRemove(cmm_.get(), 1), 1);
    EXPECT_EQ(OxaCmmProfileRemove(cmm_.get(), 2), 1);
    EXPECT_EQ(RowIds(), (std::vector<uint32_t>{3}));
    EXPECT_STREQ(cmm_->pProfiles[0].loc.pName, "kept");
    EXPECT_TRUE(host_.logs().empty());
}

// Of the entries in lists 0, 5 and 127, those with source or destination 4 are (4,1,0xA),
// (1,4,0xC) and (4,4,no world); only the two with a world are destroyed, as 10 and 12, each
// through handle 190.
TEST_F(CmmRecord, RemovalDiscardsExactlyTheCachedWorldsOfTheId) {
    RecordingBackend();
    QuelDataLoc loc = Resource("row");
    OxaCmmProfileAdd(cmm_.get(), 4, &loc);
    Cache(0, 4, 1, 0xA);
    Cache(0, 2, 3, 0xB);
    Cache(0, 5, 6, 0xE);
    Cache(5, 1, 4, 0xC);
    Cache(5, 4, 4, 0); // no world: nothing to destroy
    Cache(127, 9, 9, 0xD);
    EXPECT_EQ(OxaCmmProfileRemove(cmm_.get(), 4), 1);
    EXPECT_EQ(Cached(), (std::vector<std::string>{"0:2>3", "0:5>6", "127:9>9"}));
    EXPECT_EQ(calls_, (std::vector<std::string>{"destroy 10 by 190", "destroy 12 by 190"}));
    EXPECT_TRUE(host_.logs().empty());
}

// Termination destroys every cached world, list by list and in order within a list, then calls
// Deinit once, and leaves no backend, no rows and no cached entries; the memory row's buffer is
// freed too.
TEST_F(CmmRecord, TerminationReleasesRowsAndWorldsThenEndsTheBackend) {
    RecordingBackend();
    QuelDataLoc memory{};
    memory.uKind = QUEL_DATALOC_MEMORY;
    memory.pData = MemAlloc(4);
    OxaCmmProfileAdd(cmm_.get(), 8, &memory);
    Cache(3, 1, 2, 0x1);
    Cache(3, 2, 1, 0x2);
    Cache(100, 7, 7, 0x3);
    OxaCmmTerminate(cmm_.get());
    EXPECT_EQ(calls_, (std::vector<std::string>{"destroy 1 by 190", "destroy 2 by 190",
                                                "destroy 3 by 190", "deinit 190"}));
    EXPECT_EQ(cmm_->hBackend, nullptr);
    EXPECT_EQ(cmm_->uCount, 0u);
    EXPECT_EQ(cmm_->pProfiles, nullptr);
    EXPECT_TRUE(Cached().empty());
    EXPECT_TRUE(host_.logs().empty());
}

// The host's colour engine, as far as activation sees it.
int g_engineInits = 0;
// When set, EngineInit returns no handle, like an engine that fails to start.
bool g_engineFails = false;
// Counts the starts and returns the fake handle 0xE7 unless g_engineFails is set.
void* EngineInit(OxaCmm*) {
    ++g_engineInits;
    return g_engineFails ? nullptr : reinterpret_cast<void*>(0xE7);
}
void EngineDeinit(void*) {}
// The engine's destroy takes only the world; it is recorded in decimal, e.g. 0x11 as "engine
// destroy 17".
void EngineWorldDestroy(void* world) {
    g_calls->push_back("engine destroy " + std::to_string(reinterpret_cast<uintptr_t>(world)));
}

class CmmActivation : public CmmRecord {
  protected:
    void SetUp() override {
        // The engine entries are set before CmmRecord::SetUp, because ColorTest::SetUp copies the
        // service table through UseServices; later changes would not reach that copy.
        host_.services().ceInit = EngineInit;
        host_.services().ceDeinit = EngineDeinit;
        host_.services().ceWorldDestroy = EngineWorldDestroy;
        CmmRecord::SetUp();
        g_engineInits = 0;
        g_engineFails = false;
    }
};

struct NamedModule {
    const char* name;
    const char* warning; // null: none
};

// Each case starts from a fresh local record, so every activation starts the engine, five in all;
// names match exactly, so "" and the lower-case name only warn at level 2 and still get handle
// 0xE7, with useCw left at 1.
TEST_F(CmmActivation, EveryNameButTheIcmFallsBackToTheHostsEngine) {
    const NamedModule cases[] = {
        {nullptr, nullptr},
        {"QUEL_TINTRA", nullptr},
        {"", "Unrecognized CMM requested; pModuleName: \"\"; falling back to Quel"},
        {"quel_tintra", "Unrecognized CMM requested; pModuleName: \"quel_tintra\"; falling back "
                        "to Quel"},
        {"vendor_tn.dll.old", "Support for external Tintra DLLs is not present; falling back to "
                              "Quel"},
    };
    for (const NamedModule& c : cases) {
        OxaCmm cmm;
        OxaCmmInit(&cmm);
        host_.ClearLogs();
        uint32_t useCw = 1;
        EXPECT_EQ(OxaCmmModuleActivate(&cmm, c.name, &useCw), 1);
        EXPECT_EQ(cmm.hBackend, reinterpret_cast<void*>(0xE7));
        EXPECT_NE(cmm.WorldDestroy, nullptr);
        EXPECT_EQ(useCw, 1u);
        std::vector<std::string> expected;
        if (c.warning != nullptr)
            expected.push_back(std::string("OxaCmmModuleActivate: ") + c.warning);
        EXPECT_EQ(Lines(2), expected) << (c.name ? c.name : "null");
        EXPECT_TRUE(Lines(1).empty());
    }
    EXPECT_EQ(g_engineInits, 5);
}

// Once a backend is active, further activations by these names do not start the engine again.
TEST_F(CmmActivation, AnActiveBackendStaysActive) {
    uint32_t useCw = 1;
    OxaCmmModuleActivate(cmm_.get(), "QUEL_TINTRA", &useCw);
    OxaCmmModuleActivate(cmm_.get(), "", &useCw);
    OxaCmmModuleActivate(cmm_.get(), nullptr, &useCw);
    EXPECT_EQ(g_engineInits, 1);
}

// With useCw 0 the activation empties the cache: one warning, then a line per entry, including the
// one without a world, while only worlds 0x11 and 0x12 reach the engine's destroy, as 17 and 18.
TEST_F(CmmActivation, WithoutPrebuiltWorldsTheCacheIsDiscardedWithALinePerEntry) {
    Cache(0, 1, 2, 0x11);
    Cache(0, 3, 4, 0);
    Cache(64, 5, 6, 0x12);
    uint32_t useCw = 0;
    EXPECT_EQ(OxaCmmModuleActivate(cmm_.get(), "QUEL_TINTRA", &useCw), 1);
    EXPECT_TRUE(Cached().empty());
    EXPECT_EQ(calls_, (std::vector<std::string>{"engine destroy 17", "engine destroy 18"}));
    const std::string tag = "OxaCmmModuleActivate: ";
    EXPECT_EQ(Lines(2),
              (std::vector<std::string>{
                  tag + "Pre-built colorworlds are not supported by this CMM backend; "
                        "pModuleName: QUEL_TINTRA",
                  tag + "Discarding pre-built colorworld; uSID: 1; uDID: 2; intent: 1; uFlags: "
                        "0x40",
                  tag + "Discarding pre-built colorworld; uSID: 3; uDID: 4; intent: 1; uFlags: "
                        "0x40",
                  tag + "Discarding pre-built colorworld; uSID: 5; uDID: 6; intent: 1; uFlags: "
                        "0x40"}));
}

// A null handle from the engine fails the activation with 0 and leaves hBackend and the slots
// null; Quel's own init logs its failure before the activation's line.
TEST_F(CmmActivation, AnEngineThatGivesNoHandleLeavesNoBackend) {
    g_engineFails = true;
    uint32_t useCw = 1;
    EXPECT_EQ(OxaCmmModuleActivate(cmm_.get(), "QUEL_TINTRA", &useCw), 0);
    EXPECT_EQ(cmm_->hBackend, nullptr);
    EXPECT_EQ(cmm_->ProfileLoad, nullptr);
    EXPECT_EQ(cmm_->WorldDestroy, nullptr);
    EXPECT_EQ(Lines(1),
              (std::vector<std::string>{
                  "OxaCmmQuelInit: Could not initialize Quel CMM",
                  "OxaCmmModuleActivate: Failed to initialize built-in Quel Tintra CMM"}));
}

// After the engine is active, each activation with "WINDOWS_ICM" switches again: useCw becomes 0,
// the record itself is the handle and one warning is logged, while the engine was started only
// once.
TEST_F(CmmActivation, TheIcmRunsAtEveryActivationAndRefusesPrebuiltWorlds) {
    uint32_t useCw = 1;
    EXPECT_EQ(OxaCmmModuleActivate(cmm_.get(), "QUEL_TINTRA", &useCw), 1);
    for (int document = 0; document < 2; ++document) {
        host_.ClearLogs();
        useCw = 1;
        EXPECT_EQ(OxaCmmModuleActivate(cmm_.get(), "WINDOWS_ICM", &useCw), 1);
        EXPECT_EQ(useCw, 0u);
        EXPECT_EQ(cmm_->hBackend, cmm_.get());
        EXPECT_EQ(cmm_->WorldCreate, OxaCmmIcmWorldCreate);
        EXPECT_EQ(cmm_->Deinit, OxaCmmIcmDeinit);
        EXPECT_EQ(Lines(2), (std::vector<std::string>{
                                "OxaCmmModuleActivate: Pre-built colorworlds are not supported "
                                "by this CMM backend; pModuleName: WINDOWS_ICM"}));
    }
    EXPECT_EQ(g_engineInits, 1);
}

} // namespace
