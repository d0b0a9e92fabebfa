// The side's data type: the object kinds that went through the gray conversions of a page
// side, reported by the side end as DATATYPE. The side begin raises the new-side flag; the
// first conversion of the side then starts the accumulator afresh. A side without any
// conversion reports what the previous side left.
#pragma once

#include <cstdint>

struct OxaState;

// Called by both gray conversion entries before they convert.
void OxaDataTypeNote(OxaState* state, uint8_t objectKind);
