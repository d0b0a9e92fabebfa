#include "color/cmm.h"

#include <cstring>

int32_t OxaCmmInit(OxaCmm* cmm) {
    std::memset(cmm, 0, sizeof *cmm);
    return 1;
}

void OxaCmmTerminate(OxaCmm* cmm) { std::memset(cmm, 0, sizeof *cmm); }
