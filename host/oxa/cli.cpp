/*
 * Turns the argument vector into a Command. The first argument after the program name picks the
 * command, and ParseOptions looks each later option up in that command's table of OptionSpec
 * entries and runs its apply function on the Command. The same tables feed FormatOptions, so the
 * help text lists exactly the options that parse. The value helpers Integer, NameIndex and JobText
 * turn bad values into a HostError through Usage. After parsing, print gets its cross-option and
 * INI checks and a default paper, while inspect and decode need exactly one operand as the stream.
 */
#include "cli.h"

#include "default_paper.h"
#include "file_io.h"
#include "host_error.h"
#include "ini_sections.h"
#include "page_limits.h"

#include <algorithm>
#include <functional>

namespace {

// One row of an option table. The long name, optional short letter and argument label are used
// both by the parser and by FormatOptions, and apply stores the parsed value into the Command; a
// switch gets an empty string as its value.
struct OptionSpec {
    const char* longName;
    char shortName;       // 0: none
    const char* argument; // null: a switch
    std::string help;
    // Called once per occurrence, so a repeated option overwrites its earlier value, except for
    // counting switches such as --verbose.
    std::function<void(Command&, const std::string&)> apply;
};

// Every usage error goes through here. The thrown HostError names the command and points at its
// --help, so no caller continues after it.
[[noreturn]] void Usage(const std::string& command, const std::string& what) {
    throw HostError(command + ": " + what + " (see 'oxa " + command + " --help')");
}

// Parses a whole decimal number in [min, max]. std::stol throws on text without digits or beyond
// long's range, and that is turned into used = 0 so one message covers every failure. Example:
// "600" gives used 3 and value 600; "6x" stops at used 1 and is refused.
int32_t Integer(const std::string& option, const std::string& text, int32_t min, int32_t max) {
    size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used);
    } catch (...) {
        used = 0;
    }
    // The range check on the long value comes before the narrowing cast, so only values inside
    // [min, max] reach the cast.
    if (used != text.size() || text.empty() || value < min || value > max)
        Usage("print", "--" + option + " wants a whole number from " + std::to_string(min) +
                           " to " + std::to_string(max) + ", not '" + text + "'");
    return static_cast<int32_t>(value);
}

// A name from `names` (case-insensitive) gives its 1-based index.
int32_t NameIndex(const std::string& option, const std::string& text,
                  const std::vector<std::string>& names) {
    // Only the given text is lowered, so a match needs `names` to be lower-case already. Example:
    // "Long" for --duplex becomes "long", is found at position 1, and answers 2.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto it = std::find(names.begin(), names.end(), lower);
    if (it == names.end()) {
        // The error lists every accepted name in table order, comma separated.
        std::string all;
        for (const std::string& n : names)
            all += (all.empty() ? "" : ", ") + n;
        Usage("print", "--" + option + " wants one of " + all + ", not '" + text + "'");
    }
    // The index is 1-based, which leaves 0 meaning "not given"; CheckPrintOptions tests coverMedia
    // and coverTray against 0, and callers that need an enum subtract 1.
    return static_cast<int32_t>(it - names.begin()) + 1;
}

// A text the plug-in must get whole: `least` to `most` bytes (`holds` says what limits it).
std::string JobText(const std::string& option, const std::string& text, size_t least, size_t most,
                    const char* holds) {
    // Lengths are counted in bytes, not characters. With least 0, as --user passes, an empty text
    // is accepted.
    if (text.size() < least)
        Usage("print", "--" + option + " wants a non-empty value");
    if (text.size() > most)
        Usage("print", "--" + option + " takes at most " + std::to_string(most) + " bytes (" +
                           holds + "), not " + std::to_string(text.size()));
    return text;
}

// One help entry shared by every command's table, so -h and --help parse the same way everywhere
// and come last in each listing.
const OptionSpec& HelpOption() {
    static const OptionSpec kHelp = {"help", 'h', nullptr, "this text",
                                     [](Command& c, const std::string&) { c.help = true; }};
    return kHelp;
}

