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

Document FromRasters(const std::string& name, std::vector<Raster> rasters) {
    Document document;
    document.name = name;
    for (Raster& raster : rasters)
        document.pages.push_back(MakeImagePage(std::move(raster)));
    return document;
}

} // namespace

Document LoadDocument(const std::string& path, const std::string& name) {
    switch (Identify(ReadFileHead(path, 1024))) {
    case InputKind::Pdf:
        return LoadPdf(path, name);
    case InputKind::Png:
        return FromRasters(name, LoadPng(ReadWholeFile(path), name));
    case InputKind::Pnm:
        return FromRasters(name, LoadPnm(ReadWholeFile(path), name));
    case InputKind::Tiff:
        return FromRasters(name, LoadTiff(path, name));
    case InputKind::Unknown:
        break;
    }
    throw HostError(name + ": not a PDF, PNG, PNM or TIFF file");
}
