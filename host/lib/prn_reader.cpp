/*
 * Parses a PJL printer stream in one forward pass. PrnParser keeps a read position, a flag for the
 * open page and a list of pending lines. Parse reads line after line until a universal exit,
 * Dispatch routes each line by its content and by the page state, and Chunk steps over image
 * bytes. Pending lines go to the next page that opens or, at the end, to the trailer.
 * PjlSetVariable and FindPjlValue split and look up "@PJL SET" lines for the parser and for
 * callers.
 */
#include "prn_reader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kUel[] = "\x1b%-12345X";
// sizeof counts the terminating zero, which the stream does not carry.
constexpr size_t kUelLength = sizeof kUel - 1;
// Our lines are at most a few hundred bytes; anything longer is not a PJL line.
constexpr size_t kMaxLine = 4096;

// Variables of the sheet, written before a page opens; they belong to the page that follows.
bool IsSheetVariable(const std::string& name) {
    return name == "MEDIATYPE" || name == "COVERMEDIATYPE" || name == "COVERTRAY" ||
           name == "MEDIASOURCE";
}

// Allows a leading '-' only when allowSign, then one to 12 digits and nothing else. Twelve digits
// keep v far below the int64_t limit, so the range test afterwards is exact. "+5", "", "-" and "1
// " fail, and "4294967296" fails against UINT32_MAX even though value is still written.
bool ParseDecimal(const std::string& text, bool allowSign, int64_t min, int64_t max,
                  int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (allowSign && !text.empty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    if (i == text.size() || text.size() - i > 12)
        return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return value >= min && value <= max;
}

class PrnParser {
  public:
    explicit PrnParser(std::span<const uint8_t> stream) : s_(stream) { job_.size = s_.size(); }

    // Each pass either meets the closing universal exit or consumes one whole line, plus any image
    // data after it, so pos_ only grows and the loop ends. A universal exit at the start of any
    // line is taken as the close.
    PrnJob Parse() {
        if (!HasUel(0))
            throw PrnFormatError(0, "the stream does not start with the universal exit sequence");
        pos_ = kUelLength;
        while (true) {
            if (pos_ >= s_.size())
                throw PrnFormatError(pos_, "the stream ends without the universal exit sequence");
            if (HasUel(pos_)) {
                Finish();
                return std::move(job_);
            }
            Line();
        }
    }

  private:
    // Callers pass an offset no greater than the stream size, so the subtraction cannot wrap; the
    // length test keeps memcmp inside the span.
    bool HasUel(uint64_t at) const {
        return s_.size() - at >= kUelLength && std::memcmp(s_.data() + at, kUel, kUelLength) == 0;
    }

    // The closing universal exit: only a line end may follow it.
    void Finish() {
        uint64_t at = pos_;
        if (open_)
            throw PrnFormatError(at, "page " + std::to_string(job_.pages.size()) +
                                         " is still open at the end of the job");
        if (!endOfJob_)
            throw PrnFormatError(at, "the job ends without @PJL EOJ");
        // Only nothing or exactly CR LF may follow; any other tail, even a lone LF, is rejected.
        uint64_t rest = s_.size() - at - kUelLength;
        const uint8_t* tail = s_.data() + at + kUelLength;
        if (!(rest == 0 || (rest == 2 && tail[0] == '\r' && tail[1] == '\n')))
            throw PrnFormatError(at + kUelLength, "data after the closing universal exit");
        // Whatever is still pending, the EOJ line included, becomes the trailer.
        job_.trailer.insert(job_.trailer.end(), pending_.begin(), pending_.end());
        pending_.clear();
    }

    void Line() {
        uint64_t start = pos_;
        if (s_.size() - start < 4 || std::memcmp(s_.data() + start, "@PJL", 4) != 0)
            throw PrnFormatError(start, "expected a @PJL line");
        const uint8_t* begin = s_.data() + start;
        // The LF is looked for within at most kMaxLine bytes. Finding none there means the line is
        // too long; running out of stream first means it was cut off.
        size_t avail = std::min<uint64_t>(s_.size() - start, kMaxLine);
        const auto* lf = static_cast<const uint8_t*>(std::memchr(begin, '\n', avail));
        if (lf == nullptr)
            throw PrnFormatError(start,
                                 avail == kMaxLine ? "PJL line too long" : "PJL line not ended");
        size_t length = static_cast<size_t>(lf - begin);
        // The byte before the LF must be CR, and the CR is then left out of the stored text.
        if (length == 0 || begin[length - 1] != '\r')
            throw PrnFormatError(start, "PJL line not ended by CR LF");
        std::string text(reinterpret_cast<const char*>(begin), length - 1);
        // Tabs and bare CRs inside the line count as control bytes; bytes from 0x7F up are
        // allowed.
        if (std::any_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            throw PrnFormatError(start, "control byte inside a PJL line");
        // pos_ moves past the LF before dispatch, so Chunk finds pos_ on the first data byte.
        pos_ = start + length + 1;
        // This is checked only after the line has been framed, so a line after EOJ is reported at
        // its start.
        if (endOfJob_)
            throw PrnFormatError(start, "PJL line after the end of job");
        Dispatch(PrnItem{start, std::move(text)});
    }

    // The order of the tests matters. Page status, IMAGELEN and EOJ are handled in any state, and
    // inside an open page every other line belongs to that page. Outside a page, a sheet variable
    // waits for the next page even before page 1, other lines before page 1 form the header, and
    // lines between pages wait in pending_. EOJ matches only the exact text "@PJL EOJ".
    void Dispatch(PrnItem item) {
        std::string name;
        std::string value;
        bool isSet = PjlSetVariable(item.line, name, value);
        if (isSet && name == "PAGESTATUS" && value == "START")
            OpenPage(std::move(item));
        else if (isSet && name == "PAGESTATUS" && value == "END")
            ClosePage(std::move(item));
        else if (isSet && name == "IMAGELEN")
            Chunk(std::move(item), value);
        else if (item.line == "@PJL EOJ")
            EndOfJob(std::move(item));
        else if (open_)
            AddToPage(std::move(item), isSet && name == "DOTCOUNT", value);
        else if (isSet && IsSheetVariable(name))
            pending_.push_back(std::move(item));
        else if (job_.pages.empty())
            job_.header.push_back(std::move(item));
        else
            pending_.push_back(std::move(item));
    }

    void OpenPage(PrnItem item) {
        if (open_)
            throw PrnFormatError(item.offset, "page opened while page " +
                                                  std::to_string(job_.pages.size()) + " is open");
        PrnPage page;
        page.offset = item.offset;
        // A page's items start with the pending lines, then its START line. The clear after the
        // move leaves pending_ surely empty.
        page.items = std::move(pending_);
        pending_.clear();
        page.items.push_back(std::move(item));
        job_.pages.push_back(std::move(page));
        open_ = true;
    }

    void ClosePage(PrnItem item) {
        if (!open_)
            throw PrnFormatError(item.offset, "page closed but no page is open");
        job_.pages.back().items.push_back(std::move(item));
        open_ = false;
    }

    void Chunk(PrnItem item, const std::string& value) {
        if (!open_)
            throw PrnFormatError(item.offset, "image data outside a page");
        int64_t length = 0;
        // IMAGELEN must be an unsigned count up to UINT32_MAX; zero is accepted as an empty chunk.
        if (!ParseDecimal(value, false, 0, UINT32_MAX, length))
            throw PrnFormatError(item.offset, "IMAGELEN is not a byte count: " + value);
        // pos_ already stands just after the IMAGELEN line. For example, IMAGELEN=100 with 60
        // bytes left throws with "(60 bytes left)".
        uint64_t left = s_.size() - pos_;
        if (static_cast<uint64_t>(length) > left)
            throw PrnFormatError(item.offset, "IMAGELEN " + value +
                                                  " runs past the end of the "
                                                  "stream (" +
                                                  std::to_string(left) + " bytes left)");
        item.chunk = true;
        item.dataOffset = pos_;
        item.dataLength = static_cast<uint32_t>(length);
        // Skipping the data here keeps the next Line call from reading image bytes as PJL.
        pos_ += static_cast<uint64_t>(length);
        PrnPage& page = job_.pages.back();
        page.imageBytes += item.dataLength;
        ++page.chunks;
        page.items.push_back(std::move(item));
    }

    void AddToPage(PrnItem item, bool isDotCount, const std::string& value) {
        PrnPage& page = job_.pages.back();
        if (isDotCount) {
            int64_t dots = 0;
            // DOTCOUNT must fit int32_t and may carry a sign. A later DOTCOUNT in the same page
            // replaces the earlier value, and both lines stay in the items.
            if (!ParseDecimal(value, true, INT32_MIN, INT32_MAX, dots))
                throw PrnFormatError(item.offset, "DOTCOUNT is not a number: " + value);
            page.dotCount = static_cast<int32_t>(dots);
        }
        page.items.push_back(std::move(item));
    }

    void EndOfJob(PrnItem item) {
        if (open_)
            throw PrnFormatError(item.offset, "end of job while page " +
                                                  std::to_string(job_.pages.size()) + " is open");
        // The EOJ line waits in pending_ and so ends up in the trailer; endOfJob_ makes Line
        // reject anything after it.
        pending_.push_back(std::move(item));
        endOfJob_ = true;
    }

    // s_ views the caller's bytes without copying, so they must outlive Parse; every offset in the
    // result indexes into them.
    std::span<const uint8_t> s_;
    uint64_t pos_ = 0;
    PrnJob job_;
    // Holds lines that belong to no page yet: sheet variables, lines between pages and the EOJ
    // line.
    std::vector<PrnItem> pending_;
    // True between a PAGESTATUS=START and its END; while it holds, the open page is
    // job_.pages.back().
    bool open_ = false;
    bool endOfJob_ = false;
};

} // namespace

PrnJob ParsePrn(std::span<const uint8_t> stream) {
    return PrnParser(stream).Parse();
}

// The prefix must match "@PJL SET " exactly, with one space. The name runs to the first '=' and
// must not be empty; the value is everything after it and may be empty, so "@PJL SET A=B=C" gives
// A and "B=C".
bool PjlSetVariable(const std::string& line, std::string& name, std::string& value) {
    static const std::string kSet = "@PJL SET ";
    if (line.compare(0, kSet.size(), kSet) != 0)
        return false;
    size_t eq = line.find('=', kSet.size());
    if (eq == std::string::npos || eq == kSet.size())
        return false;
    name = line.substr(kSet.size(), eq - kSet.size());
    value = line.substr(eq + 1);
    return true;
}

std::optional<std::string> FindPjlValue(const std::vector<PrnItem>& items,
                                        const std::string& name) {
    for (const PrnItem& item : items) {
        std::string n;
        std::string v;
        // Chunk items are skipped, so an IMAGELEN line is never matched; the first matching line
        // wins.
        if (!item.chunk && PjlSetVariable(item.line, n, v) && n == name)
            return v;
    }
    return std::nullopt;
}
