/*
 * Builds what the plug-in is handed from the job options: the named paper table and a parser for
 * custom sizes, the media type and tray names, conversions between dots and thousandths of an
 * inch, the private job data and the Initialize argument text. PrivateJobData writes every value
 * through the two Entry overloads, so numbers end up as decimal text. The tables are
 * function-local statics, built on first use and shared after that.
 */
#include "job_options.h"

#include "host_error.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

std::string Lower(std::string text) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An entry is the key, '=', the value and a closing NUL, so the entries lie end to end as C
// strings.
void Entry(std::vector<uint8_t>& data, const std::string& key, const std::string& value) {
    data.insert(data.end(), key.begin(), key.end());
    data.push_back('=');
    data.insert(data.end(), value.begin(), value.end());
    data.push_back('\0');
}

void Entry(std::vector<uint8_t>& data, const std::string& key, int32_t value) {
    Entry(data, key, std::to_string(value));
}

// LongEdge gives 2 and ShortEdge gives 3; Off, and any value outside the enumeration, falls
// through to 1.
int32_t DuplexCode(DuplexMode mode) {
    switch (mode) {
    case DuplexMode::LongEdge:
        return 2;
    case DuplexMode::ShortEdge:
        return 3;
    case DuplexMode::Off:
        break;
    }
    return 1;
}

} // namespace

const std::vector<PaperSize>& NamedPapers() {
    static const std::vector<PaperSize> kPapers = {
        {"letter", 5100, 6600, 1},    {"legal", 5100, 8400, 5},     {"ledger", 6600, 10200, 3},
        {"a3", 7016, 9922, 8},        {"a4", 4961, 7016, 9},        {"a5", 3497, 4961, 11},
        {"a6", 2481, 3497, 70},       {"b4", 6071, 8599, 12},       {"b5", 4300, 6071, 13},
        {"b6", 3024, 4300, 88},       {"executive", 4350, 6300, 7}, {"com10", 2475, 5700, 20},
        {"dl", 2599, 5197, 27},       {"c6", 2693, 3827, 31},       {"folio", 5100, 7800, 14},
        {"statement", 3300, 5100, 6}, {"8k", 6378, 9213, 256},      {"16k", 4607, 6378, 256},
    };
    return kPapers;
}

std::optional<PaperSize> ParsePaper(const std::string& text, std::string* error) {
    std::string name = Lower(text);
    for (const PaperSize& paper : NamedPapers()) {
        if (paper.name == name)
            return paper;
    }
    // Custom: WIDTHxLENGTH followed by mm or in.
    double perInch = 0;
    // The unit is the last two characters after lower-casing, so "210x297MM" is accepted too.
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "mm") == 0)
        perInch = 25.4;
    else if (name.size() > 2 && name.compare(name.size() - 2, 2, "in") == 0)
        perInch = 1.0;
    size_t x = name.find('x');
    if (perInch > 0 && x != std::string::npos) {
        char* end = nullptr;
        double w = std::strtod(name.c_str(), &end);
        // Each number has to end exactly where the next part begins: the width at the first 'x',
        // the length at the unit. So "210x297 mm" and "210x297xmm" both fail.
        bool widthOk = end == name.c_str() + x;
        double l = std::strtod(name.c_str() + x + 1, &end);
        bool lengthOk = end == name.c_str() + name.size() - 2;
        // 1 to 30 inches each way; the long side is the length.
        if (widthOk && lengthOk && w * 600 / perInch >= 600 && l * 600 / perInch >= 600 &&
            w / perInch <= 30 && l / perInch <= 30) {
            // For "210x297mm", 210 * 600 / 25.4 = 4960.6 rounds to 4961 and 297 * 600 / 25.4 =
            // 7015.7 rounds to 7016. The smaller value becomes the width, so "297x210mm" gives the
            // same size; the name keeps the text as typed.
            auto a = static_cast<int32_t>(std::lround(w * 600 / perInch));
            auto b = static_cast<int32_t>(std::lround(l * 600 / perInch));
            return PaperSize{text, std::min(a, b), std::max(a, b), 256};
        }
    }
    // A null error pointer only skips the message; nullopt is returned either way.
    if (error != nullptr)
        *error = "unknown paper size '" + text +
                 "' (a name such as a4 or letter, or WxHmm / WxHin "
                 "between 1 and 30 inches)";
    return std::nullopt;
}

