#include "config/config.h"

// Only nonzero defaults are set. Intents differ per object kind, and K preservation is on for text
// and gray images only.
void ConfigSetDefaults(OxaConfig* c) {
    c->szDpi = {600, 600};
    c->bCmm = 1;
    c->ulCaps = 0x100002;
    c->uFeedEdge = 1;
    c->ucDuplexMode = 1;
    c->uCompression = 4;
    c->uIntents[OCM_OBJECT_IMAGE] = 2;
    c->uIntents[OCM_OBJECT_TEXT] = 1;
    c->uIntents[OCM_OBJECT_GRAPHICS] = 1;
    c->uIntents[OCM_OBJECT_IMAGE_GRAY] = 2;
    c->bK[OCM_OBJECT_TEXT] = 1;
    c->bK[OCM_OBJECT_IMAGE_GRAY] = 1;
    c->bUseCw = 1;
}
