/*
 * Feeds a page's chunks, in order, through one PlaneDecoder. The decoder gathers each JBIG image's
 * 20-byte header, even across chunk boundaries, and adds the image to the page's running plane and
 * byte totals. It checks those totals against the limits before jbig-kit sees any byte of the
 * image. It then streams the rest of the image to jbig-kit and turns each finished image's planes
 * into Bilevel rasters. After each image the jbig-kit state is reset, so images that follow one
 * another in the joined chunks are decoded in turn.
 */
#include "jbig_decode.h"

extern "C" {
#include <jbig.h>
}

#include <cstring>

namespace {

// The bi-level image header that starts every JBIG image: DL, D, P, a reserved byte, then
// XD, YD and L0 as big-endian 32-bit numbers, MX, MY, order and options.
constexpr size_t kHeaderSize = 20;

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

class PlaneDecoder {
  public:
    explicit PlaneDecoder(const PageLimits& limits) : limits_(limits) { Reset(); }
    ~PlaneDecoder() { jbg_dec_free(&state_); }
    PlaneDecoder(const PlaneDecoder&) = delete;
    PlaneDecoder& operator=(const PlaneDecoder&) = delete;

    // Feeds one chunk; finished images are appended to `planes`.
    void Feed(std::span<const uint8_t> stream, const PrnItem& chunk, std::vector<Raster>& planes) {
        const uint8_t* data = stream.data() + chunk.dataOffset;
        const uint8_t* end = data + chunk.dataLength;
        while (data < end) {
            // The stream offset of the byte about to be consumed; it names the place in every
            // error raised for this piece.
            uint64_t at =
                chunk.dataOffset + static_cast<uint64_t>(data - (stream.data() + chunk.dataOffset));
            // Header bytes are only copied, not decoded, until all 20 are in. The limits are
            // checked first, and only then is the copied header handed to jbig-kit, so an image
            // beyond the limits is never allocated.
            if (headerFill_ < kHeaderSize) {
                size_t take = std::min(kHeaderSize - headerFill_, static_cast<size_t>(end - data));
                std::memcpy(header_ + headerFill_, data, take);
                headerFill_ += take;
                data += take;
                if (headerFill_ == kHeaderSize) {
                    CheckHeader(at);
                    Decode(header_, kHeaderSize, at, planes);
                }
                continue;
            }
            // After an image finishes, jbig-kit may use fewer bytes than offered. Reset has then
            // set headerFill_ to 0, so the remaining bytes start the next image's header on the
            // next pass.
            data += Decode(data, static_cast<size_t>(end - data), at, planes);
        }
    }

    // True from an image's first header byte until jbig-kit reports it finished.
    bool InsideImage() const { return headerFill_ > 0; }

  private:
    void Reset() {
        jbg_dec_free(&state_);
        jbg_dec_init(&state_);
        headerFill_ = 0;
    }

    // Adds the image to the page's planes and bytes; throws when the page passes a limit.
    void CheckHeader(uint64_t at) {
        // Byte 2 is P, the plane count; XD and YD follow at offsets 4 and 8.
        uint32_t planes = header_[2];
        uint32_t width = BigEndian32(header_ + 4);
        uint32_t height = BigEndian32(header_ + 8);
        if (planes == 0 || width == 0 || height == 0)
            throw PrnFormatError(at, "empty JBIG image of " + std::to_string(width) + " x " +
                                         std::to_string(height) + " dots in " +
                                         std::to_string(planes) + " planes");
        // These totals are never cleared by Reset, so the limits apply to all of the page's images
        // together.
        pagePlanes_ += planes;
        // The first check runs with a byte total of 0, so PlaneBytes is computed only for a size
        // and plane count that already passed.
        std::string breach = PageLimitBreach(width, height, pagePlanes_, 0, limits_);
        if (breach.empty()) {
            pageBytes_ += planes * PlaneBytes(width, height);
            breach = PageLimitBreach(width, height, pagePlanes_, pageBytes_, limits_);
        }
        if (!breach.empty())
            throw PrnLimitError(at, breach);
    }

    // Hands `length` bytes to jbig-kit; answers how many it used. A finished image is taken
    // and the decoder made ready for the next one.
    size_t Decode(const uint8_t* data, size_t length, uint64_t at, std::vector<Raster>& planes) {
        size_t used = 0;
        // jbig-kit only reads the data; its interface predates const.
        int result = jbg_dec_in(&state_, const_cast<uint8_t*>(data), length, &used);
        // JBG_EOK means an image is complete. Its end lies at offset at + used, which may come
        // before the end of the bytes offered.
        if (result == JBG_EOK) {
            TakePlanes(planes, at + used);
            Reset();
        } else if (result != JBG_EAGAIN) {
            throw PrnFormatError(at, std::string("JBIG data invalid: ") + jbg_strerror(result));
        } else if (used != length) {
            throw PrnFormatError(at + used, "JBIG decoder stopped inside the data");
        }
        return used;
    }

    void TakePlanes(std::vector<Raster>& planes, uint64_t at) {
        auto width = static_cast<int32_t>(jbg_dec_getwidth(&state_));
        auto height = static_cast<int32_t>(jbg_dec_getheight(&state_));
        for (int p = 0; p < jbg_dec_getplanes(&state_); ++p) {
            Raster plane;
            try {
                plane = MakeRaster(width, height, PixelFormat::Bilevel, "decoded page");
            } catch (const HostError& e) {
                throw PrnFormatError(at, e.what());
            }
            std::memcpy(plane.pixels.data(), jbg_dec_getimage(&state_, p), plane.pixels.size());
            // Clears the pad bits past the width in each row's last byte. For a width of 1003,
            // 1003 % 8 = 3, and 0xFF00 >> 3 = 0x1FE0 narrows to 0xE0, keeping the three leading
            // bits.
            if (width % 8 != 0) {
                for (int32_t y = 0; y < height; ++y)
                    plane.Row(y)[plane.stride - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
            }
            planes.push_back(std::move(plane));
        }
    }

    PageLimits limits_;
    uint32_t pagePlanes_ = 0;
    uint64_t pageBytes_ = 0;
    jbg_dec_state state_{};
    uint8_t header_[kHeaderSize] = {};
    size_t headerFill_ = 0;
};

} // namespace

std::vector<Raster> DecodePage(std::span<const uint8_t> stream, const PrnPage& page,
                               const PageLimits& limits) {
    std::vector<Raster> planes;
    PlaneDecoder decoder(limits);
    // Stays at the page's offset when the page has no chunk, so the errors below still name a
    // position.
    uint64_t end = page.offset;
    for (const PrnItem& item : page.items) {
        if (!item.chunk)
            continue;
        decoder.Feed(stream, item, planes);
        end = item.dataOffset + item.dataLength;
    }
    // The data ended after an image's first header byte but before jbig-kit finished that image.
    if (decoder.InsideImage())
        throw PrnFormatError(end, "JBIG data ends inside an image");
    if (planes.empty())
        throw PrnFormatError(page.offset, "page without image data");
    return planes;
}
