// The binding of the host's colour engine to the CMM slots.
#include "color/cmm.h"
#include "color/cmm_quel.h"
#include "color_fixture.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

namespace {

// Every fake engine entry below appends one line here, so each test clears it right before the
// calls it checks and then compares the whole vector, order included.
std::vector<std::string> g_calls;

// Writes the entry name, then each value in lower-case hex without a prefix, each after one space;
// for example Args("deinit", {0xE0}) gives "deinit e0", the form the expected vectors spell out by
// hand.
std::string Args(const char* entry, std::initializer_list<uintptr_t> values) {
    std::string text = entry;
    for (uintptr_t value : values) {
        // Room for the leading space, up to 16 hex digits of a 64-bit value and the terminator.
        char number[24];
        std::snprintf(number, sizeof number, " %" PRIxPTR, value);
        text += number;
    }
    return text;
}
uintptr_t U(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// The non-null handle Init answers; it shows up as "e0" in every recorded call that received the
// engine handle.
void* const kEngine = reinterpret_cast<void*>(0xE0);

// Each fake records its arguments and answers its own negative code, -201 to -209, so a test can
// tell which engine entry a CMM slot actually reached.
void* Init(OxaCmm* cmm) {
    g_calls.push_back(Args("init", {U(cmm)}));
    return kEngine;
}
void Deinit(void* h) {
    g_calls.push_back(Args("deinit", {U(h)}));
}
void ProfileDestroy(void* p) {
    g_calls.push_back(Args("profile destroy", {U(p)}));
}
int32_t ProfileLoad(void* h, const QuelDataLoc* loc, void** p) {
    g_calls.push_back(Args("profile load", {U(h), U(loc), U(p)}));
    return -201;
}
int32_t ProfileQuery(void* h, const QuelDataLoc* loc, ProfileInfo* info) {
    g_calls.push_back(Args("profile query", {U(h), U(loc), U(info)}));
    return -202;
}
int32_t ApplyColor(void* w, const void* s, void* d) {
    g_calls.push_back(Args("apply color", {U(w), U(s), U(d)}));
    return -203;
}
// Records nothing and answers -303, so a result of -303 shows the slot called the replaced table
// entry.
int32_t OtherApplyColor(void*, const void*, void*) {
    return -303;
}
// flags is printed as a plain number, so the recording shows exactly which bits reached the
// engine.
int32_t ApplyColorEx(void* w, const CmmColor* s, CmmColor* d, uint32_t flags) {
    g_calls.push_back(Args("apply color ex", {U(w), U(s), U(d), flags}));
    return -204;
}
int32_t ApplyImage(void* w, const OxaBandDesc* s, OxaBandDesc* d) {
    g_calls.push_back(Args("apply image", {U(w), U(s), U(d)}));
    return -205;
}
int32_t ApplyImageEx(void* w, const OxaBandDesc* s, OxaBandDesc* d, uint32_t flags) {
    g_calls.push_back(Args("apply image ex", {U(w), U(s), U(d), flags}));
    return -206;
}
int32_t WorldCreate(void* h, const QuelDataLoc* out, uint32_t intent, uint32_t flags, void* fifth,
                    void** w) {
    g_calls.push_back(Args("world create", {U(h), U(out), intent, flags, U(fifth), U(w)}));
    return -207;
}
int32_t WorldCreateEx(void* h, const QuelDataLoc* in, const QuelDataLoc* out, uint32_t intent,
                      uint32_t flags, void** w) {
    g_calls.push_back(Args("world create ex", {U(h), U(in), U(out), intent, flags, U(w)}));
    return -208;
}
void WorldDestroy(void* w) {
    g_calls.push_back(Args("world destroy", {U(w)}));
}
int32_t WorldLoad(void* h, const QuelDataLoc* loc, void** w) {
    g_calls.push_back(Args("world load", {U(h), U(loc), U(w)}));
    return -209;
}

class QuelBinding : public ColorTest {
  protected:
    // The fakes go into the host table before ColorTest::SetUp, and the lines recorded while
    // OxaCmmInit runs are cleared, so each test starts with an empty log.
    void SetUp() override {
        OxaHostServices& s = host_.services();
        s.ceInit = Init;
        s.ceDeinit = Deinit;
        s.ceProfileDestroy = ProfileDestroy;
        s.ceProfileLoad = ProfileLoad;
        s.ceProfileQuery = ProfileQuery;
        s.ceApplyColor = ApplyColor;
        s.ceApplyColorEx = ApplyColorEx;
        s.ceApplyImage = ApplyImage;
        s.ceApplyImageEx = ApplyImageEx;
        s.ceWorldCreate = WorldCreate;
        s.ceWorldCreateEx = WorldCreateEx;
        s.ceWorldDestroy = WorldDestroy;
        s.ceWorldLoad = WorldLoad;
        ColorTest::SetUp();
        OxaCmmInit(cmm_.get());
        g_calls.clear();
    }
    void TearDown() override {
        // Terminates the CMM while the record still exists; a test that has already called Deinit
        // clears that slot first.
        OxaCmmTerminate(cmm_.get());
        ColorTest::TearDown();
    }
    // A fresh record for each test, and its address is what Init is expected to receive.
    std::unique_ptr<OxaCmm> cmm_ = std::make_unique<OxaCmm>();
};

// Arbitrary distinct addresses for the arguments.
template <typename T> T* P(uintptr_t n) {
    // The fakes only print these addresses and never dereference them, so any distinct numbers
    // will do.
    return reinterpret_cast<T*>(n);
}

TEST_F(QuelBinding, InitGetsTheRecordAndItsHandleGoesFirstWhereTheEntryTakesIt) {
    // OxaCmmQuelInit passes the record to the engine's init and answers the handle it got back.
    ASSERT_EQ(OxaCmmQuelInit(cmm_.get()), kEngine);
    EXPECT_EQ(g_calls, (std::vector<std::string>{Args("init", {U(cmm_.get())})}));
    cmm_->hBackend = kEngine;
    OxaCmm& c = *cmm_;
    g_calls.clear();
    EXPECT_EQ(c.ProfileLoad(kEngine, P<QuelDataLoc>(0x10), P<void*>(0x11)), -201);
    EXPECT_EQ(c.ProfileQuery(kEngine, P<QuelDataLoc>(0x12), P<ProfileInfo>(0x13)), -202);
    EXPECT_EQ(c.WorldCreate(kEngine, P<QuelDataLoc>(0x14), 3, 0x4040, P<void>(0x15),
                            P<ColorWorld*>(0x16)),
              -207);
    EXPECT_EQ(c.WorldCreateEx(kEngine, P<QuelDataLoc>(0x17), P<QuelDataLoc>(0x18), 2, 0x2,
                              P<ColorWorld*>(0x19)),
              -208);
    EXPECT_EQ(c.WorldLoad(kEngine, P<QuelDataLoc>(0x1A), P<ColorWorld*>(0x1B)), -209);
    c.Deinit(kEngine);
    // Each slot that takes a handle forwards kEngine as the engine's first argument, hence the
    // "e0" in every line; intent 3 and flags 0x4040 arrive unchanged.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"profile load e0 10 11", "profile query e0 12 13",
                                                 "world create e0 14 3 4040 15 16",
                                                 "world create ex e0 17 18 2 2 19",
                                                 "world load e0 1a 1b", "deinit e0"}));
    // Without this, TearDown's OxaCmmTerminate would call the engine's deinit a second time.
    cmm_->Deinit = nullptr; // already called
}

