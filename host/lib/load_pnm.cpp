/*
 * Parses PNM data into bilevel, gray or RGB rasters: P1 to P6, plain or raw, one image or several
 * laid end to end. PnmFile's constructor parses every image once, recording where each starts and
 * its header; Read then parses one image again from its start. PnmReader keeps references to the
 * file's bytes and name, so a reader must not outlive the PnmFile that made it. Samples are scaled
 * to 0-255 by the file's maximum value.
 */
#include "host_error.h"
#include "image_loaders.h"

#include <algorithm>
#include <cctype>

namespace {

// Reads the tokens and samples of a PNM stream; every overrun is reported, never read.
class PnmReader {
  public:
    PnmReader(const std::vector<uint8_t>& bytes, const std::string& name, size_t from = 0)
        : bytes_(bytes), name_(name), pos_(from) {}

    size_t Position() const { return pos_; }

    bool AtEnd() {
        SkipSpaceAndComments();
        return pos_ >= bytes_.size();
    }

    Raster ReadImage() {
        if (pos_ + 2 > bytes_.size() || bytes_[pos_] != 'P' || bytes_[pos_ + 1] < '1' ||
            bytes_[pos_ + 1] > '6')
            Fail("not a PNM image");
        // P1 and P4 are bitmaps, P2 and P5 gray, P3 and P6 RGB; P4 to P6 are the raw forms.
        int kind = bytes_[pos_ + 1] - '0';
        pos_ += 2;
        auto width = static_cast<int32_t>(Number(kRasterMaxSide, "width"));
        auto height = static_cast<int32_t>(Number(kRasterMaxSide, "height"));
        bool bits = kind == 1 || kind == 4;
        uint32_t maxval = bits ? 1 : Number(65535, "maximum value");
        if (width == 0 || height == 0 || maxval == 0)
            Fail("empty image or zero maximum value");
        // Raw data starts after exactly one white-space byte, so a first sample whose value is a
        // space code is still read as data.
        bool raw = kind >= 4;
        if (raw) {
            if (pos_ >= bytes_.size() || !std::isspace(bytes_[pos_]))
                Fail("header not followed by white space");
            ++pos_;
        }
        PixelFormat format = bits                       ? PixelFormat::Bilevel
                             : (kind == 3 || kind == 6) ? PixelFormat::Rgb24
                                                        : PixelFormat::Gray8;
        // The file must hold the image before its raster is allocated: a header alone may not
        // ask for memory.
        Need(LeastDataBytes(width, height, format, raw, maxval));
        Raster image = MakeRaster(width, height, format, name_);
        if (bits && raw)
            ReadRawBits(image);
        else if (bits)
            ReadPlainBits(image);
        else
            ReadSamples(image, maxval, raw);
        return image;
    }

  private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw HostError(name_ + ": " + what + " (PNM, offset " + std::to_string(pos_) + ")");
    }

    void SkipSpaceAndComments() {
        while (pos_ < bytes_.size()) {
            if (bytes_[pos_] == '#') {
                while (pos_ < bytes_.size() && bytes_[pos_] != '\n' && bytes_[pos_] != '\r')
                    ++pos_;
            } else if (std::isspace(bytes_[pos_])) {
                ++pos_;
            } else {
                break;
            }
        }
    }

    uint32_t Number(uint32_t max, const char* what) {
        SkipSpaceAndComments();
        if (pos_ >= bytes_.size())
            Fail(std::string("truncated: missing ") + what);
        if (!std::isdigit(bytes_[pos_]))
            Fail(std::string("bad ") + what);
        uint64_t value = 0;
        while (pos_ < bytes_.size() && std::isdigit(bytes_[pos_])) {
            value = value * 10 + static_cast<uint64_t>(bytes_[pos_] - '0');
            // The range is checked after every digit, so the 64-bit accumulator never overflows;
            // "007" reads as 7.
            if (value > max)
                Fail(std::string(what) + " out of range");
            ++pos_;
        }
        return static_cast<uint32_t>(value);
    }

