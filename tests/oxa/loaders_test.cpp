// The input side of `oxa print`: every PNM variant and its faults, PNG, multi-page TIFF and
// PDF files written by the tests, recognition by content, and where pages land on a side.
#include "document.h"
#include "host_error.h"
#include "image_loaders.h"
#include "image_page.h"
#include "placement.h"
#include "sample_page.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

struct PnmCase {
    const char* name;
    std::string bytes;
    PixelFormat format;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> firstRow;
    size_t images;
};

std::vector<PnmCase> PnmCases() {
    std::string p4 = "P4\n9 2\n";
    p4 += std::string("\xFF\xFF\x00\x7F", 4); // pad bits set on purpose
    std::string p5x2 = "P5 2 1 255\n" + std::string("\x10\x20", 2) + "\nP5 1 1 255\n\x30";
    std::string p5wide = "P5 2 1 65535\n" + std::string("\xFF\xFF\x80\x00", 4);
    return {
        {"plain bits with a comment",
         "P1\n# comment\n3 2\n1 0 1\n0 1 0\n",
         PixelFormat::Bilevel,
         3,
         2,
         {0xA0},
         1},
        {"plain bits without blanks", "P1 3 2 101010", PixelFormat::Bilevel, 3, 2, {0xA0}, 1},
        {"raw bits, pad bits cleared", p4, PixelFormat::Bilevel, 9, 2, {0xFF, 0x80}, 1},
        {"plain gray, maximum 15", "P2 3 1 15 0 15 8", PixelFormat::Gray8, 3, 1, {0, 255, 136}, 1},
        {"raw gray, two images", p5x2, PixelFormat::Gray8, 2, 1, {0x10, 0x20}, 2},
        {"raw gray, 16 bits", p5wide, PixelFormat::Gray8, 2, 1, {255, 128}, 1},
        {"raw gray of black and white only",
         "P5 2 1 255\n" + std::string("\x00\xFF", 2),
         PixelFormat::Bilevel,
         2,
         1,
         {0x80},
         1},
        {"plain colour", "P3 1 1 255 10 20 30", PixelFormat::Rgb24, 1, 1, {10, 20, 30}, 1},
        {"raw colour", "P6 1 1 255\n\x01\x02\x03", PixelFormat::Rgb24, 1, 1, {1, 2, 3}, 1},
    };
}

TEST(PnmLoader, ReadsEveryVariant) {
    for (const PnmCase& c : PnmCases()) {
        SCOPED_TRACE(c.name);
        std::vector<Raster> images = LoadPnm(Bytes(c.bytes), "t.pnm");
        ASSERT_EQ(images.size(), c.images);
        const Raster& image = images[0];
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(std::vector<uint8_t>(image.Row(0), image.Row(0) + c.firstRow.size()), c.firstRow);
    }
}

TEST(PnmLoader, RejectsBrokenFilesWithAReason) {
    const std::pair<std::string, const char*> kBroken[] = {
        {"P7 1 1 255\n\x00", "not a PNM image"},
        {"P5 4 4 255\n\x01\x02\x03", "truncated image data"},
        {"P5 4", "missing height"},
        {"P2 2 1 10 5 11", "sample above the maximum value"},
        {"P2 0 1 10", "empty image"},
        {"P5 200000 1 255\n", "width out of range"},
        {"P5 2 1 70000\n", "maximum value out of range"},
        {"P1 2 1 1 2", "bad bit in plain PBM"},
        {"P5 2 1 255xx", "header not followed by white space"},
        {"P6 30000 30000 255\n", "out of range"},
        {"P5 1 1 255\n\x01 junk", "not a PNM image"},
    };
    for (const auto& [bytes, reason] : kBroken) {
        SCOPED_TRACE(reason);
        try {
            LoadPnm(Bytes(bytes), "bad.pgm");
            ADD_FAILURE() << "accepted";
        } catch (const HostError& e) {
            std::string message = e.what();
            EXPECT_EQ(message.rfind("bad.pgm: ", 0), 0u) << message;
            EXPECT_NE(message.find(reason), std::string::npos) << message;
        }
    }
}

