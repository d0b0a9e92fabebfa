// libFuzzer target: `oxa inspect` on arbitrary bytes, that is the printer stream reader with
// its framing checks, the JBIG page decoder with its header limits, and the checks of every
// page against its PJL lines. A bad stream must end in PrnFormatError; nothing may crash,
// leak or read outside the input. The limits are oxa's own, so a page that passes them must
// stay within the memory cap tools/fuzz.sh sets.
#include "prn_inspect.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        InspectPrn(std::span<const uint8_t>(data, size));
    } catch (const PrnFormatError&) {
    }
    return 0;
}
