#include "ppd_options.h"

#include "host_error.h"

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

// One choice of a PPD option: its keyword, the text a print dialog shows, and the job field's
// value it stands for.
struct Choice {
    std::string keyword;
    std::string text;
    int32_t value = 0;
};

// The printer's own PPD options: name, dialog text, choices and the default one.
struct Option {
    const char* keyword;
    const char* text;
    std::vector<Choice> choices;
    size_t defaultChoice = 0;
};

// The custom text options: a "None" choice, or any text the job gives.
struct TextOption {
    const char* keyword;
    const char* text;
    const char* noneText;
    const char* type; // the PPD's parameter type: "password" keeps a secret off the dialog
};

constexpr int32_t kAutoTray = 256;
// The paper of a job that names none, as for `oxa print`.
constexpr char kDefaultPaper[] = "a4";
constexpr size_t kMaxTextOption = 64;

const TextOption kHoldKey = {"HoldKey", "Hold the job until this key is entered", "None",
                             "password"};
const TextOption kSectionKey = {"SectionKey", "Section printing key", "None", "password"};
const TextOption kConfigSection = {"ConfigSection", "Configuration section", "Printer default",
                                   "string"};

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string Capitalized(std::string name) {
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// "tray1" -> "Tray 1": a space before the number.
std::string TrayText(const std::string& name) {
    std::string text = Capitalized(name);
    size_t digits = text.find_first_of("0123456789");
    if (digits == std::string::npos)
        return text;
    return text.substr(0, digits) + ' ' + text.substr(digits);
}

std::vector<Choice> MediaChoices() {
    std::vector<Choice> choices = {{"Default", "Printer default", 0}};
    int32_t index = 1;
    for (const std::string& name : MediaTypeNames())
        choices.push_back({Capitalized(name), Capitalized(name), index++});
    return choices;
}

std::vector<Choice> TrayChoices(const Choice& first) {
    std::vector<Choice> choices = {first};
    int32_t index = 1;
    for (const std::string& name : TrayNames())
        choices.push_back({Capitalized(name), TrayText(name), index++});
    return choices;
}

const std::vector<Option>& Options() {
    static const std::vector<Option> kOptions = {
        {"Duplex",
         "2-Sided Printing",
         {{"None", "Off", static_cast<int32_t>(DuplexMode::Off)},
          {"DuplexNoTumble", "Long edge", static_cast<int32_t>(DuplexMode::LongEdge)},
          {"DuplexTumble", "Short edge", static_cast<int32_t>(DuplexMode::ShortEdge)}}},
        {"Resolution",
         "Resolution",
         {{"300dpi", "300 dpi", 300}, {"600dpi", "600 dpi", 600}, {"1200dpi", "1200 dpi", 1200}},
         1},
        {"InputSlot", "Media Source", TrayChoices({"Auto", "Automatic", kAutoTray})},
        {"MediaType", "Media Type", MediaChoices()},
        {"Collate", "Collate", {{"False", "Off", 0}, {"True", "On", 1}}},
        {"CoverMode",
         "Front Cover",
         {{"Off", "Off", 0}, {"Front", "Front cover", 1}, {"Copy", "Front cover (copy)", 2}}},
        {"CoverMedia", "Front Cover Media", MediaChoices()},
        {"CoverTray", "Front Cover Source", TrayChoices({"Default", "Printer default", 0})},
        {"Booklet", "Booklet", {{"False", "Off", 0}, {"True", "On", 1}}},
    };
    return kOptions;
}

const Option& OptionNamed(const std::string& keyword) {
    for (const Option& option : Options()) {
        if (keyword == option.keyword)
            return option;
    }
    throw HostError("no PPD option " + keyword); // a fault of this file, never of a job
}

// What a job chose, with the choices refused (the option's default applies to them).
class Chooser {
  public:
    explicit Chooser(const ChoiceLookup& lookup) : lookup_(lookup) {}

    // The value of the job's choice for `keyword`, or of the option's default.
    int32_t Pick(const std::string& keyword) {
        const Option& option = OptionNamed(keyword);
        int32_t fallback = option.choices[option.defaultChoice].value;
        std::optional<std::string> chosen = lookup_(keyword);
        if (!chosen)
            return fallback;
        std::string all;
        for (const Choice& choice : option.choices) {
            if (SameText(choice.keyword, *chosen))
                return choice.value;
            all += (all.empty() ? "" : ", ") + choice.keyword;
        }
        refused.push_back(keyword + " '" + *chosen + "' is not offered by this printer (" + all +
                          ")");
        return fallback;
    }

    // A custom text option's text: nullopt for "None"; "Custom.text" or the bare text otherwise.
    std::optional<std::string> PickText(const TextOption& option) {
        std::optional<std::string> chosen = lookup_(option.keyword);
        if (!chosen || chosen->empty() || SameText(*chosen, "None"))
            return std::nullopt;
        std::string text = chosen->rfind("Custom.", 0) == 0 ? chosen->substr(7) : *chosen;
        if (text.empty() || text.size() > kMaxTextOption) {
            refused.push_back(std::string(option.keyword) + " must hold 1 to " +
                              std::to_string(kMaxTextOption) + " characters");
            return std::nullopt;
        }
        return text;
    }

    // A configuration section is a plain name: it selects a section of the administrator's
    // file and must never steer anything else (the plug-in's arguments are comma-separated).
    std::optional<std::string> PickSection() {
        std::optional<std::string> name = PickText(kConfigSection);
        bool plain = name && std::all_of(name->begin(), name->end(), [](unsigned char c) {
                         return std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.';
                     });
        if (name && !plain) {
            refused.push_back("ConfigSection '" + *name +
                              "' is not a section name (letters, digits, '_', '-' and '.')");
            return std::nullopt;
        }
        return name;
    }

    PaperSize PickPaper() {
        std::string size = lookup_("PageSize").value_or(kDefaultPaper);
        if (std::optional<PaperSize> paper = PaperFromChoice(size))
            return *paper;
        refused.push_back("PageSize '" + size +
                          "' is neither a paper of this printer nor a custom size from 1 to 30 "
                          "inches");
        return *PaperFromChoice(kDefaultPaper);
    }

    std::vector<std::string> refused;

  private:
    const ChoiceLookup& lookup_;
};

double InchesPer(const std::string& unit) {
    static const struct {
        const char* unit;
        double inches;
    } kUnits[] = {{"", 1 / 72.0},   {"pt", 1 / 72.0},  {"in", 1.0}, {"cm", 1 / 2.54},
                  {"mm", 1 / 25.4}, {"m", 100 / 2.54}, {"ft", 12.0}};
    for (const auto& u : kUnits) {
        if (unit == u.unit)
            return u.inches;
    }
    return 0;
}

// A size in inches as the paper table knows it, named `name`.
std::optional<PaperSize> PaperOfInches(double width, double length, const std::string& name) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4fx%.4fin", width, length);
    std::optional<PaperSize> paper = ParsePaper(text, nullptr);
    if (paper)
        paper->name = name;
    return paper;
}