TEST(PngLoader, ReadsGrayAndColourAndRejectsACutFile) {
    TempDir dir;
    Raster gray = GrayRamp(40, 10);
    WritePng(dir.File("gray.png"), gray);
    std::vector<uint8_t> bytes = Bytes(ReadFile(dir.File("gray.png")));
    std::vector<Raster> images = LoadPng(bytes, "gray.png");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].format, PixelFormat::Gray8);
    EXPECT_EQ(images[0].pixels, gray.pixels);

    Raster colour = MakeRaster(3, 2, PixelFormat::Rgb24, "c");
    for (size_t i = 0; i < colour.pixels.size(); ++i)
        colour.pixels[i] = static_cast<uint8_t>(i * 13);
    WritePng(dir.File("colour.png"), colour);
    images = LoadPng(Bytes(ReadFile(dir.File("colour.png"))), "colour.png");
    EXPECT_EQ(images.at(0).format, PixelFormat::Rgb24);
    EXPECT_EQ(images.at(0).pixels, colour.pixels);

    bytes.resize(bytes.size() / 2);
    EXPECT_THROW(LoadPng(bytes, "cut.png"), HostError);
}

TEST(TiffLoader, ReadsEveryPage) {
    TempDir dir;
    Raster bits = MakeRaster(21, 5, PixelFormat::Bilevel, "b");
    bits.Row(2)[1] = 0x0F;
    Raster gray = GrayRamp(8, 4);
    WriteTiff(dir.File("two.tif"), {bits, gray});
    std::vector<Raster> pages = LoadTiff(dir.File("two.tif"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].format, PixelFormat::Bilevel);
    EXPECT_EQ(pages[0].pixels, bits.pixels);
    EXPECT_EQ(pages[1].format, PixelFormat::Gray8);
    EXPECT_EQ(pages[1].pixels, gray.pixels);

    std::string cut = ReadFile(dir.File("two.tif"));
    WriteFile(dir.File("cut.tif"), cut.substr(0, 12));
    EXPECT_THROW(LoadTiff(dir.File("cut.tif")), HostError);
}

TEST(LoadDocument, RecognisesFilesByContentAndNamesTheProblem) {
    TempDir dir;
    WritePng(dir.File("really-a-png.pdf"), GrayRamp(4, 4));
    EXPECT_EQ(LoadDocument(dir.File("really-a-png.pdf")).pages.size(), 1u);
    WriteFile(dir.File("notes.txt"), "hello");
    const std::pair<std::string, std::string> kFailures[] = {
        {dir.File("notes.txt"), ": not a PDF, PNG, PNM or TIFF file"},
        {dir.File("missing.pdf"), ": No such file or directory"},
        {dir.path(), ": not a regular file"},
    };
    for (const auto& [path, reason] : kFailures) {
        try {
            LoadDocument(path);
            ADD_FAILURE() << path;
        } catch (const HostError& e) {
            EXPECT_EQ(std::string(e.what()), path + reason);
        }
    }
}

// The rows of a colour page rendered for a side, 3 bytes per dot.
std::vector<uint8_t> RenderColor(PageContent& page, const SideGeometry& side) {
    page.Place(side);
    std::vector<uint8_t> rows(static_cast<size_t>(side.width) * 3 *
                              static_cast<size_t>(side.height));
    page.RenderRows(0, side.height, rows.data(), static_cast<size_t>(side.width) * 3);
    return rows;
}

bool IsBlack(const std::vector<uint8_t>& rows, const SideGeometry& side, int32_t x, int32_t y) {
    size_t at =
        (static_cast<size_t>(y) * static_cast<size_t>(side.width) + static_cast<size_t>(x)) * 3;
    return rows[at] < 64 && rows[at + 1] < 64 && rows[at + 2] < 64;
}

TEST(PdfPages, RenderAtTheSideResolutionAndTurnLandscapePages) {
    TempDir dir;
    // A dark blue square at the top left corner of a portrait and of a landscape page: colour
    // pages, rendered in blue-green-red.
    WriteFile(dir.File("two.pdf"), MakePdf({{200, 300, "0 0 0.2 rg 0 250 50 50 re f"},
                                            {300, 200, "0 0 0.2 rg 0 150 50 50 re f"}}));
#ifdef _WIN32
    // The Windows build has no PDF library: it must say so, not misread the file.
    try {
        LoadDocument(dir.File("two.pdf"));
        ADD_FAILURE() << "a PDF was accepted without a PDF reader";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("PDF input is not available"), std::string::npos)
            << e.what();
    }
    GTEST_SKIP() << "PDF rendering needs poppler, which the Windows build does not have";