TEST_F(QuelBinding, AdaptersDropTheHandleAndPassTheLow32BitsOfFlags) {
    OxaCmmQuelInit(cmm_.get());
    OxaCmm& c = *cmm_;
    g_calls.clear();
    // These slots take the CMM handle too, but the recordings below show that the engine entries
    // receive only the remaining arguments.
    c.ProfileDestroy(kEngine, P<void>(0x20));
    EXPECT_EQ(c.WorldApplyColor(kEngine, P<ColorWorld>(0x21), P<void>(0x22), P<void>(0x23)), -203);
    EXPECT_EQ(c.WorldApplyColorEx(kEngine, P<ColorWorld>(0x24), P<CmmColor>(0x25),
                                  P<CmmColor>(0x26), 0xABCDEF0100000009ull),
              -204);
    EXPECT_EQ(
        c.WorldApplyImage(kEngine, P<ColorWorld>(0x27), P<OxaBandDesc>(0x28), P<OxaBandDesc>(0x29)),
        -205);
    EXPECT_EQ(c.WorldApplyImageEx(kEngine, P<ColorWorld>(0x2A), P<OxaBandDesc>(0x2B),
                                  P<OxaBandDesc>(0x2C), 0x1234567880000001ull),
              -206);
    c.WorldDestroy(kEngine, P<ColorWorld>(0x2D));
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"profile destroy 20", "apply color 21 22 23",
                                        "apply color ex 24 25 26 9", "apply image 27 28 29",
                                        "apply image ex 2a 2b 2c 80000001", "world destroy 2d"}));
}

