#include "cups_raster_source.h"

#include <cups/raster.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The widest row accepted: 30 inches at 2400 dpi, the largest paper at the finest resolution
// the job driver renders.
constexpr uint32_t kMaxWidth = 30 * 2400;

enum class PixelKind { Black1, White1, White8, Black8, Rgb24 };

// One reading position in the stream. libcups reads through it: with pread on a regular file,
// so that several readers share the descriptor, with read on a pipe.
class RasterReader {
  public:
    RasterReader(int fd, bool seekable, off_t start, const std::atomic<bool>* cancel)
        : fd_(fd), seekable_(seekable), offset_(start), cancel_(cancel) {
        raster_ = cupsRasterOpenIO(Io, this, CUPS_RASTER_READ);
    }
    ~RasterReader() {
        if (raster_ != nullptr)
            cupsRasterClose(raster_);
    }
    RasterReader(const RasterReader&) = delete;
    RasterReader& operator=(const RasterReader&) = delete;

    bool Header(cups_page_header2_t& header) {
        return raster_ != nullptr && cupsRasterReadHeader2(raster_, &header) != 0;
    }
    bool Row(uint8_t* row, uint32_t bytes) {
        return raster_ != nullptr && cupsRasterReadPixels(raster_, row, bytes) == bytes;
    }
    // Reads and drops `rows` rows of `bytes` each.
    bool Skip(uint32_t rows, uint32_t bytes, std::vector<uint8_t>& scratch) {
        scratch.resize(bytes);
        for (uint32_t r = 0; r < rows; ++r) {
            if (!Row(scratch.data(), bytes))
                return false;
        }
        return true;
    }

  private:
    static ssize_t Io(void* context, unsigned char* buffer, size_t length) {
        auto* self = static_cast<RasterReader*>(context);
        for (;;) {
            ssize_t n = self->seekable_ ? ::pread(self->fd_, buffer, length, self->offset_)
                                        : ::read(self->fd_, buffer, length);
            if (n > 0)
                self->offset_ += n;
            // A signal that cancels the job ends the stream here; any other one is retried.
            bool cancelled = self->cancel_ != nullptr && self->cancel_->load();
            if (n >= 0 || errno != EINTR || cancelled)
                return cancelled && n < 0 ? 0 : n;
        }
    }

    int fd_;
    bool seekable_;
    off_t offset_;
    const std::atomic<bool>* cancel_;
    cups_raster_t* raster_ = nullptr;
};

// An unnamed temporary file in $TMPDIR (CUPS gives each job its own), gone when closed.
std::FILE* ScratchFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/oxa-raster-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return nullptr;
    ::unlink(pattern.c_str());
    std::FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr)
        ::close(fd);
    return file;
}

std::string Describe(const cups_page_header2_t& h) {
    return "colour space " + std::to_string(h.cupsColorSpace) + ", " +
           std::to_string(h.cupsBitsPerColor) + " bits per colour, " +
           std::to_string(h.cupsBitsPerPixel) + " bits per pixel, colour order " +
           std::to_string(h.cupsColorOrder);
}

// The pixels of a page as the job driver can take them; false for any other kind.
bool KindOf(const cups_page_header2_t& h, PixelKind& kind) {
    if (h.cupsColorOrder != CUPS_ORDER_CHUNKED)
        return false;
    bool gray = h.cupsColorSpace == CUPS_CSPACE_W || h.cupsColorSpace == CUPS_CSPACE_SW;
    bool black = h.cupsColorSpace == CUPS_CSPACE_K;
    bool rgb = h.cupsColorSpace == CUPS_CSPACE_RGB || h.cupsColorSpace == CUPS_CSPACE_SRGB;
    if ((gray || black) && h.cupsBitsPerPixel == 1)
        kind = black ? PixelKind::Black1 : PixelKind::White1;
    else if ((gray || black) && h.cupsBitsPerPixel == 8)
        kind = black ? PixelKind::Black8 : PixelKind::White8;
    else if (rgb && h.cupsBitsPerColor == 8 && h.cupsBitsPerPixel == 24)
        kind = PixelKind::Rgb24;
    else
        return false;
    return true;
}

} // namespace