// Built once, on first use, as a function-local static. The help strings of --user, --hold and
// --section embed the byte limits when it is built.
const std::vector<OptionSpec>& PrintOptions() {
    static const std::vector<OptionSpec> kOptions = {
        {"output", 'o', "FILE",
         "the printer stream: a file, or a device, FIFO or socket written to directly; '-' "
         "writes to standard output (default: the first input's name with .prn, standard "
         "output for '-', or sample.prn)",
         [](Command& c, const std::string& v) { c.job.output = v; }},
        {"preview", 0, "DIR",
         "decode the stream just written into DIR as page-NNN.png and .pbm (page files of an "
         "earlier run there are removed)",
         [](Command& c, const std::string& v) { c.job.previewDir = v; }},
        {"fit", 0, nullptr,
         "scale images to fill the paper (default: an image with a resolution prints at its "
         "size, scaled down only when larger than the paper)",
         [](Command& c, const std::string&) { c.job.fit = true; }},
        {"strict", 0, nullptr,
         "a PDF page on which poppler reports errors stops the job (exit status 2, no output); "
         "by default it is named in a warning and printed as poppler renders it",
         [](Command& c, const std::string&) { c.job.strict = true; }},
        {"resolution", 'r', "DPI", "300, 600 or 1200 dots per inch (default 600)",
         [](Command& c, const std::string& v) {
             // The text is first parsed with a wide range, so text that is not a number gets the
             // general message. Only then is it limited to the three resolutions.
             int32_t dpi = Integer("resolution", v, 1, 100000);
             if (dpi != 300 && dpi != 600 && dpi != 1200)
                 Usage("print", "--resolution wants 300, 600 or 1200, not '" + v + "'");
             c.job.dpi = dpi;
         }},
        {"pages", 0, "LIST",
         "print only these pages, numbered through all files in turn: 1-3,7 or 5- (to the end)",
         [](Command& c, const std::string& v) {
             std::string error;
             // ParsePageRanges signals failure with an empty result and fills `error`, which
             // becomes the usage message.
             auto ranges = ParsePageRanges(v, &error);
             if (!ranges)
                 Usage("print", "--pages: " + error);
             c.job.pageRanges = *ranges;
         }},
        {"paper", 'p', "SIZE",
         "a4, letter, legal, ledger, a3, a5, a6, b4, b5, b6 (the B sizes are JIS), executive, "
         "com10, dl, c6, folio, statement, 8k, 16k, or WxHmm / WxHin (default: $PAPERSIZE, "
         "else /etc/papersize, else a4)",
         [](Command& c, const std::string& v) {
             std::string error;
             // Same pattern as --pages: an empty result means `error` holds the reason.
             auto paper = ParsePaper(v, &error);
             if (!paper)
                 Usage("print", "--paper: " + error);
             c.job.paper = *paper;
         }},
        {"copies", 'n', "N", "number of copies, 1 to 999 (default 1)",
         [](Command& c, const std::string& v) { c.job.copies = Integer("copies", v, 1, 999); }},
        {"collate", 0, nullptr, "collated copies: whole documents one after the other",
         [](Command& c, const std::string&) { c.job.collate = true; }},
        {"duplex", 'd', "MODE", "off (default), long or short: the edge the sheet turns on",
         [](Command& c, const std::string& v) {
             static const std::vector<std::string> kModes = {"off", "long", "short"};
             // The cast relies on kModes listing DuplexMode's values in order, so position minus
             // one is the enum value; "off" gives 0.
             c.job.duplex = static_cast<DuplexMode>(NameIndex("duplex", v, kModes) - 1);
         }},
        {"orientation", 0, "MODE",
         "auto (default: each page as it fits best), portrait or landscape",
         [](Command& c, const std::string& v) {
             static const std::vector<std::string> kModes = {"auto", "portrait", "landscape"};
             c.job.orientation =
                 static_cast<OrientationMode>(NameIndex("orientation", v, kModes) - 1);
         }},
        {"media-type", 'm', "TYPE",
         "plain, recycle, oneside, special, transparency, cardone, cardtwo, envelope, plains, "
         "cardones, cardtwos, recycles (default: the printer's)",
         [](Command& c, const std::string& v) {
             // The 1-based index is stored as is, so 0 stays as "printer default" in the print
             // summary.
             c.job.mediaType = NameIndex("media-type", v, MediaTypeNames());
         }},
        {"tray", 't', "TRAY", "auto (default), tray1 to tray5, or manual",
         [](Command& c, const std::string& v) {
             std::vector<std::string> names = TrayNames();
             names.push_back("auto");
             // Position 7 is turned into 256, the value the print summary shows as "auto"; every
             // other position is kept as a 1-based tray index. "auto" is appended only here, so
             // --cover-tray does not accept it.
             int32_t index = NameIndex("tray", v, names);
             c.job.tray = index == 7 ? 256 : index;
         }},
        {"cover", 0, "MODE", "front cover: off (default), front or copy",
         [](Command& c, const std::string& v) {
             static const std::vector<std::string> kModes = {"off", "front", "copy"};
             // Stored 0-based. 0 means off, and while it stays 0 CheckPrintOptions refuses
             // --cover-media and --cover-tray.
             c.job.cover = NameIndex("cover", v, kModes) - 1;
         }},
        {"cover-media", 0, "TYPE", "the cover's media type (names as for --media-type)",
         [](Command& c, const std::string& v) {
             c.job.coverMedia = NameIndex("cover-media", v, MediaTypeNames());
         }},
        {"cover-tray", 0, "TRAY", "the cover's tray: tray1 to tray5 or manual",
         [](Command& c, const std::string& v) {
             c.job.coverTray = NameIndex("cover-tray", v, TrayNames());
         }},
        {"booklet", 0, nullptr, "booklet printing",
         [](Command& c, const std::string&) { c.job.booklet = true; }},
        {"user", 'u', "NAME",
         "the job's user name, up to " + std::to_string(kMaxJobTextBytes) +
             " bytes (default: your login name)",
         [](Command& c, const std::string& v) {
             // With least 0 an empty user name passes here, and RunPrint then falls back to the
             // login name.
             c.job.userName = JobText("user", v, 0, kMaxJobTextBytes, "the job data's field");
         }},
        {"hold", 0, "KEY",
         "hold the job at the printer until KEY (1 to " + std::to_string(kMaxJobKeyBytes) +
             " bytes) is entered there",
         [](Command& c, const std::string& v) {
             // Keys need at least one byte. The label passed last names what limits the length in
             // the message.
             c.job.holdKey = JobText("hold", v, 1, kMaxJobKeyBytes, "the printer's quoted key");
         }},
        {"section", 0, "KEY",
         "section printing with KEY (1 to " + std::to_string(kMaxJobKeyBytes) + " bytes)",
         [](Command& c, const std::string& v) {
             c.job.sectionKey =
                 JobText("section", v, 1, kMaxJobKeyBytes, "the printer's quoted key");
         }},
        {"ini", 0, "FILE", "configuration file handed to the plug-in",
         [](Command& c, const std::string& v) {
             // Only the length is checked here. That the file exists and holds the section is
             // checked after all options are read, in CheckIniFile.
             c.job.iniFile = JobText("ini", v, 1, kMaxJobTextBytes, "the plug-in's file name");
         }},
        {"ini-section", 0, "NAME", "its section (default: the plug-in's \"default\")",
         [](Command& c, const std::string& v) {
             c.job.iniSection =
                 JobText("ini-section", v, 1, kMaxJobTextBytes, "the plug-in's section name");
         }},
        {"tiff-dir", 0, "DIR", "the plug-in also writes every side as a TIFF file into DIR",
         [](Command& c, const std::string& v) { c.job.tiffDir = v; }},
        {"plugin", 0, "FILE", "the plug-in library (default: the one beside oxa)",
         [](Command& c, const std::string& v) { c.job.pluginPath = v; }},
        {"model", 0, "NAME", "the printer model named in the job data",
         [](Command& c, const std::string& v) { c.job.modelName = v; }},
        {"log-level", 0, "N",
         "show the plug-in's log lines up to level N: 0 none (default), 1 errors, 2 warnings, "
         "3 information, 4 and 5 traces",
         [](Command& c, const std::string& v) { c.job.logLevel = Integer("log-level", v, 0, 5); }},
        {"verbose", 'v', nullptr, "one log level more each time: -v errors, -vv warnings ...",
         [](Command& c, const std::string&) { c.job.logLevel = std::min(c.job.logLevel + 1, 5); }},
        {"quiet", 'q', nullptr, "no progress and no summary line",
         [](Command& c, const std::string&) { c.quiet = true; }},
        HelpOption(),
    };
    return kOptions;
}

