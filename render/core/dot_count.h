// Dot counting of 1-bit planes: the number of set pixels of a band's plane, the figure the
// printer reports as DOTCOUNT. The bits beyond each row's last pixel are cleared in place on
// the way, so that the count and the encoded band agree.
#pragma once

#include "core/oxa_interface.h"

#include <cstdint>

// Clears the pad bits of every row of the 1-bit plane and answers its set pixels. A plane
// whose present word is 0 counts 0 and is left as it is; so is one without a first row, rows
// or a positive width.
uint64_t DotCountPlane(const OxaBandPlane* plane);