class RasterPage;

struct CupsRasterSource::Impl {
    int fd;
    std::string name;
    const std::atomic<bool>* cancel;
    bool seekable = false;
    off_t start = 0;
    std::unique_ptr<RasterReader> main;
    std::deque<std::unique_ptr<RasterPage>> pages; // the current page last
    int32_t read = 0;                              // pages read by the main reader
    bool ended = false;
    std::string error;
    std::vector<uint8_t> scratch;

    bool Cancelled() const { return cancel != nullptr && cancel->load(); }
    void Fail(const std::string& what) {
        if (error.empty() && !Cancelled())
            error = name + ": " + what;
        ended = true;
    }
    std::unique_ptr<RasterReader> NewReader() {
        return std::make_unique<RasterReader>(fd, seekable, start, cancel);
    }
    // A reader of its own, placed at the rows of page `index` (0-based).
    std::unique_ptr<RasterReader> ReaderAt(int32_t index, cups_page_header2_t& header) {
        auto reader = NewReader();
        for (int32_t page = 0; page <= index; ++page) {
            if (!reader->Header(header) ||
                (page < index &&
                 !reader->Skip(header.cupsHeight, header.cupsBytesPerLine, scratch)))
                return nullptr;
        }
        return reader;
    }
};

// One page: its rows come from the main reader while it is the current page, then from the
// temporary file its rest went to (a pipe) or from a reader of its own (a regular file).
class RasterPage final : public PageContent {
  public:
    RasterPage(CupsRasterSource::Impl& source, int32_t index, const cups_page_header2_t& header,
               PixelKind kind)
        : source_(source), index_(index), header_(header), kind_(kind), live_(source.main.get()) {
        row_.resize(header.cupsBytesPerLine);
    }
    ~RasterPage() override {
        if (spool_ != nullptr)
            std::fclose(spool_);
    }

    bool IsBilevel() const override {
        return kind_ == PixelKind::Black1 || kind_ == PixelKind::White1;
    }
    // The renderer already laid the page on the paper as the printer feeds it.
    bool IsLandscape() const override { return false; }
    uint8_t ObjectKinds() const override { return kObjectText | kObjectGraphics | kObjectImage; }

    void Place(const SideGeometry& side) override {
        side_ = side;
        placed_ = true;
        if (header_.HWResolution[0] != static_cast<unsigned>(side.dpi) ||
            header_.HWResolution[1] != static_cast<unsigned>(side.dpi))
            Fail("page " + std::to_string(index_ + 1) + " is " +
                 std::to_string(header_.HWResolution[0]) + " x " +
                 std::to_string(header_.HWResolution[1]) + " dpi, the job " +
                 std::to_string(side.dpi) + " dpi");
        // A renderer that leaves the margins out starts the raster at the imageable area's
        // top-left corner.
        const unsigned* box = header_.ImagingBoundingBox;
        bool margins = box[2] > box[0] && box[3] > box[1] && box[3] <= header_.PageSize[1];
        left_ = margins ? static_cast<int32_t>(box[0] * side.dpi / 72) : 0;
        top_ = margins ? static_cast<int32_t>((header_.PageSize[1] - box[3]) * side.dpi / 72) : 0;
    }

