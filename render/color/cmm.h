// OxaCmm: the colour-management record of a render state.
#pragma once

#include <cstdint>

struct OxaCmm {
    void* slots[12];
    void* hBackend;
};

// Zero-fills the record; answers 1.
int32_t OxaCmmInit(OxaCmm* cmm);
// Releases everything the record holds.
void OxaCmmTerminate(OxaCmm* cmm);
