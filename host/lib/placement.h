// Where a page's content lands on a side: scaled to fit the portrait paper with its aspect
// ratio kept and centred, turned a quarter counter-clockwise when the side asks for it.
#pragma once

#include "page.h"

#include <cstdint>

struct Placement {
    double scale = 1.0; // side dots per content unit
    int32_t left = 0;   // the content's box on the side, in dots
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// `contentWidth` x `contentHeight` in content units, upright. With `enlarge` false, content
// that already fits keeps scale `naturalScale`; otherwise it is scaled to fill the paper.
Placement FitContent(double contentWidth, double contentHeight, double naturalScale, bool enlarge,
                     const SideGeometry& side);
