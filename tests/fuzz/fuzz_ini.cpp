// The INI scanner on the bare input, then the whole applier on the input written to a file.
#include "config/config_value.h"
#include "config/ini.h"
#include "config/ini_scan.h"
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr char kSection[] = "default";

// Walks every key of the section as the lookups do, on a buffer of exactly the input's size.
void ScanSection(const char* text, size_t size) {
    IniCursor cursor = {text, size};
    if (!IniFindSection(&cursor, kSection, sizeof kSection - 1))
        return;
    IniSkipLine(&cursor);
    size_t keyLength = 0;
    while (IniNextKey(&cursor, &keyLength)) {
        IniCursor key = cursor;
        IniCursor found = {text, size};
        IniFindSection(&found, kSection, sizeof kSection - 1);
        IniSkipLine(&found);
        std::string name(key.pos, keyLength);
        if (!IniFindKey(&found, name.data(), name.size()))
            std::abort();
        size_t valueLength = 0;
        if (IniValueSpan(&key, &valueLength))
            ConfigParseSpan(key.pos, valueLength);
        IniSkipLine(&cursor);
    }
}

const std::string& ScratchFile() {
    static const std::string path = [] {
        char name[] = "/tmp/oxa-fuzz-ini-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        std::atexit([] { unlink(ScratchFile().c_str()); });
        return std::string(name);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInstallLogSink();
    const auto* text = reinterpret_cast<const char*>(data);
    ScanSection(text, size);

    FILE* file = std::fopen(ScratchFile().c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
    OxaConfig config{};
    ConfigSetDefaults(&config);
    OxaConfigApplyINI(&config, ScratchFile().c_str(), kSection);
    FuzzCheckTextFields(config);
    return 0;
}
