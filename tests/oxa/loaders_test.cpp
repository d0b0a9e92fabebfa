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
#include <tiffio.h>

#include <cstring>

namespace {

// Copies the string's bytes into a vector the loaders take.
std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// `firstRow` holds the leading bytes expected in row 0 of the first image, and `images` is how
// many images the file holds.
struct PnmCase {
    const char* name;
    std::string bytes;
    PixelFormat format;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> firstRow;
    size_t images;
};

// The P4 image is 9 dots wide, so each row takes 2 bytes. Row 0 is FF FF: 9 dots, then 7 pad bits
// that are set, which the loader must clear to give FF 80. P5x2 is two raw images one after the
// other. In the 16-bit case, FFFF maps to 255 and 8000 maps to 128. In the plain gray case with
// maximum 15, a sample of 8 scales to 8 * 255 / 15 = 136.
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

// Only the first image of each file is checked for size and first row.
TEST(PnmLoader, ReadsEveryVariant) {
    for (const PnmCase& c : PnmCases()) {
        SCOPED_TRACE(c.name);
        std::vector<Raster> images = PnmImages(c.bytes);
        ASSERT_EQ(images.size(), c.images);
        const Raster& image = images[0];
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(std::vector<uint8_t>(image.Row(0), image.Row(0) + c.firstRow.size()), c.firstRow);
    }
}

TEST(PnmLoader, RejectsBrokenFilesWithAReason) {
    // "P5 100000 8000 255\n" is 19 bytes long, so its raster would start at offset 19. "P6 30000
    // 30000 65535" would need 30000 * 30000 * 6 bytes. P4 64 x 2 needs 16 bytes and has 15, and
    // the plain P2 3 x 3 gives 2 of its 9 samples. After a complete image, trailing text that is
    // not a header fails as "not a PNM image".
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
        // Headers that ask for more than the file holds: refused before the raster exists.
        {"P5 100000 8000 255\n", "truncated image data (PNM, offset 19)"},
        {"P6 30000 30000 65535\n", "truncated image data"},
        {"P4 64 2\n\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f",
         "truncated image data"},
        {"P1 100000 8000 0 1", "truncated image data"},
        {"P2 3 3 255 1 2", "truncated image data"},
        {"P5 1 1 255\n\x01 junk", "not a PNM image"},
    };
    // Every message must begin with the file name passed in, followed by ": ", and must contain
    // the expected reason.
    for (const auto& [bytes, reason] : kBroken) {
        SCOPED_TRACE(reason);
        try {
            PnmImages(bytes, "bad.pgm");
            ADD_FAILURE() << "accepted";
        } catch (const HostError& e) {
            std::string message = e.what();
            EXPECT_EQ(message.rfind("bad.pgm: ", 0), 0u) << message;
            EXPECT_NE(message.find(reason), std::string::npos) << message;
        }
    }
}

// The gray ramp is written without a resolution and reads back with xdpi 0.
TEST(PngLoader, ReadsGrayAndColourAndRejectsACutFile) {
    TempDir dir;
    Raster gray = GrayRamp(40, 10);
    WritePng(dir.File("gray.png"), gray);
    std::vector<uint8_t> bytes = Bytes(ReadFile(dir.File("gray.png")));
    Raster image = LoadPng(bytes, "gray.png");
    EXPECT_EQ(image.format, PixelFormat::Gray8);
    EXPECT_EQ(image.pixels, gray.pixels);
    EXPECT_EQ(image.view.xdpi, 0);

    Raster colour = MakeRaster(3, 2, PixelFormat::Rgb24, "c");
    for (size_t i = 0; i < colour.pixels.size(); ++i)
        colour.pixels[i] = static_cast<uint8_t>(i * 13);
    colour.view = {300, 150, 1};
    WritePng(dir.File("colour.png"), colour);
    std::vector<uint8_t> colourBytes = Bytes(ReadFile(dir.File("colour.png")));
    image = LoadPng(colourBytes, "colour.png");
    EXPECT_EQ(image.format, PixelFormat::Rgb24);
    EXPECT_EQ(image.pixels, colour.pixels);
    // The header alone: size and resolution (pixels per metre, rounded, in the file).
    ImageHeader header = PngHeader(colourBytes, "colour.png");
    EXPECT_EQ(header.width, 3);
    EXPECT_EQ(header.height, 2);
    EXPECT_NEAR(header.view.xdpi, 300, 0.02);
    EXPECT_NEAR(header.view.ydpi, 150, 0.02);

    // Half a file must throw a HostError rather than return partial pixels.
    bytes.resize(bytes.size() / 2);
    EXPECT_THROW(LoadPng(bytes, "cut.png"), HostError);
}

