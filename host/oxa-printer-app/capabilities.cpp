#include "capabilities.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kTrayAuto = 256;
// Half a millimetre at 600 dpi: PWG sizes are rounded to 0.01 mm, the tables to the dot.
constexpr int32_t kSizeTolerance600 = 12;

int32_t Dots600(int32_t hundredthsMm) {
    return static_cast<int32_t>((int64_t{hundredthsMm} * 600 + 1270) / 2540);
}

// "tray1" -> "tray-1": PWG separates the tray number; "manual" is a PWG name already.
std::string PwgSource(const std::string& tray) {
    size_t digit = tray.find_first_of("0123456789");
    return digit == std::string::npos ? tray : tray.substr(0, digit) + "-" + tray.substr(digit);
}

} // namespace

int32_t HundredthsMm(int32_t dots600) {
    return static_cast<int32_t>((int64_t{dots600} * 2540 + 300) / 600);
}

std::string PwgMediaName(const PaperSize& paper) {
    int32_t width = HundredthsMm(paper.width600);
    int32_t length = HundredthsMm(paper.length600);
    // libcups answers a made-up "custom_" entry for sizes it does not know: those get the
    // paper's own name instead.
    pwg_media_t* media = pwgMediaForSize(width, length);
    if (media != nullptr && media->pwg != nullptr && std::strncmp(media->pwg, "custom_", 7) != 0)
        return media->pwg;
    char name[64];
    pwgFormatSizeName(name, sizeof name, "custom", paper.name.c_str(), width, length, nullptr);
    return name;
}

std::optional<PaperSize> PaperForSize(int32_t widthHmm, int32_t lengthHmm) {
    int32_t w = Dots600(std::min(widthHmm, lengthHmm));
    int32_t l = Dots600(std::max(widthHmm, lengthHmm));
    for (const PaperSize& paper : NamedPapers()) {
        if (std::abs(paper.width600 - w) <= kSizeTolerance600 &&
            std::abs(paper.length600 - l) <= kSizeTolerance600)
            return paper;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2fx%.2fmm", widthHmm / 100.0, lengthHmm / 100.0);
    return ParsePaper(text, nullptr);
}

std::vector<std::string> PwgSources() {
    std::vector<std::string> sources = {"auto"};
    for (const std::string& tray : TrayNames())
        sources.push_back(PwgSource(tray));
    return sources;
}

int32_t TrayCode(const std::string& pwgSource) {
    const std::vector<std::string>& trays = TrayNames();
    for (size_t i = 0; i < trays.size(); ++i) {
        if (PwgSource(trays[i]) == pwgSource)
            return static_cast<int32_t>(i + 1);
    }
    return kTrayAuto;
}

int32_t MediaTypeCode(const std::string& name) {
    const std::vector<std::string>& types = MediaTypeNames();
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i] == name)
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}
