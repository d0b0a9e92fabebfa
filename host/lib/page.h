// PageContent: one page of an input document as the job driver sees it. The driver places
// the page on a side of known size and resolution, then asks for its rows band by band,
// top to bottom. Bilevel pages deliver packed 1-bit rows (1 = black) that go to the plug-in
// unchanged; all other pages deliver rows for the plug-in's gray conversion, in the row format
// they name.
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

// The rows a placed page delivers.
enum class RowFormat {
    // Packed 1-bit rows (1 = black) sent to the plug-in as they are.
    Bilevel,
    // Packed 1-bit rows (1 = black) of a page whose only colours are black and white: they
    // stand for the gray rows of 0 and 255 they are, and go through the gray conversion.
    BlackWhite,
    // A byte per dot, 0 black to 255 white: the neutral colour (v, v, v).
    Gray8,
    // Three bytes per dot, blue, green, red.
    Bgr24,
};

class PageContent {
  public:
    virtual ~PageContent() = default;
    virtual bool IsBilevel() const = 0;
    // Wider than tall in its own orientation.
    virtual bool IsLandscape() const = 0;
    virtual uint8_t ObjectKinds() const = 0;
    // Fixes where the page lands on the side; called before the first RenderRows of a side.
    virtual void Place(const SideGeometry& side) = 0;
    // The format of the rows RenderRows writes; known once the page is placed.
    virtual RowFormat Rows() const { return IsBilevel() ? RowFormat::Bilevel : RowFormat::Bgr24; }
    // Writes side rows [y, y + rows) in the page's row format, `stride` bytes apart. The rows of
    // a side are asked for in order, possibly on another thread than Place's, never two at once.
    virtual void RenderRows(int32_t y, int32_t rows, uint8_t* out, size_t stride) = 0;
    // Called on the rendering thread once the side's rows are all written, while they are
    // encoded: a page may prepare the page that likely follows it.
    virtual void PrepareNext() {}
};

struct Document {
    std::string name; // the file as the user named it
    std::vector<std::unique_ptr<PageContent>> pages;
};

// An empty page (the blank back of the last duplex sheet).
std::unique_ptr<PageContent> MakeBlankPage();