// The 21-dot bilevel page has 3-byte rows, and row 2's middle byte is set so the content is not
// uniform. Pages() answers from the file's directories. Read(i) decodes one page, and the order of
// the calls below checks that reads need not go in page order.
TEST(TiffLoader, ReadsEveryPage) {
    TempDir dir;
    Raster bits = MakeRaster(21, 5, PixelFormat::Bilevel, "b");
    bits.Row(2)[1] = 0x0F;
    Raster gray = GrayRamp(8, 4);
    WriteTiff(dir.File("two.tif"), {bits, gray});
    TiffFile file(dir.File("two.tif"));
    ASSERT_EQ(file.Pages().size(), 2u);
    EXPECT_EQ(file.Pages()[0].width, 21);
    EXPECT_TRUE(file.Pages()[0].bilevel);
    EXPECT_EQ(file.Pages()[1].height, 4);
    EXPECT_FALSE(file.Pages()[1].bilevel);
    // Pages are read in any order, each when asked for.
    Raster second = file.Read(1);
    EXPECT_EQ(second.format, PixelFormat::Gray8);
    EXPECT_EQ(second.pixels, gray.pixels);
    Raster first = file.Read(0);
    EXPECT_EQ(first.format, PixelFormat::Bilevel);
    EXPECT_EQ(first.pixels, bits.pixels);

    std::string cut = ReadFile(dir.File("two.tif"));
    // Only the first 12 bytes are kept, and opening this file must throw.
    WriteFile(dir.File("cut.tif"), cut.substr(0, 12));
    EXPECT_THROW(TiffFile(dir.File("cut.tif")), HostError);
}

// A TIFF page in a layout of libtiff's many: 8-bit gray and RGB strips go by scan line, the
// rest through the RGBA reader a strip or row of tiles at a time. Every layout must give the
// same pixels.
struct TiffLayout {
    const char* name;
    uint16_t bits;
    uint16_t samples;
    uint16_t photometric;
    uint16_t planar;
    bool tiled;
};

// Each channel is a different function of x and y, so swapped channels or rows show up. For
// example, (2, 3) gives 47, 228 and 10. Results above 255 wrap through the cast.
uint8_t Sample(int32_t x, int32_t y, int32_t c) {
    return static_cast<uint8_t>(c == 0 ? x * 7 + y * 11 : c == 1 ? 255 - y * 9 : x * 5);
}