#endif
    Document doc = LoadDocument(dir.File("two.pdf"));
    ASSERT_EQ(doc.pages.size(), 2u);
    EXPECT_FALSE(doc.pages[0]->IsLandscape());
    EXPECT_TRUE(doc.pages[1]->IsLandscape());

    SideGeometry upright{200, 300, 72, false};
    std::vector<uint8_t> rows = RenderColor(*doc.pages[0], upright);
    EXPECT_EQ(doc.pages[0]->Rows(), RowFormat::Bgr24);
    EXPECT_TRUE(IsBlack(rows, upright, 10, 10));
    EXPECT_FALSE(IsBlack(rows, upright, 60, 10));
    EXPECT_FALSE(IsBlack(rows, upright, 10, 60));

    // Turned a quarter counter-clockwise: the page's top left lands at the side's bottom left.
    SideGeometry turned{200, 300, 72, true};
    rows = RenderColor(*doc.pages[1], turned);
    EXPECT_TRUE(IsBlack(rows, turned, 10, 290));
    EXPECT_FALSE(IsBlack(rows, turned, 10, 10));
    EXPECT_FALSE(IsBlack(rows, turned, 190, 290));

    WriteFile(dir.File("broken.pdf"), "%PDF-1.4\nthis is not a PDF body\n");
    EXPECT_THROW(LoadDocument(dir.File("broken.pdf")), HostError);
}

TEST(ImagePages, AnImageOfThePaperSizeIsSentDotForDot) {
    Raster bits = MakeRaster(37, 20, PixelFormat::Bilevel, "b");
    for (int32_t y = 0; y < 20; ++y)
        bits.Row(y)[(y * 7 % 37) >> 3] |= static_cast<uint8_t>(0x80u >> ((y * 7 % 37) & 7));
    auto page = MakeImagePage(bits);
    page->Place(SideGeometry{37, 20, 600, false});
    std::vector<uint8_t> rows(bits.pixels.size());
    page->RenderRows(0, 20, rows.data(), bits.stride);
    EXPECT_EQ(rows, bits.pixels);
}

TEST(ImagePages, ANarrowerImageAtItsOwnScaleLandsBitForBitAtEveryOffset) {
    const SideGeometry side{37, 20, 600, false};
    for (int32_t width : {22, 23, 25, 29, 30, 33, 36}) {
        Raster bits = MakeRaster(width, 20, PixelFormat::Bilevel, "b");
        uint32_t seed = static_cast<uint32_t>(width);
        for (uint8_t& byte : bits.pixels) { // pad bits included: they must not show
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
        const Placement box = FitContent(width, 20, 1.0, true, side);
        ASSERT_EQ(box.width, width);
        auto page = MakeImagePage(bits);
        page->Place(side);
        Raster out = MakeRaster(37, 20, PixelFormat::Bilevel, "out");
        page->RenderRows(0, 20, out.pixels.data(), out.stride);
        auto bit = [](const Raster& r, int32_t x, int32_t y) {
            return (r.Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
        };
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 40; ++x) { // the row's pad bits too
                const bool inside = x >= box.left && x < box.left + width;
                ASSERT_EQ(bit(out, x, y), inside ? bit(bits, x - box.left, y) : 0)
                    << "width " << width << ", x " << x << ", y " << y;
            }
    }
}

TEST(ImagePages, ALandscapeImageTurnsOntoPortraitPaper) {
    // 40 x 20 with a black top-left corner block of 10 x 5.
    Raster bits = MakeRaster(40, 20, PixelFormat::Bilevel, "b");
    for (int32_t y = 0; y < 5; ++y)
        bits.Row(y)[0] = 0xFF, bits.Row(y)[1] = 0xC0;
    auto page = MakeImagePage(bits);
    SideGeometry side{20, 40, 600, true};
    page->Place(side);
    Raster out = MakeRaster(20, 40, PixelFormat::Bilevel, "out");
    page->RenderRows(0, 40, out.pixels.data(), out.stride);
    auto black = [&out](int32_t x, int32_t y) { return (out.Row(y)[x >> 3] >> (7 - (x & 7))) & 1; };
    EXPECT_EQ(CountBlackDots(out), 50u);
    EXPECT_EQ(black(0, 39), 1);
    EXPECT_EQ(black(4, 30), 1);
    EXPECT_EQ(black(5, 39), 0);
    EXPECT_EQ(black(0, 29), 0);
}

TEST(SamplePage, DrawsItsFrameAtEveryResolutionAndOrientation) {
    for (int32_t dpi : {300, 600}) {
        for (bool rotate : {false, true}) {
            SCOPED_TRACE(std::to_string(dpi) + (rotate ? " turned" : " upright"));
            auto page = MakeSamplePage({"Paper: a4"});
            SideGeometry side{dpi * 827 / 100, dpi * 1169 / 100, dpi, rotate};
            page->Place(side);
            std::vector<uint8_t> row(static_cast<size_t>(side.width) * 3);
            // The frame runs 18 points inside the edges: a black row at the top...
            int32_t inset = dpi / 4;
            page->RenderRows(inset, 1, row.data(), row.size());
            EXPECT_EQ(row[static_cast<size_t>(side.width / 2) * 3], 0);
            // ...and white paper outside it.
            page->RenderRows(inset / 2, 1, row.data(), row.size());
            EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](uint8_t v) { return v == 255; }));
        }
    }
}

} // namespace

