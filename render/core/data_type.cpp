/*
 * Accumulates the object kinds a page side's gray conversions went through.
 */
#include "core/data_type.h"

#include "core/state.h"

void OxaDataTypeNote(OxaState* state, uint8_t objectKind) {
    if (state->uNewSide == 1) {
        state->uDataType = 0;
        state->uNewSide = 0;
    }
    state->uDataType |= objectKind;
}
