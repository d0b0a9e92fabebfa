// The private job data mapper on any block: text form, fixed record or neither.
#include "config/oem.h"
#include "fuzz_support.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInstallLogSink();
    OxaConfig config{};
    ConfigSetDefaults(&config);
    // An exact copy, so that reading one byte past the block is caught.
    std::vector<uint8_t> block(data, data + size);
    OxaConfigApplyOEM(block.data(), static_cast<uint32_t>(block.size()), &config);
    FuzzCheckTextFields(config);
    return 0;
}