TEST_F(QuelBinding, EveryCallReadsTheServiceTableOfTheMoment) {
    OxaCmmQuelInit(cmm_.get());
    g_calls.clear();
    // Replacing an entry after init and then calling UseServices must change what the slot calls,
    // so the slot cannot be holding a copy taken at init.
    host_.services().ceApplyColor = OtherApplyColor;
    UseServices();
    EXPECT_EQ(cmm_->WorldApplyColor(kEngine, nullptr, nullptr, nullptr), -303);
    host_.services().ceApplyColor = nullptr;
    host_.services().ceWorldDestroy = nullptr;
    UseServices();
    // With the entry gone, the slot answers -10 and calls nothing.
    EXPECT_EQ(cmm_->WorldApplyColor(kEngine, nullptr, nullptr, nullptr), -10);
    cmm_->WorldDestroy(kEngine, P<ColorWorld>(0x30)); // nothing to call, nothing happens
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(QuelBinding, AFailedInitLeavesTheSlotsAlone) {
    // A lambda with no captures converts to the plain function pointer the table holds.
    host_.services().ceInit = [](OxaCmm*) -> void* { return nullptr; };
    UseServices();
    EXPECT_EQ(OxaCmmQuelInit(cmm_.get()), nullptr);
    // When init answers null, the slots stay null, Deinit included, and one error line is logged.
    EXPECT_EQ(cmm_->ProfileLoad, nullptr);
    EXPECT_EQ(cmm_->Deinit, nullptr);
    EXPECT_EQ(Lines(1),
              (std::vector<std::string>{"OxaCmmQuelInit: Could not initialize Quel CMM"}));
}

TEST_F(QuelBinding, DiscardedWorldsReachTheEngineAndDeinitComesLast) {
    uint32_t useCw = 1;
    // Activation runs the engine's init, and the "deinit e0" expected at the end shows that it
    // kept the handle Init answered.
    ASSERT_EQ(OxaCmmModuleActivate(cmm_.get(), "QUEL_TINTRA", &useCw), 1);
    auto* entry = static_cast<PrebuiltWorld*>(MemAllocZero(sizeof(PrebuiltWorld)));
    *entry = {nullptr, 4, 1, 0, 0, P<ColorWorld>(0x40)};
    // Two prebuilt worlds go straight into cache slots 9 and 10, holding worlds 0x40 and 0x41.
    cmm_->cache[9] = entry;
    entry = static_cast<PrebuiltWorld*>(MemAllocZero(sizeof(PrebuiltWorld)));
    *entry = {nullptr, 2, 2, 0, 0, P<ColorWorld>(0x41)};
    cmm_->cache[10] = entry;
    QuelDataLoc loc{};
    loc.uKind = QUEL_DATALOC_RESOURCE_ID;
    OxaCmmProfileAdd(cmm_.get(), 4, &loc);
    // Only the calls made by removing profile 4 and terminating are recorded: both cached worlds
    // reach the engine's destroy, 0x40 before 0x41, and deinit comes after them.
    g_calls.clear();
    OxaCmmProfileRemove(cmm_.get(), 4);
    OxaCmmTerminate(cmm_.get());
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"world destroy 40", "world destroy 41", "deinit e0"}));
}

} // namespace
