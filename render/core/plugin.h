// The plug-in object OxaPlugin, its Initialize and Terminate, and the two exports.
#pragma once

#include "core/plugin_interface.h"

extern OxaPluginObject OxaPlugin;

// Splits the Initialize argument text "first,cfgFile,cfgSect" into the two 260-byte buffers;
// a file without a section gets the section "default".
void OxaSplitArguments(const char* args, char* cfgFile, char* cfgSect);

int32_t OxaInitialize(OxaPluginObject* self, const char* args, const OxaHostServices* services,
                      void* hostContext, OxaHostOps* ops, OxaState** stateOut);
int32_t OxaTerminate(OxaPluginObject* self, OxaState* state);

#define OXA_EXPORT extern "C" __attribute__((visibility("default")))

OXA_EXPORT int32_t OxaCanUnloadNow();
OXA_EXPORT int32_t OxaRegisterPlugin(OxaRegistrar* registrar);