    void RenderRows(int32_t y, int32_t rows, uint8_t* out, size_t stride) override {
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* target = out + static_cast<size_t>(r) * stride;
            WhiteRow(target);
            if (ReadRow(y + r - top_))
                ConvertRow(target);
        }
    }

    // The main reader moves on to the next page: the rows of this one that may still be asked
    // for are kept (a pipe) or left to a reader of its own (a file); the rest are passed over.
    bool Detach() {
        if (live_ == nullptr)
            return true;
        RasterReader* reader = live_;
        live_ = nullptr;
        uint32_t left = header_.cupsHeight - next_;
        int64_t lastAsked = std::max<int64_t>(0, int64_t{side_.height} - top_);
        bool done = placed_ && next_ >= std::min<int64_t>(header_.cupsHeight, lastAsked);
        if (source_.seekable || done || failed_)
            return reader->Skip(left, header_.cupsBytesPerLine, source_.scratch);
        spool_ = ScratchFile();
        if (spool_ == nullptr) {
            Fail(std::string("cannot keep a page for its sheet: ") + std::strerror(errno));
            return false;
        }
        spoolFirst_ = next_;
        for (uint32_t r = 0; r < left; ++r) {
            if (!reader->Row(row_.data(), header_.cupsBytesPerLine))
                return false;
            if (std::fwrite(row_.data(), 1, row_.size(), spool_) != row_.size()) {
                Fail(std::string("cannot keep a page for its sheet: ") + std::strerror(errno));
                return false;
            }
        }
        return std::fseek(spool_, 0, SEEK_SET) == 0;
    }

    // The main reader is replaced (the source starts again): a file's page reads on through
    // a reader of its own.
    void Orphan() { live_ = nullptr; }

  private:
    void Fail(const std::string& what) {
        failed_ = true;
        source_.Fail(what);
    }

    // Reads row `y` of the raster into row_; false past its end or when the rows are lost.
    bool ReadRow(int32_t y) {
        if (failed_ || y < 0 || static_cast<uint32_t>(y) >= header_.cupsHeight)
            return false;
        auto wanted = static_cast<uint32_t>(y);
        if (wanted < next_ && !Rewind())
            return false;
        while (next_ <= wanted) {
            if (!NextRow()) {
                Fail("the raster stream breaks off in page " + std::to_string(index_ + 1));
                return false;
            }
            ++next_;
        }
        return true;
    }

    bool NextRow() {
        if (live_ != nullptr)
            return live_->Row(row_.data(), header_.cupsBytesPerLine);
        if (own_ != nullptr)
            return own_->Row(row_.data(), header_.cupsBytesPerLine);
        if (spool_ != nullptr)
            return std::fread(row_.data(), 1, row_.size(), spool_) == row_.size();
        if (!source_.seekable)
            return false;
        // A file: this page's own reader, then on to the row wanted.
        cups_page_header2_t header;
        own_ = source_.ReaderAt(index_, header);
        return own_ != nullptr && own_->Skip(next_, header_.cupsBytesPerLine, source_.scratch) &&
               own_->Row(row_.data(), header_.cupsBytesPerLine);
    }

    // Back to the first row: a file's page reads itself again; a spooled page rereads its
    // file when it holds the page from the top.
    bool Rewind() {
        if (spool_ != nullptr && spoolFirst_ == 0) {
            next_ = 0;
            return std::fseek(spool_, 0, SEEK_SET) == 0;
        }
        if (!source_.seekable) {
            Fail("page " + std::to_string(index_ + 1) + " cannot be read twice from a pipe");
            return false;
        }
        Detach();
        next_ = 0;
        own_.reset();
        return true;
    }

    // Row row_ into a side row already white, from column left_ on, cut at the side's edge.
    void ConvertRow(uint8_t* out) const {
        auto width = static_cast<uint32_t>(side_.width);
        auto left = static_cast<uint32_t>(left_);
        if (left >= width)
            return;
        uint32_t cols = std::min(width - left, header_.cupsWidth);
        const uint8_t* in = row_.data();
        switch (kind_) {
        case PixelKind::Black1:
        case PixelKind::White1:
            CopyBits(in, cols, kind_ == PixelKind::White1 ? 0xFF : 0x00, out, left);
            return;
        case PixelKind::White8:
        case PixelKind::Black8: {
            uint8_t flip = kind_ == PixelKind::Black8 ? 0xFF : 0x00;
            for (uint32_t x = 0; x < cols; ++x)
                std::memset(out + 3 * (left + x), in[x] ^ flip, 3);
            return;
        }
        case PixelKind::Rgb24:
            for (uint32_t x = 0; x < cols; ++x) {
                uint8_t* dot = out + 3 * (left + x);
                dot[0] = in[3 * x + 2];
                dot[1] = in[3 * x + 1];
                dot[2] = in[3 * x];
            }
            return;
        }
    }

    // `count` bits from `in` (each flipped by `flip`) into `out` from bit `at` on.
    static void CopyBits(const uint8_t* in, uint32_t count, uint8_t flip, uint8_t* out,
                         uint32_t at) {
        uint32_t shift = at % 8;
        uint8_t* to = out + at / 8;
        for (uint32_t i = 0; i * 8 < count; ++i) {
            uint32_t bits = std::min<uint32_t>(8, count - i * 8);
            auto value = static_cast<uint8_t>((in[i] ^ flip) & (0xFF00 >> bits));
            to[i] |= static_cast<uint8_t>(value >> shift);
            if (shift != 0 && (value << (8 - shift) & 0xFF) != 0)
                to[i + 1] |= static_cast<uint8_t>(value << (8 - shift));
        }
    }

    void WhiteRow(uint8_t* out) const {
        auto width = static_cast<size_t>(side_.width);
        if (IsBilevel())
            std::memset(out, 0, (width + 7) / 8);
        else
            std::memset(out, 0xFF, 3 * width);
    }

    CupsRasterSource::Impl& source_;
    int32_t index_;
    cups_page_header2_t header_;
    PixelKind kind_;
    SideGeometry side_;
    int32_t left_ = 0; // where the raster starts on the side, in dots
    int32_t top_ = 0;
    bool placed_ = false;
    bool failed_ = false;
    uint32_t next_ = 0; // the next row the reader gives
    RasterReader* live_;
    std::unique_ptr<RasterReader> own_;
    std::FILE* spool_ = nullptr;
    uint32_t spoolFirst_ = 0;
    std::vector<uint8_t> row_;
};