// decode has only the output folder, and ParseCommandLine insists on it.
const std::vector<OptionSpec>& DecodeOptions() {
    static const std::vector<OptionSpec> kOptions = {
        {"output", 'o', "DIR", "the folder for the page files (created when missing)",
         [](Command& c, const std::string& v) { c.outputDir = v; }},
        HelpOption(),
    };
    return kOptions;
}

const std::vector<OptionSpec>& InspectOptions() {
    static const std::vector<OptionSpec> kOptions = {
        {"quiet", 'q', nullptr, "only check the stream; print nothing when it is sound",
         [](Command& c, const std::string&) { c.quiet = true; }},
        HelpOption(),
    };
    return kOptions;
}

// Help and Version answer an empty table; ParseCommandLine returns for them before any option is
// parsed.
const std::vector<OptionSpec>& OptionsOf(CommandKind kind) {
    static const std::vector<OptionSpec> kNone;
    switch (kind) {
    case CommandKind::Print:
        return PrintOptions();
    case CommandKind::Inspect:
        return InspectOptions();
    case CommandKind::Decode:
        return DecodeOptions();
    case CommandKind::Help:
    case CommandKind::Version:
        break;
    }
    return kNone;
}

// The command word used in usage messages, and "oxa" for the kinds without one.
const char* NameOf(CommandKind kind) {
    switch (kind) {
    case CommandKind::Print:
        return "print";
    case CommandKind::Inspect:
        return "inspect";
    case CommandKind::Decode:
        return "decode";
    case CommandKind::Help:
    case CommandKind::Version:
        break;
    }
    return "oxa";
}

