#include "plugin_module.h"

#include "host_error.h"

#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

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
    // A name without a slash would be searched in the library path; the user means a file.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        throw HostError(path + ": cannot load the plug-in (" + (reason ? reason : "unknown") + ")");
    }
    auto canUnloadNow = reinterpret_cast<OxaCanUnloadNowFn>(dlsym(handle_, "OxaCanUnloadNow"));
    auto registerPlugin =
        reinterpret_cast<OxaRegisterPluginFn>(dlsym(handle_, "OxaRegisterPlugin"));
    if (canUnloadNow == nullptr || registerPlugin == nullptr) {
        dlclose(handle_);
        throw HostError(path + ": not an oxa plug-in (its exports are missing)");
    }
    HostRegistrar registrar{{&kRegistrarVtbl}};
    int32_t result = registerPlugin(&registrar.base);
    void* object = nullptr;
    if (result == 0 && registrar.object != nullptr)
        result = registrar.object->vtbl->QueryInterface(registrar.object, &IID_OxaPlugin, &object);
    if (result != 0 || object == nullptr) {
        dlclose(handle_);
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

std::string PluginModule::DefaultPath() {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "render.so";
    self[n] = '\0';
    std::string dir(self);
    return dir.substr(0, dir.rfind('/') + 1) + "render.so";
}
