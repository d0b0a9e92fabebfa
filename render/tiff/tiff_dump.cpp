#include "tiff/tiff_dump.h"

#include "support/mem.h"

#include <cstring>

void OxaTiffDeinitialize(OxaTiff* tiff) {
    MemFree(tiff->pPattern);
    MemFree(tiff->pScan);
    std::memset(tiff, 0, sizeof *tiff);
}