// Compares the text after "--" with each long name; the first match wins.
const OptionSpec* FindLong(const std::vector<OptionSpec>& options, const std::string& name) {
    for (const OptionSpec& o : options) {
        if (name == o.longName)
            return &o;
    }
    return nullptr;
}

// Entries whose shortName is 0 are skipped, since 0 marks an option without a letter.
const OptionSpec* FindShort(const std::vector<OptionSpec>& options, char name) {
    for (const OptionSpec& o : options) {
        if (o.shortName != 0 && o.shortName == name)
            return &o;
    }
    return nullptr;
}

// Options and operands after the command name, as Unix tools take them: "--name value",
// "--name=value", "-n value", "-nvalue", and switches run together ("-qo FILE", "-vv").
// Operands are collected in `operands`; "-" is one, "--" ends the options.
void ParseOptions(Command& command, const std::vector<std::string>& args, size_t from,
                  std::vector<std::string>& operands) {
    const std::vector<OptionSpec>& options = OptionsOf(command.kind);
    const std::string name = NameOf(command.kind);
    bool onlyOperands = false;
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" (standard input) and an empty argument are shorter than two characters, so
        // they count as operands, as does anything not starting with '-'. After "--" every
        // argument is an operand.
        if (onlyOperands || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
        // The value of an option that takes one: inline, or the next argument.
        auto valueFor = [&](const OptionSpec& o, const std::string& shown,
                            std::optional<std::string> inlineValue) {
            // The lambda captures i by reference, so taking the next argument also moves the main
            // loop past it. That argument is taken even when it starts with '-'.
            if (inlineValue)
                return *inlineValue;
            // A value-taking option given as the last argument has nothing to take.
            if (i + 1 >= args.size())
                Usage(name, "option '" + shown + "' needs a value (" + o.argument + ")");
            return args[++i];
        };
        // Long form. Example: "--copies=3" splits at the '=' into shown "--copies" and inline "3";
        // "--copies 3" has no '=', so shown is the whole argument and the value comes from the
        // next one.
        if (arg[1] == '-') {
            size_t eq = arg.find('=');
            std::string shown = arg.substr(0, eq);
            const OptionSpec* option = FindLong(options, shown.substr(2));
            if (option == nullptr)
                Usage(name, "unknown option '" + shown + "'");
            std::optional<std::string> inlineValue;
            if (eq != std::string::npos)
                inlineValue = arg.substr(eq + 1);
            // A switch written with '=' is refused, even with an empty value as in "--fit=".
            if (option->argument == nullptr && inlineValue)
                Usage(name, "option '" + shown + "' takes no value");
            option->apply(command, option->argument == nullptr
                                       ? std::string()
                                       : valueFor(*option, shown, inlineValue));
            continue;
        }
        // Short form: each letter is looked up in turn. Example: "-qo FILE" applies -q, then -o
        // finds no letters after it and takes FILE; "-ofile" takes "file" inline; "-vv" applies -v
        // twice.
        for (size_t at = 1; at < arg.size(); ++at) {
            std::string shown = std::string("-") + arg[at];
            const OptionSpec* option = FindShort(options, arg[at]);
            if (option == nullptr)
                Usage(name, "unknown option '" + shown + "'");
            if (option->argument == nullptr) {
                option->apply(command, "");
                continue;
            }
            std::optional<std::string> inlineValue;
            if (at + 1 < arg.size())
                inlineValue = arg.substr(at + 1);
            option->apply(command, valueFor(*option, shown, inlineValue));
            // A value-taking letter consumes the rest of the argument or the next one, so no
            // letters remain to parse.
            break;
        }
    }
}

