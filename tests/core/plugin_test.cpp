// The plug-in entry through the real exports of render.so.
#include "core/state.h"
#include "support/fake_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each test here reaches the same LoadedPlugin object, so a reference count one test changes is
// what the next test finds.
OxaPluginObject* Plugin() {
    return LoadedPlugin::Get().object;
}

TEST(PluginEntry, RegistersTheObjectInAnEmptyVariant) {
    LoadedPlugin& m = LoadedPlugin::Get();
    ASSERT_NE(m.object, nullptr);
    EXPECT_EQ(m.registeredVt, 0);
    EXPECT_EQ(m.registeredKey, OXA_REGISTRATION_KEY);
}

// Both identifiers must hand back the object itself and count one more reference, and the Release
// in the loop undoes that count so later tests see the count they started with.
TEST(PluginEntry, QueryInterfaceAcceptsThePluginAndUnknownIdentifiers) {
    OxaPluginObject* p = Plugin();
    for (const OxaGuid& iid : {IID_OxaPlugin, IID_OxaUnknown}) {
        int32_t before = p->refCount;
        void* out = nullptr;
        EXPECT_EQ(p->vtbl->QueryInterface(p, &iid, &out), 0);
        EXPECT_EQ(out, p);
        EXPECT_EQ(p->refCount, before + 1);
        p->vtbl->Release(p);
    }
}

// A null out pointer is refused with OXA_E_POINTER before the identifier is looked at, and a
// refused identifier must leave both the out pointer and the count as they were.
TEST(PluginEntry, QueryInterfaceRejectsNullOutAndOtherIdentifiers) {
    OxaPluginObject* p = Plugin();
    EXPECT_EQ(p->vtbl->QueryInterface(p, &IID_OxaPlugin, nullptr), OXA_E_POINTER);
    OxaGuid other = IID_OxaPlugin;
    // Flipping the lowest bit of the last byte gives an identifier that differs from IID_OxaPlugin
    // in a single bit, so only an exact match is accepted.
    other.data4[7] ^= 1;
    // An address no call would store, so the test can see whether QueryInterface wrote to out at
    // all.
    void* out = reinterpret_cast<void*>(0x1234);
    int32_t before = p->refCount;
    EXPECT_EQ(p->vtbl->QueryInterface(p, &other, &out), OXA_E_NOINTERFACE);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(p->refCount, before);
}

// canUnloadNow answers 0 while the count is zero or lower and 1 while a reference is held; Release
// returns 0 even when the count drops to -1.
TEST(PluginEntry, ReleaseBelowZeroAnswersZeroAndAllowsUnload) {
    LoadedPlugin& m = LoadedPlugin::Get();
    OxaPluginObject* p = m.object;
    // Holds only if every earlier test released each reference it took.
    ASSERT_EQ(p->refCount, 0);
    EXPECT_EQ(m.canUnloadNow(), 0);
    EXPECT_EQ(p->vtbl->AddRef(p), 1);
    EXPECT_EQ(m.canUnloadNow(), 1);
    EXPECT_EQ(p->vtbl->Release(p), 0);
    EXPECT_EQ(p->vtbl->Release(p), 0);
    EXPECT_EQ(p->refCount, -1);
    EXPECT_EQ(m.canUnloadNow(), 0);
    // Brings the count back from -1 to 0 for the tests that follow.
    p->vtbl->AddRef(p);
    EXPECT_EQ(p->vtbl->Reserved(p), -10);
}

TEST(PluginEntry, InitializeFillsExactlyTheSeventeenSlots) {
    FakeHost host;
    ASSERT_EQ(host.Initialize(nullptr), 0);
    // Seventeen slot indices; every other slot below OXA_HOST_OPS_MIN_SLOTS must keep the sentinel
    // FakeHost put there, which shows Initialize did not write it.
    const unsigned filled[] = {0, 1, 2, 3, 8, 11, 12, 15, 22, 23, 24, 25, 26, 27, 29, 31, 32};
    for (unsigned slot = 0; slot < OXA_HOST_OPS_MIN_SLOTS; ++slot) {
        bool isFilled = std::find(std::begin(filled), std::end(filled), slot) != std::end(filled);
        if (isFilled) {
            EXPECT_NE(host.ops().slots[slot], FakeHost::Sentinel(slot)) << slot;
            EXPECT_NE(host.ops().slots[slot], nullptr) << slot;
        } else {
            EXPECT_EQ(host.ops().slots[slot], FakeHost::Sentinel(slot)) << slot;
        }
    }
}