CupsRasterSource::CupsRasterSource(int fd, std::string name, const std::atomic<bool>* cancel)
    : impl_(std::make_unique<Impl>()) {
    impl_->fd = fd;
    impl_->name = std::move(name);
    impl_->cancel = cancel;
    struct stat info {};
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    impl_->seekable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && at >= 0;
    impl_->start = impl_->seekable ? at : 0;
    Restart();
}

CupsRasterSource::~CupsRasterSource() = default;

PageContent* CupsRasterSource::Next() {
    Impl& s = *impl_;
    if (s.ended)
        return nullptr;
    if (!s.pages.empty() && !s.pages.back()->Detach()) {
        s.Fail("the raster stream breaks off in page " + std::to_string(s.read));
        return nullptr;
    }
    // A page stays valid until Next has been called twice more.
    while (s.pages.size() > 2)
        s.pages.pop_front();
    cups_page_header2_t header;
    if (!s.main->Header(header)) {
        s.ended = true;
        if (s.read == 0 && !s.Cancelled())
            s.Fail(std::string("no raster page (") + cupsRasterErrorString() + ")");
        return nullptr;
    }
    PixelKind kind = PixelKind::Black1;
    if (!KindOf(header, kind) || header.cupsWidth == 0 || header.cupsWidth > kMaxWidth ||
        header.cupsBytesPerLine != (header.cupsWidth * header.cupsBitsPerPixel + 7) / 8) {
        s.Fail("page " + std::to_string(s.read + 1) + " cannot be printed (" +
               std::to_string(header.cupsWidth) + " dots wide, " + Describe(header) +
               "): this printer takes 1-bit or 8-bit gray and 24-bit RGB raster");
        return nullptr;
    }
    s.pages.push_back(std::make_unique<RasterPage>(s, s.read++, header, kind));
    return s.pages.back().get();
}

bool CupsRasterSource::Repeatable() const {
    return impl_->seekable;
}

void CupsRasterSource::Restart() {
    Impl& s = *impl_;
    if (s.main != nullptr && !s.seekable)
        return;
    for (auto& page : s.pages)
        page->Orphan();
    s.main = s.NewReader();
    s.read = 0;
    s.ended = !s.error.empty();
}

const std::string& CupsRasterSource::Error() const {
    return impl_->error;
}

int32_t CupsRasterSource::PagesRead() const {
    return impl_->read;
}