// "Custom.WxH" with an optional unit after H.
std::optional<PaperSize> CustomPaper(const std::string& choice) {
    const char* text = choice.c_str() + 7;
    char* end = nullptr;
    double width = std::strtod(text, &end);
    if (end == text || *end != 'x')
        return std::nullopt;
    const char* lengthText = end + 1;
    double length = std::strtod(lengthText, &end);
    double perUnit = InchesPer(end);
    if (end == lengthText || perUnit == 0 || !std::isfinite(width) || !std::isfinite(length))
        return std::nullopt;
    return PaperOfInches(width * perUnit, length * perUnit, choice);
}

// A PWG or legacy IPP media name by its dimensions: the named paper within a millimetre of
// it, else a custom size.
std::optional<PaperSize> PwgPaper(const std::string& choice) {
    pwg_media_t* media = pwgMediaForPWG(choice.c_str());
    if (media == nullptr)
        media = pwgMediaForLegacy(choice.c_str());
    if (media == nullptr)
        return std::nullopt;
    for (const PaperSize& paper : NamedPapers()) {
        double width = paper.width600 * 2540.0 / 600, length = paper.length600 * 2540.0 / 600;
        if (std::abs(width - media->width) <= 100 && std::abs(length - media->length) <= 100)
            return paper;
    }
    return PaperOfInches(media->width / 2540.0, media->length / 2540.0, choice);
}

// The size lines of the .drv: ppdc's own definition for a standard size, an explicit one
// for the others.
void WritePageSizes(std::ostringstream& drv) {
    for (const PaperSize& paper : NamedPapers()) {
        std::string keyword = PaperKeyword(paper);
        if (keyword.find("mm") != std::string::npos) {
            std::string text = paper.name;
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            // The size as its name says, in whole millimetres.
            int width = 0, length = 0;
            std::sscanf(keyword.c_str(), "%dx%dmm", &width, &length);
            drv << "#media \"" << keyword << "/" << text << "\" " << width * 72 / 25.4 << " "
                << length * 72 / 25.4 << "\n";
        }
        drv << (paper.name == kDefaultPaper ? "*" : "") << "MediaSize " << keyword << "\n";
    }
}

const char* DefaultMark(const Option& option, const Choice& choice) {
    return &choice == &option.choices[option.defaultChoice] ? "*" : "";
}

void WriteChoices(std::ostringstream& drv, const char* directive, const Option& option,
                  bool numbered) {
    for (const Choice& choice : option.choices) {
        drv << DefaultMark(option, choice) << directive << " ";
        if (numbered)
            drv << (choice.value == kAutoTray ? 0 : choice.value) << " ";
        drv << "\"" << choice.keyword << "/" << choice.text << "\"\n";
    }
}

// An option of the printer's own, PickOne or Boolean: the filter reads it, the renderer
// before it has nothing to do for it.
void WriteOption(std::ostringstream& drv, const Option& option, const char* ui) {
    drv << "Option \"" << option.keyword << "/" << option.text << "\" " << ui << " AnySetup 10\n";
    for (const Choice& choice : option.choices)
        drv << "  " << DefaultMark(option, choice) << "Choice \"" << choice.keyword << "/"
            << choice.text << "\" \"\"\n";
}