// The column where descriptions start. FormatOptions pads labels to it and Wrapped indents
// continuation lines to it.
constexpr size_t kHelpIndent = 26;

// The description, wrapped at 100 columns under its indent.
std::string Wrapped(const std::string& help) {
    std::string text;
    // Counting starts at the indent because FormatOptions has already filled the line up to it.
    size_t column = kHelpIndent;
    bool lineStart = true;
    // Words are split at single spaces and never broken. A word moves to a new indented line only
    // when one space plus the word would pass column 100, and the first word on a line is always
    // placed. Example: at column 95 a 5-letter word needs 95 + 1 + 5 = 101, so it starts the next
    // line at column 26.
    for (size_t start = 0; start < help.size();) {
        // find answers npos for the last word and min clamps it to the end; start then lands past
        // the end, which stops the loop.
        size_t end = std::min(help.find(' ', start), help.size());
        std::string word = help.substr(start, end - start);
        start = end + 1;
        if (!lineStart && column + 1 + word.size() > 100) {
            text += "\n" + std::string(kHelpIndent, ' ');
            column = kHelpIndent;
            lineStart = true;
        }
        if (!lineStart) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        lineStart = false;
    }
    return text;
}

std::string FormatOptions(const std::vector<OptionSpec>& options) {
    std::string text;
    for (const OptionSpec& o : options) {
        // Six spaces stand in for a missing letter, so every long name starts in the same column.
        std::string left = o.shortName != 0 ? std::string("  -") + o.shortName + ", " : "      ";
        left += std::string("--") + o.longName;
        if (o.argument != nullptr)
            left += std::string(" ") + o.argument;
        text += left;
        // A label shorter than the indent is padded to it; "  -o, --output FILE" is 19 characters
        // and gets 7 spaces. A longer label puts its description on the next line at the indent.
        text += left.size() < kHelpIndent ? std::string(kHelpIndent - left.size(), ' ')
                                          : "\n" + std::string(kHelpIndent, ' ');
        text += Wrapped(o.help) + "\n";
    }
    return text;
}

// The INI file must exist and hold the section the plug-in will look for.
void CheckIniFile(const JobOptions& job) {
    std::string text;
    try {
        std::vector<uint8_t> bytes = ReadWholeFile(job.iniFile);
        text.assign(bytes.begin(), bytes.end());
    } catch (const HostError& e) {
        // A read error keeps ReadWholeFile's message and gains the command and option as a prefix.
        throw HostError(std::string("print: --ini: ") + e.what());
    }
    // An empty --ini-section means the plug-in's section "default", which must then exist.
    std::string section = job.iniSection.empty() ? "default" : job.iniSection;
    std::vector<std::string> names = IniSectionNames(text);
    // The error blames --ini and suggests --ini-section when the default was looked for; otherwise
    // it blames --ini-section.
    if (std::find(names.begin(), names.end(), section) == names.end())
        throw HostError(
            "print: " + std::string(job.iniSection.empty() ? "--ini" : "--ini-section") + ": " +
            job.iniFile + " has no section [" + section + "]" +
            (job.iniSection.empty() ? " (name one with --ini-section)" : ""));
}

// Options that make sense only together, and what needs the file system to check.
void CheckPrintOptions(Command& command) {
    JobOptions& job = command.job;
    // A cover media or tray without a cover is refused. When both are given, the message names
    // --cover-media.
    if (job.cover == 0 && (job.coverMedia != 0 || job.coverTray != 0))
        Usage("print", std::string(job.coverMedia != 0 ? "--cover-media" : "--cover-tray") +
                           " needs --cover front or --cover copy");
    if (!job.iniSection.empty() && job.iniFile.empty())
        Usage("print", "--ini-section needs --ini FILE");
    // Standard input can be read only once, so "-" may appear among the inputs at most once.
    if (std::count(job.inputs.begin(), job.inputs.end(), "-") > 1)
        Usage("print", "standard input ('-') can be read only once");
    // Runs after the checks that need no files, since this one reads the file system.
    if (!job.iniFile.empty())
        CheckIniFile(job);
    // A paper still unnamed here was not given with --paper, so DefaultPaper picks it.
    if (job.paper.name.empty())
        job.paper = DefaultPaper();
}

} // namespace

