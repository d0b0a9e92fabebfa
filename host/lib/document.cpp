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

Document FromRasters(const std::string& path, std::vector<Raster> rasters, ImageScale scale) {
    Document document;
    document.name = path;
    for (Raster& raster : rasters)
        document.pages.push_back(MakeImagePage(std::move(raster), scale));
    return document;
}

// The file is read again when its page prints; until then the document keeps its header.
Document FromPng(const std::string& path, ImageScale scale) {
    Document document;
    document.name = path;
    document.pages.push_back(
        MakeDeferredImagePage(PngHeader(ReadWholeFile(path), path), scale,
                              [path] { return LoadPng(ReadWholeFile(path), path); }));
    return document;
}

// One deferred page per directory, all reading through one open file.
Document FromTiff(const std::string& path, ImageScale scale) {
    auto file = std::make_shared<TiffFile>(path);
    Document document;
    document.name = path;
    for (size_t i = 0; i < file->Pages().size(); ++i)
        document.pages.push_back(
            MakeDeferredImagePage(file->Pages()[i], scale, [file, i] { return file->Read(i); }));
    return document;
}

} // namespace

Document LoadDocument(const std::string& path, const DocumentOptions& options) {
    switch (Identify(ReadFileHead(path, 1024))) {
    case InputKind::Pdf:
        return LoadPdf(path, options.warnings);
    case InputKind::Png:
        return FromPng(path, options.scale);
    case InputKind::Pnm:
        return FromRasters(path, LoadPnm(ReadWholeFile(path), path), options.scale);
    case InputKind::Tiff:
        return FromTiff(path, options.scale);
    case InputKind::Unknown:
        break;
    }
    throw HostError(path + ": not a PDF, PNG, PNM or TIFF file");
}