// Writes a 37 x 21 page whose channel c at (x, y) is Sample(x, y, c); 16-bit samples repeat
// the byte, palette pages index a map of Sample's colours by x.
void WriteLayout(const std::string& path, const TiffLayout& l) {
    // 37 x 21 is a multiple of neither 8 nor 16. Strips of 8 rows end with a 5-row strip, and
    // 16-dot tiles leave partial tiles on the right and at the bottom.
    constexpr int32_t kWidth = 37;
    constexpr int32_t kHeight = 21;
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // Four samples mark the fourth as unassociated alpha.
    if (l.samples == 4) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // Colour-map entries are 16-bit, and * 257 maps 255 to 65535.
    std::vector<uint16_t> map(3 * 256);
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        for (int32_t i = 0; i < 256; ++i)
            for (int32_t c = 0; c < 3; ++c)
                map[static_cast<size_t>(c * 256 + i)] =
                    static_cast<uint16_t>(Sample(i, 0, c) * 257);
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    // Channel c of the pixel (x, y) as the file stores it.
    auto stored = [&](int32_t x, int32_t y, int32_t c) -> uint32_t {
        if (l.photometric == PHOTOMETRIC_PALETTE)
            return static_cast<uint32_t>(x);
        if (c == 3) // alpha: the right half transparent
            return x < kWidth / 2 ? 255 : 0;
        uint32_t v = Sample(x, y, c);
        if (l.photometric == PHOTOMETRIC_MINISWHITE)
            v = 255 - v;
        return l.bits == 16 ? v * 257 : v;
    };
    // With separate planes, each channel is written as its own set of blocks with one sample per
    // pixel. With contiguous planes, there is one set holding every sample.
    const int32_t planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    const int32_t perPixel = planes == 1 ? l.samples : 1;
    const int32_t tile = 16;
    const int32_t blockW = l.tiled ? tile : kWidth;
    const int32_t blockH = l.tiled ? tile : 8;
    if (l.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, blockH);
    }
    const size_t bytes = l.bits / 8;
    for (int32_t p = 0; p < planes; ++p) {
        for (int32_t by = 0; by < kHeight; by += blockH) {
            for (int32_t bx = 0; bx < kWidth; bx += blockW) {
                // Each buffer has room for a whole block. Dots past the page's right or bottom
                // edge stay zero.
                std::vector<uint8_t> block(static_cast<size_t>(blockW * blockH * perPixel) * bytes);
                for (int32_t y = 0; y < blockH && by + y < kHeight; ++y)
                    for (int32_t x = 0; x < blockW && bx + x < kWidth; ++x)
                        for (int32_t c = 0; c < perPixel; ++c) {
                            uint32_t v = stored(bx + x, by + y, planes == 1 ? c : p);
                            size_t at =
                                (static_cast<size_t>((y * blockW + x) * perPixel + c)) * bytes;
                            if (bytes == 2)
                                std::memcpy(&block[at], &v, 2); // host order, as libtiff expects
                            else
                                block[at] = static_cast<uint8_t>(v);
                        }
                // A strip holds the rows that are left; a tile is always whole.
                int32_t rows = l.tiled ? blockH : std::min(blockH, kHeight - by);
                // For example, the last RGB strip, at by = 16, has 5 rows and takes 37 * 5 * 3 =
                // 555 bytes. A 16-bit RGB tile always takes 16 * 16 * 3 * 2 = 1536 bytes.
                auto size =
                    static_cast<tmsize_t>(static_cast<size_t>(blockW * rows * perPixel) * bytes);
                bool ok =
                    l.tiled ? TIFFWriteEncodedTile(tif,
                                                   TIFFComputeTile(tif, static_cast<uint32_t>(bx),
                                                                   static_cast<uint32_t>(by), 0,
                                                                   static_cast<uint16_t>(p)),
                                                   block.data(), size) >= 0
                            : TIFFWriteEncodedStrip(tif,
                                                    TIFFComputeStrip(tif, static_cast<uint32_t>(by),
                                                                     static_cast<uint16_t>(p)),
                                                    block.data(), size) >= 0;
                ASSERT_TRUE(ok);
            }
        }
    }
    // The page is complete only once TIFFClose has written the file's directory.
    TIFFClose(tif);
}

