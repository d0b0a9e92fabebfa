// The plug-in object as the host sees it: an IUnknown-style object whose interface table is
// an explicit table of seven function pointers (never a C++ virtual table, whose destructor
// slots differ between compilers), the two exports, the registrar the host hands to
// OxaRegisterPlugin, and the VARIANT record that carries the object's address.
#pragma once

#include "core/oxa_interface.h"
#include "host/host_services.h"

#include <cstddef>
#include <cstdint>

struct OxaGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

// {8DA7534C-BDBA-4E5F-96B6-E3AC1C57C1AE}
inline constexpr OxaGuid IID_OxaPlugin = {
    0x8DA7534C, 0xBDBA, 0x4E5F, {0x96, 0xB6, 0xE3, 0xAC, 0x1C, 0x57, 0xC1, 0xAE}};
// {00000000-0000-0000-C000-000000000046}
inline constexpr OxaGuid IID_OxaUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr int32_t OXA_E_NOINTERFACE = static_cast<int32_t>(0x80004002u);
inline constexpr int32_t OXA_E_POINTER = static_cast<int32_t>(0x80004003u);

// The registration key the library hands to the registrar.
inline constexpr const char* OXA_REGISTRATION_KEY = "{8DA7534C-BDBA-4E5F-96B6-E3AC1C57C1AE}";

struct OxaPluginObject;

// The interface table, in the order the host calls through.
struct OxaPluginVtbl {
    int32_t (*QueryInterface)(OxaPluginObject* self, const OxaGuid* iid, void** out);
    int32_t (*AddRef)(OxaPluginObject* self);
    int32_t (*Release)(OxaPluginObject* self);
    void (*Destroy)(OxaPluginObject* self);
    int32_t (*Reserved)(OxaPluginObject* self);
    int32_t (*Initialize)(OxaPluginObject* self, const char* args,
                          const OxaHostServices* services, void* hostContext, OxaHostOps* ops,
                          OxaState** state);
    int32_t (*Terminate)(OxaPluginObject* self, OxaState* state);
};

struct OxaPluginObject {
    const OxaPluginVtbl* vtbl;
    int32_t refCount;
};

// A VARIANT: 24 bytes, type tag first, value at offset 8.
struct OxaVariant {
    uint16_t vt;
    uint16_t reserved[3];
    void* value;
    void* extra;
};

// The host's registrar: an IUnknown-style interface whose fourth operation registers.
struct OxaRegistrar;
struct OxaRegistrarVtbl {
    int32_t (*QueryInterface)(OxaRegistrar* self, const OxaGuid* iid, void** out);
    int32_t (*AddRef)(OxaRegistrar* self);
    int32_t (*Release)(OxaRegistrar* self);
    int32_t (*Register)(OxaRegistrar* self, const char* key, OxaVariant* value);
};
struct OxaRegistrar {
    const OxaRegistrarVtbl* vtbl;
};

// The two exports.
using OxaCanUnloadNowFn = int32_t (*)();
using OxaRegisterPluginFn = int32_t (*)(OxaRegistrar* registrar);

static_assert(sizeof(OxaGuid) == 16);
static_assert(sizeof(OxaPluginVtbl) == 7 * sizeof(void*));
static_assert(offsetof(OxaPluginObject, refCount) == 8);
static_assert(offsetof(OxaVariant, value) == 8);
static_assert(sizeof(OxaVariant) == 24);
static_assert(offsetof(OxaRegistrarVtbl, Register) == 3 * sizeof(void*));
