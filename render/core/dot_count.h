// Dot counting of 1-bit planes: the number of set pixels of a band's plane, the figure the
// printer reports as DOTCOUNT. The bits beyond each row's last pixel are cleared in place on
// the way, so that the count and the encoded band agree.
//
// The count runs once over every byte the host renders, so it has paths for the processor at
// hand: AVX-512 with its population count, AVX2 vectors, the POPCNT instruction, and a
// portable path (SSE2 vectors on x86-64, which every x86-64 processor has). The path is chosen
// once, at the first count.
#pragma once

#include "core/oxa_interface.h"

#include <cstdint>

// Clears the pad bits of every row of the 1-bit plane and answers its set pixels. A plane
// whose present word is 0 counts 0 and is left as it is; so is one without a first row, rows
// or a positive width.
uint64_t DotCountPlane(const OxaBandPlane* plane);

// The counting paths, for tests and benchmarks that compare them.
enum class DotCounter { Portable, Popcnt, Avx2, Avx512 };
// Whether this processor runs the path.
bool DotCounterRuns(DotCounter counter);
// DotCountPlane on the given path, which must be one this processor runs.
uint64_t DotCountPlaneWith(DotCounter counter, const OxaBandPlane* plane);
