/*
 * Builds printer streams for tests without the plug-in. EncodeT85 feeds a Bilevel raster row by
 * row to jbig-kit's T.85 encoder, which hands its output to a callback that collects it in a byte
 * vector. PrnBuilder appends PJL lines, raw bytes and IMAGELEN-prefixed image chunks to one
 * growing string. Each builder method returns the builder, so calls chain in stream order. Page
 * codes a raster and wraps it in status, size, data-type and dot-count lines, and Job puts a
 * universal-exit header and an EOJ trailer around a list of pages.
 */
#include "prn_builder.h"

extern "C" {
#include <jbig85.h>
}

namespace {

// Output callback for jbig-kit: the opaque pointer is the vector given to jbg85_enc_init, and each
// call appends the newly coded bytes to its end.
void AppendOutput(unsigned char* start, size_t length, void* file) {
    static_cast<std::vector<uint8_t>*>(file)->insert(
        static_cast<std::vector<uint8_t>*>(file)->end(), start, start + length);
}

} // namespace

std::vector<uint8_t> EncodeT85(const Raster& image) {
    std::vector<uint8_t> out;
    jbg85_enc_state state;
    jbg85_enc_init(&state, static_cast<unsigned long>(image.width),
                   static_cast<unsigned long>(image.height), AppendOutput, &out);
    std::vector<uint8_t> blank(image.stride, 0);
    for (int32_t y = 0; y < image.height; ++y) {
        auto* line = const_cast<uint8_t*>(image.Row(y));
        // The encoder takes the two lines above as context; above the top of the image it is given
        // a zeroed row of the same stride.
        auto* prev = y >= 1 ? const_cast<uint8_t*>(image.Row(y - 1)) : blank.data();
        auto* prevprev = y >= 2 ? const_cast<uint8_t*>(image.Row(y - 2)) : blank.data();
        jbg85_enc_lineout(&state, line, prev, prevprev);
    }
    return out;
}

Raster TestBitmap(int32_t width, int32_t height, uint32_t seed) {
    Raster image = MakeRaster(width, height, PixelFormat::Bilevel, "test bitmap");
    // Seeds the linear congruential generator; the +1 keeps seed 0 from starting the state at 0.
    uint32_t state = seed * 2654435761u + 1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            bool dot;
            // The top half (height / 2 rows, rounded down) is a fixed stroke pattern, so the seed
            // changes only the lower half.
            if (y < height / 2) {
                // Strokes: short horizontal and vertical bars.
                dot = ((x / 3 + y / 7) % 5 == 0) || (x % 11 == 0 && y % 13 < 9);
            } else {
                state = state * 1103515245u + 12345u;
                // Density rises with x: a pseudo-random byte is compared with x * 255 / width, so
                // column 0 never gets a dot and the rightmost columns almost always do.
                dot = ((state >> 16) & 0xFF) < static_cast<uint32_t>(x * 255 / width);
            }
            // Bits are packed most significant first: x = 10 sets bit 0x20 of byte 1.
            if (dot)
                image.Row(y)[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        }
    }
    return image;
}

PrnBuilder& PrnBuilder::Uel() {
    bytes_ += "\x1b%-12345X";
    return *this;
}

PrnBuilder& PrnBuilder::Line(const std::string& text) {
    bytes_ += text + "\r\n";
    return *this;
}

PrnBuilder& PrnBuilder::Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

PrnBuilder& PrnBuilder::Chunk(const std::vector<uint8_t>& data, size_t from, size_t length) {
    // IMAGELEN states exactly `length`, and the data follows the line's CR LF directly, with no
    // terminator of its own.
    Line("@PJL SET IMAGELEN=" + std::to_string(length));
    bytes_.append(reinterpret_cast<const char*>(data.data() + from), length);
    return *this;
}

PrnBuilder& PrnBuilder::Page(const Raster& image, size_t chunkSize) {
    Line("@PJL SET PAGESTATUS=START");
    Line("@PJL SET PAPERWIDTH=" + std::to_string(image.width));
    Line("@PJL SET PAPERLENGTH=" + std::to_string(image.height));
    std::vector<uint8_t> coded = EncodeT85(image);
    // Chunks of chunkSize bytes, the last one shorter: 70000 coded bytes with the default 32768
    // give 32768, 32768 and 4432.
    for (size_t at = 0; at < coded.size(); at += chunkSize)
        Chunk(coded, at, std::min(chunkSize, coded.size() - at));
    Line("@PJL SET DATATYPE=0");
    Line("@PJL SET DOTCOUNT=" + std::to_string(static_cast<int32_t>(CountBlackDots(image))));
    Line("@PJL SET PAGESTATUS=END");
    return *this;
}

std::string PrnBuilder::Job(const std::vector<Raster>& pages) {
    PrnBuilder b;
    // Universal exit, bare @PJL, driver type and compression; the reader lists these three lines
    // as the header, the first at offset 9, just past the 9-byte universal exit.
    b.Uel().Line("@PJL").Line("@PJL SET DRIVERTYPE=XPS").Line("@PJL SET COMPRESS=JBIG");
    for (const Raster& page : pages)
        b.Line("@PJL SET MEDIASOURCE=AUTO").Page(page);
    // A second universal exit and a final CR LF close the job; the truncation test shows that this
    // last CR LF may be dropped.
    b.Line("@PJL EOJ").Uel().Raw("\r\n");
    return b.bytes();
}