// args[0] is the program name. With nothing after it, the default Command (kind Help, help false)
// is returned, and main treats that as a usage mistake.
Command ParseCommandLine(const std::vector<std::string>& args) {
    Command command;
    if (args.size() < 2)
        return command;
    const std::string& name = args[1];
    // The word "help" and these flags are recognised only in first position; a later --help is
    // parsed through the command's table.
    if (name == "--help" || name == "-h" || name == "help") {
        command.help = true;
        return command;
    }
    if (name == "--version") {
        command.kind = CommandKind::Version;
        return command;
    }
    if (name == "print")
        command.kind = CommandKind::Print;
    else if (name == "inspect")
        command.kind = CommandKind::Inspect;
    else if (name == "decode")
        command.kind = CommandKind::Decode;
    else
        throw HostError("unknown command '" + name + "' (see 'oxa --help')");
    std::vector<std::string> operands;
    // Options and operands start after the command word, at index 2.
    ParseOptions(command, args, 2, operands);
    // A --help anywhere wins over the operand checks, so "oxa decode --help" needs neither a
    // stream nor -o.
    if (command.help)
        return command;
    if (command.kind == CommandKind::Print) {
        // print takes any number of operands as inputs; with none, RunPrint prints the sample
        // page.
        command.job.inputs = operands;
        CheckPrintOptions(command);
        return command;
    }
    // inspect and decode each read exactly one stream.
    if (operands.size() != 1)
        Usage(name, operands.empty() ? "which printer stream? give one file ('-': standard input)"
                                     : "give exactly one printer stream");
    command.file = operands[0];
    // decode has no default folder for its pages.
    if (command.kind == CommandKind::Decode && command.outputDir.empty())
        Usage(name, "give the folder for the pages with -o DIR");
    return command;
}

namespace {

// The long usage text of each command ends with its option listing, built from the same table the
// parser uses. Help and Version fall through to the general text.
std::string CommandHelp(CommandKind kind) {
    switch (kind) {
    case CommandKind::Print:
        return "usage: oxa print [FILE...] [options]\n\n"
               "Prints PDF, PNG, PNM (PBM, PGM, PPM) and TIFF files through the render plug-in "
               "into a printer\nstream, one job for all files. Pages are centred; PDF pages and "
               "images with a resolution keep\ntheir size when they fit the paper and are "
               "scaled down when they do not, other images fill\nthe paper. 1-bit pages go to "
               "the plug-in as they are, all others through its gray conversion\nand the "
               "host's screening. Without a file it prints the built-in sample page; '-' reads a "
               "file from\nstandard input.\n\n" +
               FormatOptions(PrintOptions());
    case CommandKind::Inspect:
        return "usage: oxa inspect JOB.prn [options]\n\n"
               "Lists a printer stream: the PJL lines of the job and of every page, the image "
               "chunks with their\nIMAGELEN values, and each page's decoded size and dots. "
               "Checks the framing (universal exit at\nboth ends, every IMAGELEN followed by "
               "that many bytes, pages opened and closed) and that the\nimage data decodes and "
               "agrees with DOTCOUNT, PAPERWIDTH and PAPERLENGTH. Exits with 2 and the\n"
               "offset of the first fault when the stream is malformed. '-' reads the stream from "
               "standard input.\n\n" +
               FormatOptions(InspectOptions());
    case CommandKind::Decode:
        return "usage: oxa decode JOB.prn -o DIR\n\n"
               "Decodes every page's JBIG data into DIR/page-NNN.pbm and DIR/page-NNN.png: the "
               "dots the printer\nwill print. Page files of an earlier run in DIR are removed "
               "first. '-' reads the stream from\nstandard input.\n\n" +
               FormatOptions(DecodeOptions());
    case CommandKind::Help:
    case CommandKind::Version:
        break;
    }
    return "usage: oxa COMMAND [ARGS...]\n\n"
           "The reference host of the render plug-in: it loads render.so as a host printer "
           "driver does and\ndrives print jobs through it.\n\n"
           "commands:\n"
           "  print [FILE...] [-o JOB.prn]   print documents (or the built-in sample page) into "
           "a printer stream\n"
           "  inspect JOB.prn                list and check a printer stream\n"
           "  decode JOB.prn -o DIR          decode a printer stream's pages into PNG and PBM "
           "files\n\n"
           "'oxa COMMAND --help' describes each command's options; 'oxa --version' tells the "
           "version.\n"
           "Errors are one line on standard error and exit status 2.\n";
}

} // namespace

// Every help text ends with the limits description after a blank line.
std::string HelpText(CommandKind kind) {
    return CommandHelp(kind) + "\n" + LimitsText();
}
