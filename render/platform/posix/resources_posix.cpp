#include "platform/resources.h"

#include <iterator>

namespace {
// The generated table: kResourceEntries over the bytes of the embedded files.
#include "resource_table.inc"
} // namespace

const OxaResourceDir g_ResourceDir = {OXA_RESOURCE_DIR_MAGIC, OXA_RESOURCE_DIR_VERSION,
                                      static_cast<uint32_t>(std::size(kResourceEntries)), 0,
                                      kResourceEntries};