const std::vector<std::string>& MediaTypeNames() {
    static const std::vector<std::string> kNames = {
        "plain",   "recycle",  "oneside", "special",  "transparency", "cardone",
        "cardtwo", "envelope", "plains",  "cardones", "cardtwos",     "recycles"};
    return kNames;
}

const std::vector<std::string>& TrayNames() {
    static const std::vector<std::string> kNames = {"tray1", "tray2", "tray3",
                                                    "tray4", "tray5", "manual"};
    return kNames;
}

// The product is taken in 64 bits. For example, 4961 dots at 300 dpi give (1488300 + 300) / 600 =
// 2481.
int32_t PaperDots(int32_t dots600, int32_t dpi) {
    // Rounded half up: at 300 dpi this is (c + 1) / 2, the plug-in's own rule.
    return static_cast<int32_t>((int64_t{dots600} * dpi + 300) / 600);
}

// Adding dpi - 1 rounds up: 4961 dots at 600 dpi are 8268.3 thousandths, and (4961000 + 599) / 600
// = 8269. dpi must not be zero.
int32_t PaperThousandths(int32_t dots, int32_t dpi) {
    return static_cast<int32_t>((int64_t{dots} * 1000 + dpi - 1) / dpi);
}

std::vector<uint8_t> PrivateJobData(const JobOptions& o) {
    std::vector<uint8_t> data;
    Entry(data, "modelName", o.modelName);
    Entry(data, "dpi.x", o.dpi);
    Entry(data, "dpi.y", o.dpi);
    // saveTiffs is the only conditional key; every other key is always written, even with a zero
    // or empty value.
    if (!o.tiffDir.empty())
        Entry(data, "saveTiffs", 1);
    Entry(data, "dmCollate", o.collate ? 1 : 0);
    Entry(data, "dmCopies", o.copies);
    Entry(data, "sMediaTypeIndex", o.mediaType);
    Entry(data, "sFrontCover", o.cover);
    Entry(data, "sFrontBin", o.coverTray);
    Entry(data, "sFrontMediaIndex", o.coverMedia);
    Entry(data, "sOrientation", o.orientation == OrientationMode::Landscape ? 2 : 1);
    Entry(data, "sUserName", o.userName);
    Entry(data, "sHold", o.holdKey ? 1 : 0);
    // Without a key, sHold is 0 and szHoldKey is empty; the section key follows the same pattern.
    Entry(data, "szHoldKey", o.holdKey.value_or(""));
    Entry(data, "sSection", o.sectionKey ? 1 : 0);
    Entry(data, "szSectionKey", o.sectionKey.value_or(""));
    Entry(data, "sDuplex", DuplexCode(o.duplex));
    Entry(data, "dmPaper", o.paper.dmPaper);
    Entry(data, "sScale", 1);
    Entry(data, "sBookletPrint", o.booklet ? 1 : 0);
    return data;
}

std::string InitializeArguments(const JobOptions& o) {
    // The plug-in splits its argument text at commas, so neither name may hold one.
    if (o.iniFile.find(',') != std::string::npos || o.iniSection.find(',') != std::string::npos)
        throw HostError("the INI file and section names must not contain a comma");
    // The section is appended only after an INI file, so a section given alone is dropped: "a.ini"
    // with "fast" gives "oxa,a.ini,fast", and no file gives "oxa".
    std::string args = "oxa";
    if (!o.iniFile.empty()) {
        args += "," + o.iniFile;
        if (!o.iniSection.empty())
            args += "," + o.iniSection;
    }
    return args;
}
