/*
 * Loads the render plug-in once per process, lets it register its object through a minimal
 * registrar, and drives that object as a host whose writes and log lines are recorded.
 * LoadedPlugin::Get loads the module and finds two exports on first use, then calls the
 * registration export whenever no object is registered yet. FakeHost gives the object's Initialize
 * its service table, an ops table of numbered slot values and itself as context. It keeps the
 * returned state for Terminate, which the destructor also calls.
 */
#include "support/fake_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "os/host_os.h"

namespace {

// The FakeHost that last called Initialize receives log lines. Its destructor clears this pointer.
FakeHost* g_logTarget = nullptr;
// Set only while registerPlugin runs, so that RegistrarRegister knows which record to fill.
LoadedPlugin* g_registering = nullptr;

// The registrar offers no other interfaces and a fixed count of 1. It lives on Get's stack only
// during registration.
int32_t RegistrarQI(OxaRegistrar*, const OxaGuid*, void**) {
    return OXA_E_NOINTERFACE;
}
int32_t RegistrarAddRef(OxaRegistrar*) {
    return 1;
}
int32_t RegistrarRelease(OxaRegistrar*) {
    return 1;
}
// A null key is stored as an empty string. value->value is taken as the plug-in object.
int32_t RegistrarRegister(OxaRegistrar*, const char* key, OxaVariant* value) {
    LoadedPlugin& m = *g_registering;
    m.registeredKey = key != nullptr ? key : "";
    m.registeredVt = value->vt;
    m.object = static_cast<OxaPluginObject*>(value->value);
    return 0;
}
const OxaRegistrarVtbl kRegistrarVtbl = {RegistrarQI, RegistrarAddRef, RegistrarRelease,
                                         RegistrarRegister};

const char* ModulePath() {
    const char* env = std::getenv("OXA_RENDER_MODULE");
    // A set, non-empty variable overrides the built-in module name.
    return env != nullptr && *env != '\0' ? env : OXA_RENDER_MODULE;
}

// A relative name is the plug-in beside the test program, never one from the search path.
std::string ModuleFullPath() {
    std::string path = ModulePath();
    // A name with a slash, backslash or colon is used as given; any other name gets the program's
    // folder in front.
    if (path.find_first_of("\\/:") != std::string::npos)
        return path;
    return OsProgramFolder() + path;
}

void* LoadModule() {
    std::string reason;
    void* module = OsLoadLibrary(ModuleFullPath(), reason);
    // A load failure throws, carrying the OS's reason.
    if (module == nullptr)
        throw std::runtime_error("cannot load plug-in: " + reason);
    return module;
}

template <typename Fn> Fn Export(void* module, const char* name) {
    return reinterpret_cast<Fn>(OsFindExport(module, name));
}

} // namespace

LoadedPlugin& LoadedPlugin::Get() {
    // A function-local static, so loading and export lookup run only on the first call.
    static LoadedPlugin module = [] {
        LoadedPlugin m;
        m.handle = LoadModule();
        m.canUnloadNow = Export<OxaCanUnloadNowFn>(m.handle, "OxaCanUnloadNow");
        m.registerPlugin = Export<OxaRegisterPluginFn>(m.handle, "OxaRegisterPlugin");
        return m;
    }();
    // Registration is tried again on later calls for as long as no object has been registered and
    // the export was found.
    if (module.object == nullptr && module.registerPlugin != nullptr) {
        OxaRegistrar registrar{&kRegistrarVtbl};
        g_registering = &module;
        module.registerPlugin(&registrar);
        g_registering = nullptr;
    }
    return module;
}

FakeHost::FakeHost() {
    services_.cbSize = sizeof services_;
    services_.outputWrite = &FakeHost::Write;
    services_.logSink = &FakeHost::Log;
    // Each of the first OXA_HOST_OPS_MIN_SLOTS slots gets a distinct value made from its index.
    for (unsigned i = 0; i < OXA_HOST_OPS_MIN_SLOTS; ++i)
        ops_.slots[i] = Sentinel(i);
}

FakeHost::~FakeHost() {
    Terminate();
    if (g_logTarget == this)
        g_logTarget = nullptr;
}

void* FakeHost::Sentinel(unsigned slot) {
    // The value is the slot number added to a fixed base; it is not the address of anything.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(0x5EED0000u + slot));
}

int32_t FakeHost::Initialize(const char* args) {
    OxaPluginObject* plugin = LoadedPlugin::Get().object;
    // Log lines written during Initialize already go to this host.
    g_logTarget = this;
    OxaState* state = nullptr;
    int32_t result = plugin->vtbl->Initialize(plugin, args, &services_, this, &ops_, &state);
    // State is kept only on success; otherwise a later Terminate does nothing.
    if (result == 0)
        state_ = state;
    return result;
}

int32_t FakeHost::Terminate() {
    // With no state, it answers 0 without calling the plug-in, so the destructor can always call
    // it.
    if (state_ == nullptr)
        return 0;
    OxaPluginObject* plugin = LoadedPlugin::Get().object;
    int32_t result = plugin->vtbl->Terminate(plugin, state_);
    // Cleared even when the plug-in's Terminate fails, so the plug-in is never asked twice.
    state_ = nullptr;
    return result;
}

// Unlike StreamHarness::HasLog, any level matches.
bool FakeHost::HasLog(const std::string& tag, const std::string& text) const {
    for (const LogLine& line : logs_)
        if (line.tag == tag && line.text == text)
            return true;
    return false;
}

int32_t FakeHost::Write(void* hostContext, const uint8_t* bytes, uint32_t length) {
    auto* host = static_cast<FakeHost*>(hostContext);
    ++host->writeCalls_;
    // failWriteAt_ 0 never fails; from that call number on, every write answers failCode_ and
    // records nothing.
    if (host->failWriteAt_ != 0 && host->writeCalls_ >= host->failWriteAt_)
        return host->failCode_;
    host->output_.insert(host->output_.end(), bytes, bytes + length);
    host->writeSizes_.push_back(length);
    return 0;
}

void FakeHost::Log(int32_t level, const char* tag, const char* format, va_list args) {
    char text[2048];
    // Text longer than 2047 characters is cut off. A null tag is stored as empty.
    std::vsnprintf(text, sizeof text, format, args);
    if (g_logTarget != nullptr)
        g_logTarget->logs_.push_back({level, tag != nullptr ? tag : "", text});
}
