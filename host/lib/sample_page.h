// The built-in sample page: what a driver must get right, drawn at the job's resolution.
// Text from 4 to 24 points in our own bitmap font, lines one to four dots wide, a star of
// fine sectors, gray steps and a continuous ramp, colour wedges, a photo-like picture, and
// the job's own settings (`settings`, one line each) printed on it. Everything is computed
// per dot, so the page is sharp at every resolution and the same on every platform.
#pragma once

#include "page.h"

#include <memory>
#include <string>
#include <vector>

std::unique_ptr<PageContent> MakeSamplePage(std::vector<std::string> settings);
