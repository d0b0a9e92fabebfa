/*
 * Scales an upright content box, swapped when the side rotates, to fit the side, and centres it in
 * whole dots.
 */
#include "placement.h"

#include <algorithm>
#include <cmath>

Placement FitContent(double contentWidth, double contentHeight, double naturalScale, bool enlarge,
                     const SideGeometry& side) {
    double boxW = side.rotate ? contentHeight : contentWidth;
    double boxH = side.rotate ? contentWidth : contentHeight;
    double fit = std::min(side.width / boxW, side.height / boxH);
    Placement p;
    p.scale = enlarge ? fit : std::min(fit, naturalScale);
    // Clamping keeps each size between one dot and the side's, whatever the rounding gives.
    p.width = std::clamp(static_cast<int32_t>(std::lround(boxW * p.scale)), 1, side.width);
    p.height = std::clamp(static_cast<int32_t>(std::lround(boxH * p.scale)), 1, side.height);
    p.left = (side.width - p.width) / 2;
    p.top = (side.height - p.height) / 2;
    return p;
}
