// A fake host printer driver for tests: loads render.so through its two exports, registers
// the plug-in object with a recording registrar, and offers a service table whose output
// write records the bytes (and can be told to fail) and whose log sink records the formatted
// lines. Other services can be set on services() before Initialize.
#pragma once

#include "core/plugin_interface.h"

#include <cstdint>
#include <string>
#include <vector>

struct LogLine {
    int32_t level;
    std::string tag;
    std::string text;
};

// The loaded library and its plug-in object; loaded once per test program.
struct LoadedPlugin {
    void* handle = nullptr;
    OxaCanUnloadNowFn canUnloadNow = nullptr;
    OxaRegisterPluginFn registerPlugin = nullptr;
    OxaPluginObject* object = nullptr; // as handed to the registrar
    std::string registeredKey;
    uint16_t registeredVt = 0xFFFF;

    static LoadedPlugin& Get();
};

class FakeHost {
  public:
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    OxaHostServices& services() { return services_; }
    // Calls Initialize through the plug-in's interface table; on success the state is kept
    // and terminated by the destructor.
    int32_t Initialize(const char* args);
    int32_t Terminate();
    OxaState* state() const { return state_; }
    OxaHostOps& ops() { return ops_; }

    // Calls the operation in `slot` with the state as first argument.
    template <typename Fn, typename... Args> int32_t Call(unsigned slot, Args... args) {
        return reinterpret_cast<Fn>(ops_.slots[slot])(state_, args...);
    }

    // The output write fails with `code` from its `nth` call on (1-based; 0 = never).
    void FailWriteAt(uint32_t nth, int32_t code) {
        failWriteAt_ = nth;
        failCode_ = code;
    }
    const std::vector<uint8_t>& output() const { return output_; }
    std::string OutputText() const { return std::string(output_.begin(), output_.end()); }
    const std::vector<uint32_t>& writeSizes() const { return writeSizes_; }
    void ClearOutput() {
        output_.clear();
        writeSizes_.clear();
    }

    const std::vector<LogLine>& logs() const { return logs_; }
    bool HasLog(const std::string& tag, const std::string& text) const;
    void ClearLogs() { logs_.clear(); }

    // The sentinel every untouched ops slot holds.
    static void* Sentinel(unsigned slot);

  private:
    static int32_t Write(void* hostContext, const uint8_t* bytes, uint32_t length);
    static void Log(int32_t level, const char* tag, const char* format, va_list args);

    OxaHostServices services_{};
    OxaHostOps ops_{};
    OxaState* state_ = nullptr;
    std::vector<uint8_t> output_;
    std::vector<uint32_t> writeSizes_;
    std::vector<LogLine> logs_;
    uint32_t writeCalls_ = 0;
    uint32_t failWriteAt_ = 0;
    int32_t failCode_ = 0;
};
