// compare_pages A.pbm B.pbm PERCENT: the dots in which two raw PBM pages of the same size
// differ. Prints the count; exit 0 when it is at most PERCENT of the page's dots, 1 when more
// or when the pages differ in size, 2 when a file cannot be read.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Page {
    long width = 0;
    long height = 0;
    std::vector<uint8_t> bits;
};

// Raw PBM: "P4", width, height (comments allowed between), one blank, then the rows.
bool ReadPbm(const char* path, Page& page) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream header(data);
    std::string magic;
    header >> magic;
    auto number = [&header](long& value) {
        while (header >> std::ws && header.peek() == '#')
            header.ignore(1 << 20, '\n');
        return static_cast<bool>(header >> value);
    };
    if (magic != "P4" || !number(page.width) || !number(page.height) || page.width <= 0 ||
        page.height <= 0)
        return false;
    auto start = static_cast<size_t>(header.tellg()) + 1;
    size_t size = static_cast<size_t>((page.width + 7) / 8 * page.height);
    if (data.size() < start + size)
        return false;
    page.bits.assign(data.begin() + static_cast<long>(start),
                     data.begin() + static_cast<long>(start + size));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: compare_pages A.pbm B.pbm PERCENT\n");
        return 2;
    }
    Page a, b;
    for (auto [path, page] : {std::pair{argv[1], &a}, std::pair{argv[2], &b}}) {
        if (!ReadPbm(path, *page)) {
            std::fprintf(stderr, "compare_pages: %s is not a readable raw PBM file\n", path);
            return 2;
        }
    }
    if (a.width != b.width || a.height != b.height) {
        std::printf("sizes differ: %ld x %ld against %ld x %ld\n", a.width, a.height, b.width,
                    b.height);
        return 1;
    }
    long differing = 0;
    for (size_t i = 0; i < a.bits.size(); ++i)
        differing += std::popcount(static_cast<uint8_t>(a.bits[i] ^ b.bits[i]));
    double percent = 100.0 * static_cast<double>(differing) / (a.width * a.height);
    std::printf("%ld of %ld dots differ (%.3f %%)\n", differing, a.width * a.height, percent);
    return percent <= std::atof(argv[3]) ? 0 : 1;
}
