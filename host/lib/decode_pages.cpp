#include "decode_pages.h"

#include "bitmap_files.h"
#include "file_io.h"
#include "prn_inspect.h"

#include <cstdio>

namespace {

std::string PageFileStem(const std::string& dir, size_t page, size_t plane) {
    char name[64];
    if (plane == 0)
        std::snprintf(name, sizeof name, "page-%03zu", page);
    else
        std::snprintf(name, sizeof name, "page-%03zu-plane%zu", page, plane);
    return dir + "/" + name;
}

} // namespace

size_t DecodePagesToFiles(std::span<const uint8_t> stream, const std::string& name,
                          const std::string& dir) {
    try {
        PrnJob job = ParsePrn(stream);
        EnsureDirectory(dir);
        for (size_t i = 0; i < job.pages.size(); ++i) {
            std::vector<Raster> planes = DecodePage(stream, job.pages[i]);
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