    // Raw data is exactly this long; plain data has at least one character per sample.
    static uint64_t LeastDataBytes(int32_t width, int32_t height, PixelFormat format, bool raw,
                                   uint32_t maxval) {
        if (format == PixelFormat::Bilevel)
            return raw ? RasterRowBytes(width, format) * uint64_t{static_cast<uint32_t>(height)}
                       : uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
        uint64_t samples = RasterRowBytes(width, format) * uint64_t{static_cast<uint32_t>(height)};
        return raw && maxval > 255 ? samples * 2 : samples;
    }

    void Need(uint64_t count) const {
        if (bytes_.size() - pos_ < count)
            Fail("truncated image data");
    }

    void ReadRawBits(Raster& image) {
        for (int32_t y = 0; y < image.height; ++y) {
            std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(pos_), image.stride, image.Row(y));
            pos_ += image.stride;
        }
        // Raw rows are copied whole, so the bits past the width are cleared afterwards.
        ClearPadBits(image);
    }

    void ReadPlainBits(Raster& image) {
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                SkipSpaceAndComments();
                Need(1);
                uint8_t c = bytes_[pos_++];
                // Plain bits may be written with or without separators. A '1' (black in PBM) sets
                // the bit, most significant bit first.
                if (c != '0' && c != '1')
                    Fail("bad bit in plain PBM");
                if (c == '1')
                    image.Row(y)[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            }
        }
    }

    void ReadSamples(Raster& image, uint32_t maxval, bool raw) {
        size_t count = RasterRowBytes(image.width, image.format);
        size_t sampleBytes = maxval > 255 ? 2 : 1;
        for (int32_t y = 0; y < image.height; ++y) {
            uint8_t* row = image.Row(y);
            for (size_t i = 0; i < count; ++i) {
                uint32_t v = raw ? RawSample(sampleBytes) : Number(65535, "sample");
                if (v > maxval)
                    Fail("sample above the maximum value");
                // Scaling rounds to nearest: with a maximum of 1000, the sample 500 gives (127500
                // + 500) / 1000 = 128. With a maximum of 255, values pass unchanged.
                row[i] = static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
            }
        }
    }

    uint32_t RawSample(size_t sampleBytes) {
        // There is no bounds check here, because ReadImage's Need has already covered every raw
        // byte. Two-byte samples are read most significant byte first.
        uint32_t v = bytes_[pos_++];
        if (sampleBytes == 2)
            v = (v << 8) | bytes_[pos_++];
        return v;
    }

    static void ClearPadBits(Raster& image) {
        unsigned rest = static_cast<unsigned>(image.width) % 8;
        if (rest == 0)
            return;
        // For width 10, rest is 2 and the mask is 0xC0, which keeps the last byte's two pixel
        // bits.
        auto mask = static_cast<uint8_t>(0xFF00u >> rest);
        for (int32_t y = 0; y < image.height; ++y)
            image.Row(y)[image.stride - 1] &= mask;
    }

    const std::vector<uint8_t>& bytes_;
    const std::string& name_;
    size_t pos_ = 0;
};

} // namespace

PnmFile::PnmFile(std::vector<uint8_t> bytes, std::string name)
    : bytes_(std::move(bytes)), name_(std::move(name)) {
    PnmReader reader(bytes_, name_);
    // The do-while reads at least one image, so empty input fails as not a PNM image. AtEnd skips
    // trailing white space and comments, and anything left after that must parse as another image.
    // Each image's pixels are decoded here and dropped; only the header is kept.
    do {
        starts_.push_back(reader.Position());
        Raster image = reader.ReadImage();
        ImageHeader header;
        header.width = image.width;
        header.height = image.height;
        header.bilevel = image.format == PixelFormat::Bilevel;
        headers_.push_back(header);
    } while (!reader.AtEnd());
}

Raster PnmFile::Read(size_t page) const {
    // starts_.at throws std::out_of_range for a page past the end.
    return SimplestForm(PnmReader(bytes_, name_, starts_.at(page)).ReadImage());
}
