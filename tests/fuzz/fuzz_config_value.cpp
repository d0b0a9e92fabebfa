// ConfigParseValue and the two handlers on any text.
#include "config/config_keys.h"
#include "config/config_value.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInstallLogSink();
    const auto* text = reinterpret_cast<const char*>(data);
    uint32_t span = ConfigParseSpan(text, size);
    std::string terminated(text, size);
    // Up to its first NUL the text parses the same either way.
    if (ConfigParseValue(terminated.c_str()) !=
        ConfigParseSpan(text, std::strlen(terminated.c_str())))
        std::abort();
    if (std::memchr(text, '\0', size) == nullptr && ConfigParseValue(terminated.c_str()) != span)
        std::abort();
    OxaConfig config{};
    ConfigSetDefaults(&config);
    for (const ConfigKeyDesc& row : ConfigKeys)
        if (row.handler != nullptr)
            row.handler(&config, &row, terminated.c_str());
    return 0;
}