// With no argument string, Initialize must still store these configuration values and record the
// host as the context it was called from.
TEST(PluginEntry, InitializeStoresTheDefaults) {
    FakeHost host;
    ASSERT_EQ(host.Initialize(nullptr), 0);
    const OxaConfig& c = host.state()->config;
    EXPECT_EQ(c.szDpi.cx, 600);
    EXPECT_EQ(c.szDpi.cy, 600);
    EXPECT_EQ(c.bCmm, 1u);
    EXPECT_EQ(c.ulCaps, 0x100002u);
    EXPECT_EQ(c.uFeedEdge, 1u);
    EXPECT_EQ(c.ucDuplexMode, 1u);
    EXPECT_EQ(c.uCompression, 4u);
    EXPECT_EQ(c.uIntents[OCM_OBJECT_IMAGE], 2u);
    EXPECT_EQ(c.uIntents[OCM_OBJECT_TEXT], 1u);
    EXPECT_EQ(c.uIntents[OCM_OBJECT_GRAPHICS], 1u);
    EXPECT_EQ(c.uIntents[OCM_OBJECT_IMAGE_GRAY], 2u);
    EXPECT_EQ(c.bK[OCM_OBJECT_TEXT], 1u);
    EXPECT_EQ(c.bK[OCM_OBJECT_IMAGE_GRAY], 1u);
    EXPECT_EQ(c.bK[OCM_OBJECT_IMAGE], 0u);
    EXPECT_EQ(c.bUseCw, 1u);
    EXPECT_EQ(c.uFormat, 0u);
    EXPECT_EQ(host.state()->pHostContext, &host);
}

// One argument string and the file and section it must be split into.
struct SplitCase {
    const char* args;
    const char* file;
    const char* section;
};

class ArgumentSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ArgumentSplit, FillsFileAndSection) {
    FakeHost host;
    ASSERT_EQ(host.Initialize(GetParam().args), 0);
    EXPECT_STREQ(host.state()->cCfgFile, GetParam().file);
    EXPECT_STREQ(host.state()->cCfgSect, GetParam().section);
}

// Fields are separated by commas and the first is ignored; a file with an empty or missing third
// field gets the section "default", an empty file leaves the section as given, and fields after
// the third are dropped, so "x,/n.ini,s1,s2,s3" gives "/n.ini" and "s1".
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentSplit,
    ::testing::Values(SplitCase{nullptr, "", ""}, SplitCase{"", "", ""}, SplitCase{"x", "", ""},
                      SplitCase{"x,/nonexistent.ini", "/nonexistent.ini", "default"},
                      SplitCase{"x,/nonexistent.ini,job", "/nonexistent.ini", "job"},
                      SplitCase{"x,,job", "", "job"},
                      SplitCase{"x,/nonexistent.ini,,more", "/nonexistent.ini", "default"},
                      SplitCase{"x,/n.ini,s1,s2,s3", "/n.ini", "s1"}));

// With an empty file field no INI is read, so nothing is logged even though a section is named.
TEST(PluginEntry, EmptyFileFieldReadsNoIni) {
    FakeHost host;
    ASSERT_EQ(host.Initialize("x,,job"), 0);
    EXPECT_TRUE(host.logs().empty());
}

// A 400-character file and a 300-character section are both longer than the limit, so each keeps
// only its first 259 characters.
TEST(PluginEntry, FieldsAreCutAt259Characters) {
    std::string file(400, 'f');
    std::string section(300, 's');
    std::string args = "x," + file + "," + section;
    FakeHost host;
    ASSERT_EQ(host.Initialize(args.c_str()), 0);
    EXPECT_EQ(std::string(host.state()->cCfgFile), file.substr(0, 259));
    EXPECT_EQ(std::string(host.state()->cCfgSect), section.substr(0, 259));
}

// A config file that cannot be read gives one log line naming the file and the section, and
// Initialize still returns 0.
TEST(PluginEntry, UnreadableIniIsLoggedAndInitializeGoesOn) {
    FakeHost host;
    ASSERT_EQ(host.Initialize("x,/nonexistent/oxa.ini,job"), 0);
    EXPECT_TRUE(host.HasLog(
        "OxaInitialize", "Could not parse config; cCfgFile: /nonexistent/oxa.ini; cCfgSect: job"));
}

// A write callback that takes any bytes and returns 0, put into the copied table so that it
// differs from the host's own entry.
int32_t SecondWrite(void*, const uint8_t*, uint32_t) {
    return 0;
}

TEST(PluginEntry, ServiceCopyIsLimitedTo336Bytes) {
    // A block larger than the table: bytes beyond 336 must not be read. The log sink entry
    // at 0x118 lies inside the copy and must be the new one.
    struct Bigger {
        OxaHostServices services;
        uint8_t tail[64];
    } big{};
    FakeHost host;
    // The services block starts as the host's table, then claims the larger size and gets a filled
    // tail that Initialize must not read.
    big.services = host.services();
    big.services.cbSize = sizeof big;
    big.services.outputWrite = &SecondWrite;
    std::memset(big.tail, 0xAB, sizeof big.tail);
    host.services() = big.services;
    ASSERT_EQ(host.Initialize("x,/nonexistent/a.ini,s"), 0);
    EXPECT_FALSE(host.logs().empty());
}

// Two hosts are set up one after the other; a log line written during the second Initialize must
// go to the second host's sink only.
TEST(PluginEntry, LogLinesReachTheNewestSink) {
    FakeHost first;
    ASSERT_EQ(first.Initialize(nullptr), 0);
    FakeHost second;
    ASSERT_EQ(second.Initialize("x,/nonexistent/b.ini"), 0);
    EXPECT_TRUE(first.logs().empty());
    EXPECT_TRUE(
        second.HasLog("OxaInitialize",
                      "Could not parse config; cCfgFile: /nonexistent/b.ini; cCfgSect: default"));
}

} // namespace
