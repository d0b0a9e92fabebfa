#include "plugin_module.h"

#include "host_error.h"

#include "os/host_os.h"

#include <cstring>
#include <filesystem>

namespace {

// The registrar receives the plug-in object in a VARIANT during OxaRegisterPlugin.
struct HostRegistrar {
    OxaRegistrar base;
    OxaPluginObject* object = nullptr;
};

int32_t RegistrarQueryInterface(OxaRegistrar*, const OxaGuid*, void**) {
    return OXA_E_NOINTERFACE;
}
int32_t RegistrarAddRef(OxaRegistrar*) {
    return 1;
}
int32_t RegistrarRelease(OxaRegistrar*) {
    return 1;
}
int32_t RegistrarRegister(OxaRegistrar* self, const char*, OxaVariant* value) {
    reinterpret_cast<HostRegistrar*>(self)->object =
        value != nullptr ? static_cast<OxaPluginObject*>(value->value) : nullptr;
    return 0;
}
const OxaRegistrarVtbl kRegistrarVtbl = {RegistrarQueryInterface, RegistrarAddRef, RegistrarRelease,
                                         RegistrarRegister};

std::string Hex(int32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(code));
    return text;
}

} // namespace

PluginModule::PluginModule(const std::string& path) : path_(path) {
    std::string reason;
    handle_ = OsLoadLibrary(path, reason);
    if (handle_ == nullptr)
        throw HostError(path + ": cannot load the plug-in (" + reason + ")");
    auto canUnloadNow =
        reinterpret_cast<OxaCanUnloadNowFn>(OsFindExport(handle_, "OxaCanUnloadNow"));
    auto registerPlugin =
        reinterpret_cast<OxaRegisterPluginFn>(OsFindExport(handle_, "OxaRegisterPlugin"));
    if (canUnloadNow == nullptr || registerPlugin == nullptr) {
        OsUnloadLibrary(handle_);
        throw HostError(path + ": not an oxa plug-in (its exports are missing)");
    }
    HostRegistrar registrar{{&kRegistrarVtbl}};
    int32_t result = registerPlugin(&registrar.base);
    void* object = nullptr;
    if (result == 0 && registrar.object != nullptr)
        result = registrar.object->vtbl->QueryInterface(registrar.object, &IID_OxaPlugin, &object);
    if (result != 0 || object == nullptr) {
        OsUnloadLibrary(handle_);
        throw HostError(path + ": the plug-in did not register its interface (" + Hex(result) +
                        ")");
    }
    plugin_ = static_cast<OxaPluginObject*>(object);
}

// The library is not unloaded even when OxaCanUnloadNow allows it: it carries its own copy
// of the C++ runtime, whose emergency exception pool is allocated at load and never freed, so
// every unload would leak it. A program loads the plug-in once and keeps it.
PluginModule::~PluginModule() {
    plugin_->vtbl->Release(plugin_);
}

// The plug-in beside the program; without the program's folder there is no such file to name,
// and a bare name would be searched for.
std::string PluginModule::DefaultPath() {
    std::string folder = OsProgramFolder();
#ifdef OXA_INSTALLED_PLUGIN_DIR
    // An installed program lives apart from the plug-in (the CUPS filter in CUPS's own folder):
    // it finds it in the library folder it was installed with.
    std::error_code error;
    if (folder.empty() || !std::filesystem::exists(folder + kPluginFileName, error))
        return std::string(OXA_INSTALLED_PLUGIN_DIR "/") + kPluginFileName;
#endif
    if (folder.empty())
        throw HostError(std::string("the program's folder is unknown: name the plug-in (") +
                        kPluginFileName + ") with --plugin");
    return folder + kPluginFileName;
}