#ifndef _WIN32
// The row format a PDF page is rendered in follows what it paints: black and white only in 1
// bit, neutral colours in 8-bit gray, anything else in colour. What is set but not painted
// does not count.
TEST(PdfPages, RenderInTheLeastFormatTheirPaintNeeds) {
    struct Case {
        const char* content;
        RowFormat rows;
    };
    const Case cases[] = {
        {"0 g 10 10 50 50 re f 1 g 20 20 10 10 re f", RowFormat::BlackWhite},
        {"0 0 0 rg 10 10 50 50 re f 0 G 2 w 10 10 m 90 90 l S", RowFormat::BlackWhite},
        {"1 0 0 rg 0 g 10 10 50 50 re f", RowFormat::BlackWhite},
        {"", RowFormat::BlackWhite},
        {"0.5 g 10 10 50 50 re f", RowFormat::Gray8},
        {"0.3 0.3 0.3 rg 10 10 50 50 re f", RowFormat::Gray8},
        {"0.4 G 10 10 m 90 90 l S", RowFormat::Gray8},
        {"q 50 0 0 50 10 10 cm BI /W 2 /H 1 /CS /G /BPC 8 /F /AHx ID 00ff> EI Q", RowFormat::Gray8},
        {"1 0 0 rg 10 10 50 50 re f", RowFormat::Bgr24},
        {"0 g 10 10 50 50 re f 0.2 0.8 0.2 RG 10 10 m 90 90 l S", RowFormat::Bgr24},
        {"q 50 0 0 50 10 10 cm BI /W 1 /H 1 /CS /RGB /BPC 8 /F /AHx ID 102030> EI Q",
         RowFormat::Bgr24},
    };
    std::vector<PdfPageSpec> pages;
    for (const Case& c : cases) {
        pages.push_back({100, 100, c.content});
    }
    TempDir dir;
    WriteFile(dir.File("kinds.pdf"), MakePdf(pages));
    Document doc = LoadDocument(dir.File("kinds.pdf"));
    ASSERT_EQ(doc.pages.size(), std::size(cases));
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        doc.pages[i]->Place(SideGeometry{100, 100, 72, false});
        EXPECT_EQ(doc.pages[i]->Rows(), cases[i].rows) << cases[i].content;
    }
}

// Black-and-white rows are the colour rendering's black dots, wherever the page lands on the
// side's bits. The twin page paints a red square beyond its edge: it renders in colour and
// shows the same.
TEST(PdfPages, BlackAndWhiteRowsAreTheBlackOfTheColourRendering) {
    const std::string art = "0 g 3 5 50 40 re f 0 w 10 100 m 190 250 l S "
                            "100 150 m 120 200 l 150 160 l h f 1 g 20 20 10 10 re f ";
    TempDir dir;
    WriteFile(dir.File("twins.pdf"),
              MakePdf({{200, 300, art}, {200, 300, art + "1 0 0 rg -50 -50 10 10 re f"}}));
    Document doc = LoadDocument(dir.File("twins.pdf"));
    for (int32_t left = 0; left < 8; ++left) {
        SideGeometry side{200 + 2 * left, 300, 72, false};
        std::vector<uint8_t> colour = RenderColor(*doc.pages[1], side);
        ASSERT_EQ(doc.pages[1]->Rows(), RowFormat::Bgr24);
        doc.pages[0]->Place(side);
        ASSERT_EQ(doc.pages[0]->Rows(), RowFormat::BlackWhite);
        size_t stride = (static_cast<size_t>(side.width) + 7) / 8;
        std::vector<uint8_t> bits(stride * static_cast<size_t>(side.height), 0x55);
        doc.pages[0]->RenderRows(0, side.height, bits.data(), stride);
        int64_t black = 0;
        for (int32_t y = 0; y < side.height; ++y) {
            for (int32_t x = 0; x < side.width; ++x) {
                bool dot = (bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 8] >>
                            (7 - x % 8)) &
                           1;
                black += dot ? 1 : 0;
                ASSERT_EQ(dot, IsBlack(colour, side, x, y))
                    << "left " << left << ", dot " << x << ", row " << y;
            }
        }
        EXPECT_GT(black, 2000) << "left " << left;
    }
}
#endif