TEST(TiffLoader, EveryLayoutGivesTheSamePixels) {
    const TiffLayout kLayouts[] = {
        {"gray strips", 8, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, false},
        {"white-is-zero gray strips", 8, 1, PHOTOMETRIC_MINISWHITE, PLANARCONFIG_CONTIG, false},
        {"RGB strips", 8, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, false},
        {"RGB tiles", 8, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, true},
        {"RGB planes", 8, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, false},
        {"16-bit gray", 16, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, false},
        {"16-bit RGB tiles", 16, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, true},
        {"RGB with alpha", 8, 4, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, false},
        {"palette", 8, 1, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, false},
    };
    TempDir dir;
    for (const TiffLayout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        WriteLayout(dir.File("layout.tif"), l);
        TiffFile file(dir.File("layout.tif"));
        Raster image = file.Read(0);
        // Palette and alpha pages are read as RGB, and only single-sample non-palette pages as
        // gray.
        bool gray = l.samples == 1 && l.photometric != PHOTOMETRIC_PALETTE;
        ASSERT_EQ(image.format, gray ? PixelFormat::Gray8 : PixelFormat::Rgb24);
        int32_t wrong = 0;
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                for (int32_t c = 0; c < (gray ? 1 : 3); ++c) {
                    // A palette pixel depends only on x, so row 0's colour is expected. With
                    // alpha, x >= 18 is transparent and is expected as white, since 37 / 2 = 18 on
                    // both the writing and the reading side.
                    int32_t want = l.photometric == PHOTOMETRIC_PALETTE     ? Sample(x, 0, c)
                                   : l.samples == 4 && x >= image.width / 2 ? 255 // over white
                                                                            : Sample(x, y, c);
                    int got = image.Row(y)[x * (gray ? 1 : 3) + c];
                    // Only the first five mismatches are reported, to keep the output short. All
                    // of them are counted.
                    if (got != want && wrong < 5)
                        ADD_FAILURE()
                            << x << "," << y << "," << c << ": " << got << " want " << want;
                    wrong += got != want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A PNG named .pdf still loads, so the type is chosen from the bytes. Each failure's message must
// be exactly the path followed by the reason.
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

// A dot counts as black when all three channels are below 64, which allows for soft edges.
bool IsBlack(const std::vector<uint8_t>& rows, const SideGeometry& side, int32_t x, int32_t y) {
    size_t at =
        (static_cast<size_t>(y) * static_cast<size_t>(side.width) + static_cast<size_t>(x)) * 3;
    return rows[at] < 64 && rows[at + 1] < 64 && rows[at + 2] < 64;
}

// The PDF's origin is at the bottom left, so "0 250 50 50 re" on a 300-point-high page fills the
// top-left 50 x 50 points. At 72 dpi, a point is one dot on the side.
TEST(PdfPages, RenderAtTheSideResolutionAndTurnLandscapePages) {
    TempDir dir;
    // A black square at the top left corner of a portrait and of a landscape page.
    WriteFile(dir.File("two.pdf"), MakePdf({{200, 300, "0 0 0 rg 0 250 50 50 re f"},
                                            {300, 200, "0 0 0 rg 0 150 50 50 re f"}}));
#ifdef _WIN32
    // The Windows build has no PDF library: it must say so, not misread the file.
    try {
        LoadDocument(dir.File("two.pdf"));
        ADD_FAILURE() << "a PDF was accepted without a PDF reader";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("PDF input is not available"), std::string::npos)
            << e.what();
    }
    // GTEST_SKIP returns from the test, so the rendering checks below run only where PDF input
    // exists.
    GTEST_SKIP() << "PDF rendering needs poppler, which the Windows build does not have";
#endif
    Document doc = LoadDocument(dir.File("two.pdf"));
    ASSERT_EQ(doc.pages.size(), 2u);
    EXPECT_FALSE(doc.pages[0]->IsLandscape());
    EXPECT_TRUE(doc.pages[1]->IsLandscape());

    SideGeometry upright{200, 300, 72, false};
    std::vector<uint8_t> rows = RenderColor(*doc.pages[0], upright);
    EXPECT_TRUE(IsBlack(rows, upright, 10, 10));
    EXPECT_FALSE(IsBlack(rows, upright, 60, 10));
    EXPECT_FALSE(IsBlack(rows, upright, 10, 60));

    // Turned a quarter counter-clockwise: the page's top left lands at the side's bottom left.
    SideGeometry turned{200, 300, 72, true};
    // The turn maps the page's top left to the side's bottom left. Dot (10, 290) is inside the
    // square, and (190, 290) is at the far end of the side's bottom rows.
    rows = RenderColor(*doc.pages[1], turned);
    EXPECT_TRUE(IsBlack(rows, turned, 10, 290));
    EXPECT_FALSE(IsBlack(rows, turned, 10, 10));
    EXPECT_FALSE(IsBlack(rows, turned, 190, 290));

    // The header is present but the body is not a PDF, so this must fail as a HostError.
    WriteFile(dir.File("broken.pdf"), "%PDF-1.4\nthis is not a PDF body\n");
    EXPECT_THROW(LoadDocument(dir.File("broken.pdf")), HostError);
}

// A page of an image already in memory.
std::unique_ptr<PageContent> ImagePageOf(const Raster& image) {
    // The lambda holds its own copy of the image, so the page can load it as often as it is
    // placed.
    ImageHeader header{image.width, image.height, image.format == PixelFormat::Bilevel, image.view};
    return MakeImagePage(header, ImageScale::Natural, [image] { return image; });
}

TEST(ImagePages, AnImageOfThePaperSizeIsSentDotForDot) {
    Raster bits = MakeRaster(37, 20, PixelFormat::Bilevel, "b");
    // Sets one dot per row, at x = y * 7 % 37. For example, row 3 gets x = 21, which is byte 2,
    // mask 0x04.
    for (int32_t y = 0; y < 20; ++y)
        bits.Row(y)[(y * 7 % 37) >> 3] |= static_cast<uint8_t>(0x80u >> ((y * 7 % 37) & 7));
    auto page = ImagePageOf(bits);
    page->Place(SideGeometry{37, 20, 600, false});
    std::vector<uint8_t> rows(bits.pixels.size());
    // The side's stride is the image's own, so the output must match byte for byte, pad bits
    // included.
    page->RenderRows(0, 20, rows.data(), bits.stride);
    EXPECT_EQ(rows, bits.pixels);
}

// A document's image pages hold their pixels only while they print: read when placed, dropped
// after the side's last row, read again for the next copy.
TEST(ImagePages, AnImagePageHoldsItsPixelsOnlyWhileItPrints) {
    Raster bits = MakeRaster(37, 20, PixelFormat::Bilevel, "b");
    for (int32_t y = 0; y < 20; ++y)
        bits.Row(y)[y % 4] = static_cast<uint8_t>(0x11 * (y + 1));
    // `loads` counts how often the page reads its pixels.
    int loads = 0;
    ImageHeader header{37, 20, true, {}};
    auto page = MakeImagePage(header, ImageScale::Natural, [&] {
        ++loads;
        return bits;
    });
    // What the header says answers before anything is read; a quarter-turned orientation
    // makes the wide image a tall page.
    EXPECT_TRUE(page->IsLandscape());
    EXPECT_TRUE(page->IsBilevel());
    EXPECT_FALSE(MakeImagePage(ImageHeader{37, 20, true, {0, 0, 6}}, ImageScale::Natural, [&] {
                     return bits;
                 })->IsLandscape());
    EXPECT_EQ(loads, 0);
    const SideGeometry side{37, 20, 600, false};
    std::vector<uint8_t> rows(bits.pixels.size());
    // Each Place reads the image once more: copy 1 leaves `loads` at 1, copy 2 at 2. The rows come
    // in two calls of 12 and 8 to check rendering in bands.
    for (int copy = 1; copy <= 2; ++copy) {
        page->Place(side);
        EXPECT_EQ(loads, copy);
        page->RenderRows(0, 12, rows.data(), bits.stride);
        page->RenderRows(12, 8, rows.data() + 12 * bits.stride, bits.stride);
        EXPECT_EQ(rows, bits.pixels);
    }
}

TEST(ImagePages, ANarrowerImageAtItsOwnScaleLandsBitForBitAtEveryOffset) {
    const SideGeometry side{37, 20, 600, false};
    for (int32_t width : {22, 23, 25, 29, 30, 33, 36}) {
        Raster bits = MakeRaster(width, 20, PixelFormat::Bilevel, "b");
        // A linear congruential sequence seeded with the width, whose top byte fills every byte of
        // the image.
        uint32_t seed = static_cast<uint32_t>(width);
        for (uint8_t& byte : bits.pixels) { // pad bits included: they must not show
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
        // `box.width` equal to `width` shows the image is placed unscaled. `box.left` is the
        // offset every dot must move by.
        const Placement box = FitContent(width, 20, 1.0, true, side);
        ASSERT_EQ(box.width, width);
        auto page = ImagePageOf(bits);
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
    // Bytes FF and C0 make 10 black dots in each of the top 5 rows, which is 50 dots.
    for (int32_t y = 0; y < 5; ++y)
        bits.Row(y)[0] = 0xFF, bits.Row(y)[1] = 0xC0;
    auto page = ImagePageOf(bits);
    // On the turned side, image dot (x, y) lands at (y, 39 - x). For example, (9, 4) lands at (4,
    // 30). Dots (5, 39) and (0, 29) come from row 5 and column 10, just outside the block.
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
            // Paper of 8.27 x 11.69 inches gives a 2481 x 3507 dot side at 300 dpi.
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
