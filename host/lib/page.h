// PageContent: one page of an input document as the job driver sees it. The driver places
// the page on a side of known size and resolution, then asks for its rows band by band,
// top to bottom. Bilevel pages deliver packed 1-bit rows (1 = black) that go to the plug-in
// unchanged; all other pages deliver blue-green-red rows for the plug-in's gray conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The side a page is printed on: portrait paper in dots, its resolution, and whether the
// content is turned a quarter counter-clockwise onto it (landscape pages).
struct SideGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t dpi = 600;
    bool rotate = false;
};

// The object kinds a page reports to the gray conversion (its DATATYPE bits).
inline constexpr uint8_t kObjectText = 0x1;
inline constexpr uint8_t kObjectGraphics = 0x2;
inline constexpr uint8_t kObjectImage = 0x4;

class PageContent {
  public:
    virtual ~PageContent() = default;
    virtual bool IsBilevel() const = 0;
    // Wider than tall in its own orientation.
    virtual bool IsLandscape() const = 0;
    virtual uint8_t ObjectKinds() const = 0;
    // Fixes where the page lands on the side; called before the first RenderRows of a side.
    virtual void Place(const SideGeometry& side) = 0;
    // Writes side rows [y, y + rows): 1-bit packed or 3 bytes per dot, `stride` bytes apart.
    virtual void RenderRows(int32_t y, int32_t rows, uint8_t* out, size_t stride) = 0;
};

struct Document {
    std::string name; // the file as the user named it
    std::vector<std::unique_ptr<PageContent>> pages;
};

// An empty page (the blank back of the last duplex sheet).
std::unique_ptr<PageContent> MakeBlankPage();
