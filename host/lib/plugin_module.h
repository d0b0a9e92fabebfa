// PluginModule: the plug-in library loaded as a host printer driver loads it. The library is
// opened, its two exports found, the plug-in object obtained through OxaRegisterPlugin with
// our registrar and asked for the plug-in interface with QueryInterface. The destructor
// releases the interface; the library stays loaded until the process ends (see there).
// Failures throw HostError naming the library and the step.
#pragma once

#include "core/plugin_interface.h"

#include <string>

class PluginModule {
  public:
    explicit PluginModule(const std::string& path);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    OxaPluginObject* plugin() const { return plugin_; }
    const std::string& path() const { return path_; }

    // The plug-in's default place: its library (render.so, render.dll) beside the running
    // program, else, for an installed program, in the library folder it was installed with.
    static std::string DefaultPath();

  private:
    std::string path_;
    void* handle_ = nullptr;
    OxaPluginObject* plugin_ = nullptr;
};
