#include "document.h"

#include "file_io.h"
#include "host_error.h"
#include "image_loaders.h"
#include "image_page.h"
#include "pdf_page.h"

#include <algorithm>
#include <cstring>

namespace {

enum class InputKind { Pdf, Png, Pnm, Tiff, Unknown };

bool StartsWith(const std::vector<uint8_t>& head, const char* magic, size_t length) {
    return head.size() >= length && std::memcmp(head.data(), magic, length) == 0;
}

InputKind Identify(const std::vector<uint8_t>& head) {
    // A PDF header may follow some bytes of other data; readers look in the first kilobyte.
    static const char kPdf[] = "%PDF-";
    if (std::search(head.begin(), head.end(), kPdf, kPdf + 5) != head.end())
        return InputKind::Pdf;
    if (StartsWith(head, "\x89PNG\r\n\x1a\n", 8))
        return InputKind::Png;
    if (StartsWith(head, "II*\0", 4) || StartsWith(head, "MM\0*", 4) ||
        StartsWith(head, "II+\0", 4) || StartsWith(head, "MM\0+", 4))
        return InputKind::Tiff;
    if (head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6')
        return InputKind::Pnm;
    return InputKind::Unknown;
}

// A PNG file as an image file of one page, read again when the page prints: until then only
// its header is kept.
class PngFile {
  public:
    PngFile(const std::string& path, const std::string& name)
        : path_(path), name_(name), pages_{PngHeader(ReadWholeFile(path), name)} {}
    const std::vector<ImageHeader>& Pages() const { return pages_; }
    Raster Read(size_t) const { return LoadPng(ReadWholeFile(path_), name_); }

  private:
    std::string path_;
    std::string name_;
    std::vector<ImageHeader> pages_;
};

// A page per image of a file (PngFile, PnmFile, TiffFile); the pages share the
// open file.
template <typename ImageFile>
Document ImagePages(const std::string& name, std::shared_ptr<ImageFile> file, ImageScale scale) {
    Document document;
    document.name = name;
    for (size_t i = 0; i < file->Pages().size(); ++i)
        document.pages.push_back(
            MakeImagePage(file->Pages()[i], scale, [file, i] { return file->Read(i); }));
    return document;
}

} // namespace

Document LoadDocument(const std::string& path, const DocumentOptions& options) {
    const std::string name = options.name.empty() ? path : options.name;
    switch (Identify(ReadFileHead(path, 1024))) {
    case InputKind::Pdf:
        return LoadPdf(path, name, options.warnings);
    case InputKind::Png:
        return ImagePages(name, std::make_shared<PngFile>(path, name), options.scale);
    case InputKind::Pnm:
        return ImagePages(name, std::make_shared<PnmFile>(ReadWholeFile(path), name),
                          options.scale);
    case InputKind::Tiff:
        return ImagePages(name, std::make_shared<TiffFile>(path, name), options.scale);
    case InputKind::Unknown:
        break;
    }
    throw HostError(name + ": not a PDF, PNG, PNM or TIFF file");
}