void WriteTextOption(std::ostringstream& drv, const TextOption& option) {
    drv << "Option \"" << option.keyword << "/" << option.text << "\" PickOne AnySetup 10\n"
        << "  *Choice \"None/" << option.noneText << "\" \"\"\n"
        << "Attribute \"Custom" << option.keyword << "\" \"True/" << option.text << "\" \"\"\n"
        << "Attribute \"ParamCustom" << option.keyword << "\" \"Text/Text\" \"1 " << option.type
        << " 1 " << kMaxTextOption << "\"\n";
}

} // namespace

std::string PaperKeyword(const PaperSize& paper) {
    int width = static_cast<int>(std::lround(paper.width600 * 2540.0 / 600));
    int length = static_cast<int>(std::lround(paper.length600 * 2540.0 / 600));
    pwg_media_t* media = pwgMediaForSize(width, length);
    if (media != nullptr && media->ppd != nullptr && std::strncmp(media->pwg, "custom_", 7) != 0)
        return media->ppd;
    return std::to_string(std::lround(width / 100.0)) + "x" +
           std::to_string(std::lround(length / 100.0)) + "mm";
}

std::optional<PaperSize> PaperFromChoice(const std::string& choice) {
    for (const PaperSize& paper : NamedPapers()) {
        if (SameText(choice, PaperKeyword(paper)) || SameText(choice, paper.name))
            return paper;
    }
    if (choice.rfind("Custom.", 0) == 0)
        return CustomPaper(choice);
    return PwgPaper(choice);
}

std::string DriverDescription(const std::string& version) {
    JobOptions defaults;
    std::ostringstream drv;
    drv << "// The oxa printer: PJL with JBIG-compressed bands, written by the rastertooxa "
           "filter.\n"
        << "// Generated from the paper, tray and media tables of the oxa host library.\n"
        << "#include <font.defs>\n#include <media.defs>\n"
        << "Manufacturer \"Corvane Halden\"\n"
        << "ModelName \"" << defaults.modelName << "\"\n"
        << "Attribute NickName \"\" \"Corvane Halden " << defaults.modelName << "\"\n"
        << "Attribute ShortNickName \"\" \"" << defaults.modelName << "\"\n"
        << "Attribute 1284DeviceID \"\" \"MFG:Corvane Halden;MDL:" << defaults.modelName
        << ";CMD:PJL;\"\n"
        << "Version \"" << version << "\"\n"
        << "PCFileName \"oxa.ppd\"\n"
        << "DriverType custom\n"
        << "Filter application/vnd.cups-raster 50 rastertooxa\n"
        << "ColorDevice No\n"
        // The printer makes the copies: the filter hands their number to it.
        << "ManualCopies No\n"
        << "Throughput 20\n"
        << "HWMargins 12 12 12 12\n"
        << "VariablePaperSize Yes\n"
        << "MinSize 72 72\nMaxSize 2160 2160\n";
    WritePageSizes(drv);
    // 8-bit gray: the plug-in converts it and the host screens it, as for any document.
    drv << "ColorModel Gray/Grayscale w chunky 0\n";
    const Option& resolution = OptionNamed("Resolution");
    for (const Choice& choice : resolution.choices)
        drv << DefaultMark(resolution, choice) << "Resolution - 8 0 0 0 \"" << choice.keyword << "/"
            << choice.text << "\"\n";
    drv << "Duplex normal\n";
    WriteChoices(drv, "InputSlot", OptionNamed("InputSlot"), true);
    WriteChoices(drv, "MediaType", OptionNamed("MediaType"), true);
    for (const char* keyword : {"Collate", "Booklet"})
        WriteOption(drv, OptionNamed(keyword), "Boolean");
    for (const char* keyword : {"CoverMode", "CoverMedia", "CoverTray"})
        WriteOption(drv, OptionNamed(keyword), "PickOne");
    for (const TextOption* option : {&kHoldKey, &kSectionKey, &kConfigSection})
        WriteTextOption(drv, *option);
    return drv.str();
}

std::vector<std::string> ApplyChoices(const ChoiceLookup& lookup, JobOptions& job) {
    Chooser chooser(lookup);
    job.paper = chooser.PickPaper();
    job.dpi = chooser.Pick("Resolution");
    job.duplex = static_cast<DuplexMode>(chooser.Pick("Duplex"));
    job.tray = chooser.Pick("InputSlot");
    job.mediaType = chooser.Pick("MediaType");
    job.collate = chooser.Pick("Collate") != 0;
    job.cover = chooser.Pick("CoverMode");
    job.coverMedia = chooser.Pick("CoverMedia");
    job.coverTray = chooser.Pick("CoverTray");
    job.booklet = chooser.Pick("Booklet") != 0;
    job.holdKey = chooser.PickText(kHoldKey);
    job.sectionKey = chooser.PickText(kSectionKey);
    job.iniSection = chooser.PickSection().value_or("");
    return chooser.refused;
}
