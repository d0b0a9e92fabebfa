/*
 * Checks a printer stream and writes each plane of each page to a folder as a PBM and a PNG file.
 * ParsePrn checks the framing before the folder is made or emptied, so a stream with bad framing
 * leaves the folder as it was. Each page is decoded and checked before any of its files is
 * written. A format fault from any of these steps comes out as a StreamFault naming the stream.
 */
#include "decode_pages.h"

#include "bitmap_files.h"
#include "file_io.h"
#include "host_error.h"
#include "prn_inspect.h"

#include <cstdio>
#include <filesystem>
#include <regex>

namespace {

// Page numbers are padded to at least three digits: page 7, plane 0 gives DIR/page-007, and page
// 12, plane 2 gives DIR/page-012-plane2.
std::string PageFileStem(const std::string& dir, size_t page, size_t plane) {
    char name[64];
    if (plane == 0)
        std::snprintf(name, sizeof name, "page-%03zu", page);
    else
        std::snprintf(name, sizeof name, "page-%03zu-plane%zu", page, plane);
    return dir + "/" + name;
}

// Page files of an earlier run would pass for this run's when it has fewer pages or planes:
// they go before this run writes. Only regular files named as we name page files are removed.
void RemoveEarlierPageFiles(const std::string& dir) {
    // The {3,} also matches page numbers past 999, such as page-1000, which the %03zu stem writes
    // with four digits.
    static const std::regex kPageFile("page-[0-9]{3,}(-plane[0-9]+)?\\.(pbm|png)");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        std::string name = entry.path().filename().string();
        if (std::regex_match(name, kPageFile) &&
            entry.symlink_status().type() == std::filesystem::file_type::regular &&
            !std::filesystem::remove(entry.path(), error))
            throw HostError(entry.path().string() + ": " + error.message());
    }
}

} // namespace

size_t DecodePagesToFiles(std::span<const uint8_t> stream, const std::string& name,
                          const std::string& dir) {
    try {
        PrnJob job = ParsePrn(stream);
        EnsureDirectory(dir);
        RemoveEarlierPageFiles(dir);
        for (size_t i = 0; i < job.pages.size(); ++i) {
            std::vector<Raster> planes = DecodePage(stream, job.pages[i]);
            // i + 1 gives the check the page's number counted from 1, the same number its files
            // carry.
            CheckPage(job.pages[i], planes, i + 1);
            for (size_t p = 0; p < planes.size(); ++p) {
                std::string stem = PageFileStem(dir, i + 1, p);
                std::vector<uint8_t> pbm = EncodePbm(planes[p]);
                WriteWholeFile(stem + ".pbm", pbm.data(), pbm.size());
                std::vector<uint8_t> png = EncodePng(planes[p]);
                WriteWholeFile(stem + ".png", png.data(), png.size());
            }
        }
        return job.pages.size();
    } catch (const PrnFormatError& e) {
        throw StreamFault(name, e);
    }
}
