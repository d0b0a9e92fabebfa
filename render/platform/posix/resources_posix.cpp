#include "platform/resources.h"

// Filled at build time with the profiles and the halftone set.
const OxaResourceDir g_ResourceDir = {OXA_RESOURCE_DIR_MAGIC, OXA_RESOURCE_DIR_VERSION, 0, 0,
                                      nullptr};
