// `oxa` end to end, run as a user runs it. One table holds the failures: each gives exit
// status 2, one line on standard error that names the problem, no crash, and no output file
// left behind. The other cases print documents the tests make themselves and check the
// streams with `oxa inspect`, `oxa decode` and jbig-kit's own decoder program.
#include "host_error.h"
#include "image_loaders.h"
#include "prn_builder.h"
#include "prn_reader.h"
#include "run_oxa.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <regex>
#include <unistd.h>

namespace {

// A4 at 300 dpi, the resolution of most cases here (they run fast).
constexpr int32_t kA4Width300 = 2481;
// The decoded page height every test expects when no --paper is given; it is also the paper length
// used to work out where a centred image box must land.
constexpr int32_t kA4Length300 = 3508;

// Each test gets a fresh temporary folder in dir_. SetUp fills it with the shared inputs, and the
// command runs with that folder as its working directory, so relative names resolve there.
class OxaCommand : public ::testing::Test {
  protected:
    // Runs before every test, so each test finds doc.pdf, colour.png, ramp.pgm and two.tif under
    // these exact names. The page-count table in the print test depends on them: three PDF pages
    // and two TIFF pages.
    void SetUp() override {
        // A PDF of three pages: shapes in gray and colour, a landscape page, a Letter page.
        WriteFile(In("doc.pdf"),
                  MakePdf({{595, 842,
                            "0 0 0 rg 72 700 200 60 re f 0.5 g 72 600 200 60 re f "
                            "1 0 0 rg 300 600 200 160 re f 0 g 2 w 72 500 m 520 300 l S"},
                           {842, 595, "0 0 1 rg 100 100 600 300 re f"},
                           {612, 792, "0.25 g 0 0 612 792 re f 1 g 200 300 200 200 re f"}}));
        // A 300 x 200 RGB gradient, so the PNG path goes through colour input rather than gray.
        Raster colour = MakeRaster(300, 200, PixelFormat::Rgb24, "colour");
        for (int32_t y = 0; y < 200; ++y) {
            for (int32_t x = 0; x < 300; ++x) {
                uint8_t* p = colour.Row(y) + x * 3;
                // Red climbs from 0 at x = 0 to 255 at x = 299 with integer division; for example
                // x = 150 gives 38250 / 299 = 127.
                p[0] = static_cast<uint8_t>(x * 255 / 299);
                // Green climbs the same way down the rows: y = 199 gives 255.
                p[1] = static_cast<uint8_t>(y * 255 / 199);
                // Blue stays fixed, so pixels differ only in red and green.
                p[2] = 90;
            }
        }
        WritePng(In("colour.png"), colour);
        Raster ramp = GrayRamp(400, 300);
        // A binary graymap header for 400 x 300 at maxval 255. The ramp's pixel bytes are appended
        // as the body, so their count must match the size named here.
        std::string pgm = "P5\n400 300\n255\n";
        pgm.append(ramp.pixels.begin(), ramp.pixels.end());
        WriteFile(In("ramp.pgm"), pgm);
        // Two pages of different kinds in one TIFF, so multi-page TIFF input is covered. The
        // failure table also cuts this file down to make cut.tif.
        WriteTiff(In("two.tif"), {TestBitmap(200, 100, 1), GrayRamp(120, 160)});
    }

    // Turns a bare file name into a path inside this test's folder.
    std::string In(const std::string& name) const { return dir_.File(name); }

    // An empty stdoutPath leaves standard output to RunOxa; the failure table uses it to send
    // output to /dev/full.
    OxaRun Oxa(const std::vector<std::string>& args, const std::string& stdoutPath = "") const {
        return RunOxa(args, dir_.path(), stdoutPath);
    }

    // Prints `args`, expects success, and answers the stream's pages.
    PrnJob Print(std::vector<std::string> args, const std::string& prn) const {
        // Callers pass only inputs and options; the command word goes first.
        args.insert(args.begin(), "print");
        // The output and --quiet go last, so they follow whatever the caller passed. --quiet drops
        // the summary line, which is why standard error is then expected to be empty.
        args.insert(args.end(), {"-o", prn, "--quiet"});
        OxaRun run = Oxa(args);
        // EXPECT rather than ASSERT, so a failed run still goes on to parse whatever was written.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::string stream = ReadFile(prn);
        // The stream is handed to the parser as unsigned bytes. The returned job holds the header
        // items, the pages and the trailer.
        return ParsePrn(std::span(reinterpret_cast<const uint8_t*>(stream.data()), stream.size()));
    }

    // Created per test; all inputs, outputs and page folders live in it.
    TempDir dir_;
};

// Collects the text of every item that is not an image chunk, in stream order; chunk items carry
// binary data instead of a line.
std::vector<std::string> PjlLines(const std::vector<PrnItem>& items) {
    std::vector<std::string> lines;
    for (const PrnItem& item : items) {
        if (!item.chunk)
            lines.push_back(item.line);
    }
    return lines;
}

// Matches whole lines only, so "@PJL SET COPIES=3" does not match a "@PJL SET COPIES=30" line.
bool HasLine(const std::vector<PrnItem>& items, const std::string& line) {
    std::vector<std::string> lines = PjlLines(items);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// ---- failures -------------------------------------------------------------------------------

// Two pages; poppler reports an unknown operator on the second.
std::string DamagedPdf() {
    // Both pages draw the same square. Only the second adds the unknown operator, so the error is
    // reported against page 2. It is used both in the failure table (with --strict) and in the
    // warning test (without it).
    return MakePdf({{200, 200, "0 g 10 10 50 50 re f"}, {200, 200, "0 g 10 10 50 50 re f BADOP"}});
}

// One row of the failure table. Every row is expected to end with exit status 2 and a single line
// on standard error.
struct Failure {
    const char* name;
    std::vector<std::string> args; // "{dir}" stands for the test's folder
    std::string message;           // all of standard error, "{dir}" as above; a trailing
                                   // "..." matches any rest of the line
    std::string stdoutPath = "";   // where standard output goes, when it matters
};

// Replaces every "{dir}" (5 characters), searching again from the start after each replacement.
// For example "{dir}/out.prn" with folder /tmp/t becomes "/tmp/t/out.prn".
std::string Expand(std::string text, const std::string& dir) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

// Builds the table only. The files it names (notes.txt, cut.*, good.prn, huge.prn and the rest)
// are written by the test before the rows run.
std::vector<Failure> Failures() {
    // Every row that would print writes here; after each row the test checks that no out.prn
    // exists.
    const std::string out = "{dir}/out.prn";
    // Worked limits behind some rows: 21x21in at 1200 dpi is 25200 dots a side, past the 24000
    // width. 20x30in at 1200 dpi is exactly 24000 x 36000 dots, within the dot limits, but one
    // plane of it is 108,000,000 bytes, about 103.0 MiB, past 64 MiB. A 260-byte user name and a
    // 126-byte hold key are each one byte over their limits. Rows ending in "..." accept any
    // library-supplied tail.
    std::vector<Failure> failures = {
        {"unknown command", {"frob"}, "oxa: unknown command 'frob' (see 'oxa --help')\n"},
        {"unknown option",
         {"print", "--frobnicate", "-o", out},
         "oxa: print: unknown option '--frobnicate' (see 'oxa print --help')\n"},
        {"value out of range",
         {"print", "--copies", "0", "-o", out},
         "oxa: print: --copies wants a whole number from 1 to 999, not '0' (see 'oxa print "
         "--help')\n"},
        {"unknown paper",
         {"print", "--paper", "b52", "-o", out},
         "oxa: print: --paper: unknown paper size 'b52' (a name such as a4 or letter, or WxHmm "
         "/ WxHin between 1 and 30 inches) (see 'oxa print --help')\n"},
        {"option without its value",
         {"print", "-o"},
         "oxa: print: option '-o' needs a value (FILE) (see 'oxa print --help')\n"},
        {"missing file",
         {"print", "{dir}/missing.pdf", "-o", out},
         "oxa: {dir}/missing.pdf: No such file or directory\n"},
        {"a folder as input", {"print", "{dir}", "-o", out}, "oxa: {dir}: not a regular file\n"},
        {"unknown format",
         {"print", "{dir}/notes.txt", "-o", out},
         "oxa: {dir}/notes.txt: not a PDF, PNG, PNM or TIFF file\n"},
        {"corrupt PDF",
         {"print", "{dir}/broken.pdf", "-o", out},
         "oxa: {dir}/broken.pdf: not a readable PDF document\n"},
        {"corrupt PNG", {"print", "{dir}/cut.png", "-o", out}, "oxa: {dir}/cut.png: ..."},
        {"corrupt TIFF",
         {"print", "{dir}/cut.tif", "-o", out},
         "oxa: {dir}/cut.tif: not a readable TIFF image ..."},
        {"corrupt PNM",
         {"print", "{dir}/cut.pgm", "-o", out},
         "oxa: {dir}/cut.pgm: truncated image data (PNM, offset 13)\n"},
        {"output folder missing",
         {"print", "{dir}/ramp.pgm", "-o", "{dir}/no/such/out.prn"},
         "oxa: {dir}/no/such/out.prn: No such file or directory\n"},
        {"output write fails",
         {"print", "{dir}/ramp.pgm", "-r", "300", "-o", "-"},
         "oxa: standard output: No space left on device\n",
         "/dev/full"},
        {"plug-in that is not a library",
         {"print", "--plugin", "{dir}/notes.txt", "-o", out},
         "oxa: {dir}/notes.txt: cannot load the plug-in (..."},
        {"plug-in without the exports",
         {"print", "--plugin", "/usr/lib/x86_64-linux-gnu/libjbig.so.0", "-o", out},
         "oxa: /usr/lib/x86_64-linux-gnu/libjbig.so.0: not an oxa plug-in (its exports are "
         "missing)\n"},
        {"plug-in entry fails",
         {"print", "{dir}/ramp.pgm", "-r", "300", "--tiff-dir", "{dir}/tiffs", "-o", out},
         "oxa: plug-in entry OxaSideBeginEx failed with -1 (general failure)\n"},
        {"inspect without a file",
         {"inspect"},
         "oxa: inspect: which printer stream? give one file ('-': standard input) (see 'oxa "
         "inspect --help')\n"},
        {"decode without a folder",
         {"decode", "{dir}/good.prn"},
         "oxa: decode: give the folder for the pages with -o DIR (see 'oxa decode --help')\n"},
        {"inspect of something else",
         {"inspect", "{dir}/ramp.pgm"},
         "oxa: {dir}/ramp.pgm: malformed printer stream at offset 0: the stream does not start "
         "with the universal exit sequence\n"},
        {"inspect of a truncated stream",
         {"inspect", "{dir}/truncated.prn"},
         "oxa: {dir}/truncated.prn: malformed printer stream at offset 168: IMAGELEN ..."},
        // Option mistakes are refused before anything is printed.
        {"INI file missing",
         {"print", "--ini", "{dir}/missing.ini", "-o", out},
         "oxa: print: --ini: {dir}/missing.ini: No such file or directory\n"},
        {"INI section missing",
         {"print", "--ini", "{dir}/printer.ini", "--ini-section", "Mine", "-o", out},
         "oxa: print: --ini-section: {dir}/printer.ini has no section [Mine]\n"},
        {"INI file without the default section",
         {"print", "--ini", "{dir}/nodefault.ini", "-o", out},
         "oxa: print: --ini: {dir}/nodefault.ini has no section [default] (name one with "
         "--ini-section)\n"},
        {"INI section without a file",
         {"print", "--ini-section", "mine", "-o", out},
         "oxa: print: --ini-section needs --ini FILE (see 'oxa print --help')\n"},
        {"empty hold key",
         {"print", "--hold=", "-o", out},
         "oxa: print: --hold wants a non-empty value (see 'oxa print --help')\n"},
        {"empty section key",
         {"print", "--section", "", "-o", out},
         "oxa: print: --section wants a non-empty value (see 'oxa print --help')\n"},
        {"user name longer than the job data holds",
         {"print", "--user", std::string(260, 'u'), "-o", out},
         "oxa: print: --user takes at most 259 bytes (the job data's field), not 260 (see 'oxa "
         "print --help')\n"},
        {"hold key longer than the printer's quoted key",
         {"print", "--hold", std::string(126, '7'), "-o", out},
         "oxa: print: --hold takes at most 125 bytes (the printer's quoted key), not 126 (see "
         "'oxa print --help')\n"},
        {"cover media without a cover",
         {"print", "--cover-media", "cardone", "-o", out},
         "oxa: print: --cover-media needs --cover front or --cover copy (see 'oxa print "
         "--help')\n"},
        {"cover tray without a cover",
         {"print", "--cover", "off", "--cover-tray", "tray2", "-o", out},
         "oxa: print: --cover-tray needs --cover front or --cover copy (see 'oxa print "
         "--help')\n"},
        {"page range backwards",
         {"print", "--pages", "1,5-3", "-o", out},
         "oxa: print: --pages: '5-3' is not a page or a range of pages (such as 1-3,7 or 5-) "
         "(see 'oxa print --help')\n"},
        {"pages that the job does not have",
         {"print", "{dir}/ramp.pgm", "--pages", "2-4", "-o", out},
         "oxa: --pages: the job has 1 page, none of those asked for\n"},
        {"standard input twice",
         {"print", "-", "-", "-o", out},
         "oxa: print: standard input ('-') can be read only once (see 'oxa print --help')\n"},
        {"the output is an input",
         {"print", "{dir}/ramp.pgm", "{dir}/colour.png", "-o", "{dir}/colour.png"},
         "oxa: {dir}/colour.png: the output would overwrite the input {dir}/colour.png; name "
         "another with -o\n"},
        {"decode of corrupted image data",
         {"decode", "{dir}/corrupted.prn", "-o", "{dir}/pages"},
         "oxa: {dir}/corrupted.prn: malformed printer stream at offset ..."},
        // Pages beyond the limits: print does not write them, inspect and decode do not
        // allocate them.
        {"paper wider than a page may be",
         {"print", "-p", "21x21in", "-r", "1200", "-o", out},
         "oxa: print: paper 21x21in at 1200 dpi is too large: a page of 25200 x 25200 dots is "
         "beyond the 24000 x 36000 dots a page may have\n"},
        {"paper larger than a page may decode to",
         {"print", "{dir}/ramp.pgm", "-p", "20x30in", "-r", "1200", "-o", out},
         "oxa: print: paper 20x30in at 1200 dpi is too large: a page of 1 plane of 24000 x 36000 "
         "dots needs 103.0 MiB, beyond the 64 MiB a page may decode to\n"},
        {"damaged PDF page with --strict",
         {"print", "{dir}/damaged.pdf", "--strict", "-o", out},
         "oxa: {dir}/damaged.pdf: page 2: poppler reported 1 error (error..."},
        {"inspect of a page beyond the limits",
         {"inspect", "{dir}/huge.prn"},
         "oxa: {dir}/huge.prn: page too large to decode at offset 64: a page of 1 plane of "
         "24000 x 36000 dots needs 103.0 MiB, beyond the 64 MiB a page may decode to\n"},
        {"decode of a page beyond the limits",
         {"decode", "{dir}/huge.prn", "-o", "{dir}/pages"},
         "oxa: {dir}/huge.prn: page too large to decode at offset ..."},
    };
    // Permissions do not stop the superuser, so only others can see this one.
    if (::geteuid() != 0)
        failures.push_back({"unreadable file",
                            {"print", "{dir}/secret.pdf", "-o", out},
                            "oxa: {dir}/secret.pdf: Permission denied\n"});
    // The unreadable-file row is added only for non-root users, but the test creates secret.pdf
    // with no permissions either way.
    return failures;
}

// Standard error must be exactly `pattern`: one line; "..." at its end matches any rest of it.
bool MatchesMessage(const std::string& err, const std::string& pattern) {
    // Standard error must hold exactly one newline, at its end. An empty string fails on the count
    // first, so back() is never reached on it.
    if (std::count(err.begin(), err.end(), '\n') != 1 || err.back() != '\n')
        return false;
    // A pattern ending in "..." is a prefix test: rfind at position 0 succeeds only when err
    // starts with the rest. So "oxa: {dir}/cut.png: ..." accepts any reason the PNG reader gives.
    if (pattern.size() >= 3 && pattern.compare(pattern.size() - 3, 3, "...") == 0)
        return err.rfind(pattern.substr(0, pattern.size() - 3), 0) == 0;
    // Without "...", the whole of standard error must match exactly, trailing newline included.
    return err == pattern;
}

// All rows share one folder and run in order, so files from earlier rows stay. The leftover check
// after each row therefore covers everything written so far.
TEST_F(OxaCommand, EachFailureIsOneLineAndExitStatus2) {
    // Neither a known image or document format nor a loadable library, so two rows use it: the
    // unknown-format row and the plug-in row.
    WriteFile(In("notes.txt"), "hello");
    // Starts with the PDF signature, so it is taken as a PDF, but its body cannot be read as one.
    WriteFile(In("broken.pdf"), "%PDF-1.4\nthis is not a PDF body\n");
    WritePng(In("full.png"), GrayRamp(50, 50));
    // The first 60 bytes of a valid PNG: a real signature whose data stops early.
    WriteFile(In("cut.png"), ReadFile(In("full.png")).substr(0, 60));
    // Keeps only the first 12 bytes of two.tif, so the TIFF header is there but the data it points
    // to is not.
    WriteFile(In("cut.tif"), ReadFile(In("two.tif")).substr(0, 12));
    // The header "P5\n40 30\n255\n" is 13 bytes and promises 40 x 30 = 1200 data bytes; only 3
    // follow. That is why the expected message names offset 13.
    WriteFile(In("cut.pgm"), "P5\n40 30\n255\n\x01\x02\x03");
    WriteFile(In("secret.pdf"), ReadFile(In("doc.pdf")));
    // Removing every permission makes the open fail for anyone but the superuser.
    std::filesystem::permissions(In("secret.pdf"), std::filesystem::perms::none);
    // The TIFF dump cannot create its first file: a link is planted at its name.
    std::filesystem::create_directory(In("tiffs"));
    // The link's target is never created. The expected message for the --tiff-dir row is the
    // plug-in's entry failing with -1.
    std::filesystem::create_symlink(In("elsewhere.tif"), In("tiffs/gsm0.sht000.0.tif"));
    // A valid one-page job. It is the base for the truncated and corrupted copies, and it is also
    // decoded directly in the row that omits -o.
    std::string good = PrnBuilder::Job({TestBitmap(120, 50, 3)});
    WriteFile(In("good.prn"), good);
    // The first 200 bytes. The expected message places the fault at offset 168, in the IMAGELEN
    // part of the page.
    WriteFile(In("truncated.prn"), good.substr(0, 200));
    std::string corrupted = good;
    // XOR with 0x55 always changes the byte, whatever its value.
    corrupted[good.find("IMAGELEN=") + 20] ^= 0x55; // a byte of the image header
    WriteFile(In("corrupted.prn"), corrupted);
    // The row asking for [Mine] expects "no section [Mine]" while [mine] exists, so section names
    // are expected to be matched case for case.
    WriteFile(In("printer.ini"), "[default]\ndmCopies=2\n[mine]\ndmCopies=3\n");
    // Has a section but no [default], so --ini without --ini-section has nothing to read.
    WriteFile(In("nodefault.ini"), "[mine]\ndmCopies=3\n");
    // The header of a blank 24000 x 36000 JBIG image (DL 0, D 0, one plane, L0 128) is all
    // the decoder needs to see.
    std::vector<uint8_t> header = {0,    0,    1, 0, 0, 0,   0x5D, 0xC0, 0, 0,
                                   0x8C, 0xA0, 0, 0, 0, 128, 0,    0,    0, 0};
    // A stream with one page whose only chunk is the header. The size check must reject the page
    // from the header alone, before any image data is needed.
    PrnBuilder huge;
    huge.Uel().Line("@PJL").Line("@PJL SET PAGESTATUS=START").Chunk(header, 0, header.size());
    // Closes the page and the job so the framing is well formed; the rejection must come from the
    // page size alone.
    huge.Line("@PJL SET PAGESTATUS=END").Line("@PJL EOJ").Uel();
    WriteFile(In("huge.prn"), huge.bytes());
    WriteFile(In("damaged.pdf"), DamagedPdf());

    // Arguments and expected message are expanded with the same folder, so paths in both agree.
    for (const Failure& f : Failures()) {
        // Names the failing row in any failure report from this iteration.
        SCOPED_TRACE(f.name);
        std::vector<std::string> args;
        for (const std::string& a : f.args)
            args.push_back(Expand(a, dir_.path()));
        // stdoutPath is empty for every row except the /dev/full one.
        OxaRun run = Oxa(args, f.stdoutPath);
        EXPECT_EQ(run.status, 2);
        // The actual standard error is printed when the match fails.
        EXPECT_TRUE(MatchesMessage(run.err, Expand(f.message, dir_.path()))) << run.err;
        // Nothing is left that could pass for a printer stream.
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            std::string name = entry.path().filename().string();
            // Checked across the whole folder after every row: no finished output and no name
            // containing ".partial-".
            EXPECT_TRUE(name != "out.prn" && name.find(".partial-") == std::string::npos) << name;
        }
    }
}

// ---- printing documents ---------------------------------------------------------------------

std::vector<uint8_t> ChunkData(const std::string& stream, const PrnPage& page) {
    // Concatenates the payload of every chunk item on the page, in order, by slicing the stream at
    // each item's offset and length. The result is the JBIG data handed to jbgtopbm85 below.
    std::vector<uint8_t> data;
    for (const PrnItem& item : page.items) {
        if (item.chunk)
            data.insert(data.end(), stream.begin() + static_cast<ptrdiff_t>(item.dataOffset),
                        stream.begin() + static_cast<ptrdiff_t>(item.dataOffset + item.dataLength));
    }
    return data;
}

// The bits of a PBM page file, with its size.
std::vector<uint8_t> PageBits(const std::string& path, int32_t& width, int32_t& height) {
    // The file must hold exactly one bilevel image. Its size is returned through width and height,
    // and its packed bits are the return value.
    std::vector<Raster> images = PnmImages(ReadFile(path), path);
    EXPECT_EQ(images.size(), 1u);
    EXPECT_EQ(images.at(0).format, PixelFormat::Bilevel);
    width = images.at(0).width;
    height = images.at(0).height;
    return images.at(0).pixels;
}

// The first page of `prn` as `oxa decode` writes it.
Raster DecodedPage(const std::string& prn) {
    // Pages go to "<prn>.pages", and oxa runs in the stream's own folder. Only the first page file
    // is read back.
    std::string dir = prn + ".pages";
    OxaRun run = RunOxa({"decode", prn, "-o", dir}, std::filesystem::path(prn).parent_path());
    EXPECT_EQ(run.status, 0) << run.err;
    return PnmImages(ReadFile(dir + "/page-001.pbm")).at(0);
}

// Wraps packed bits in a bilevel raster of the given size so CountBlackDots can count them. The
// bits must be that raster's full packed size.
uint64_t Dots(const std::vector<uint8_t>& bits, int32_t width, int32_t height) {
    Raster r = MakeRaster(width, height, PixelFormat::Bilevel, "page");
    r.pixels = bits;
    return CountBlackDots(r);
}

// For each input kind: print, check the summary line, inspect, decode, then compare every decoded
// page with the stream's dot count and with jbig-kit's decoder.
TEST_F(OxaCommand, PrintsEveryInputKindIntoAStreamThatDecodesToThePaper) {
    // Expected page counts: three PDF pages, one for each single image, and two for the two-page
    // TIFF.
    const std::pair<std::string, size_t> kInputs[] = {
        {"doc.pdf", 3}, {"colour.png", 1}, {"ramp.pgm", 1}, {"two.tif", 2}};
    for (const auto& [input, pages] : kInputs) {
        SCOPED_TRACE(input);
        std::string prn = In(input + ".prn");
        // Runs oxa directly rather than through Print, because Print adds --quiet and this test
        // checks the summary line.
        OxaRun printed = Oxa({"print", In(input), "-r", "300", "-o", prn});
        // ASSERT leaves the whole test, so a failure here skips the inputs after this one.
        ASSERT_EQ(printed.status, 0) << printed.err;
        // One summary line: pages, sides, sheets, resolution, bytes, time, pages per minute.
        EXPECT_TRUE(std::regex_match(
            printed.err, std::regex("oxa: " + std::to_string(pages) +
                                    " pages?, [0-9]+ sides? on [0-9]+ sheets? at 300 dpi "
                                    "-> .*: [0-9]+ bytes in [0-9.]+ s \\([0-9]+ pages per "
                                    "minute\\)\n")))
            << printed.err;

        // The inspect report must include the phrase "framing: sound".
        OxaRun inspected = Oxa({"inspect", prn});
        EXPECT_EQ(inspected.status, 0) << inspected.err;
        EXPECT_NE(inspected.out.find("framing: sound"), std::string::npos);

        std::string pagesDir = In(input + ".pages");
        // Writes a .pbm and a .png per page into pagesDir; both are checked below.
        OxaRun decoded = Oxa({"decode", prn, "-o", pagesDir});
        ASSERT_EQ(decoded.status, 0) << decoded.err;

        std::string stream = ReadFile(prn);
        PrnJob job =
            ParsePrn(std::span(reinterpret_cast<const uint8_t*>(stream.data()), stream.size()));
        // The parsed stream must hold exactly the expected number of pages before they are
        // indexed.
        ASSERT_EQ(job.pages.size(), pages);
        for (size_t p = 0; p < pages; ++p) {
            char stem[32];
            // %03zu pads to three digits, so page 1 becomes "/page-001".
            std::snprintf(stem, sizeof stem, "/page-%03zu", p + 1);
            int32_t width = 0;
            int32_t height = 0;
            std::vector<uint8_t> ours = PageBits(pagesDir + stem + ".pbm", width, height);
            // No --paper is given, so every page is expected at the A4 size, including the
            // landscape and Letter PDF pages and the small images.
            EXPECT_EQ(width, kA4Width300);
            EXPECT_EQ(height, kA4Length300);
            EXPECT_TRUE(std::filesystem::file_size(pagesDir + stem + ".png") > 0);
            // The stream must carry a dot count for every page.
            ASSERT_TRUE(job.pages[p].dotCount.has_value());
            // The stream's dot count must equal the black dots in the decoded page. Both sides are
            // cut to 32 bits before they are compared.
            EXPECT_EQ(static_cast<uint32_t>(*job.pages[p].dotCount),
                      static_cast<uint32_t>(Dots(ours, width, height)));
            // Every input draws something, so a page with no ink means the content was lost.
            EXPECT_GT(Dots(ours, width, height), 0u);

            // jbig-kit's own T.85 decoder program on the page's chunks gives the same bitmap.
            std::vector<uint8_t> jbig = ChunkData(stream, job.pages[p]);
            std::string jbg = dir_.File("page.jbg");
            std::string theirs = dir_.File("theirs.pbm");
            WriteFile(jbg, std::string(jbig.begin(), jbig.end()));
            // jbgtopbm85 must be on PATH. The paths are single-quoted for the shell, and a
            // non-zero status stops the test.
            ASSERT_EQ(std::system(("jbgtopbm85 '" + jbg + "' '" + theirs + "'").c_str()), 0);
            int32_t tw = 0;
            int32_t th = 0;
            // An independent decoder must yield the same bits and the same size as oxa's own
            // decode.
            EXPECT_EQ(PageBits(theirs, tw, th), ours);
            EXPECT_EQ(tw, width);
            EXPECT_EQ(th, height);
        }
    }
}

// A bilevel image exactly the size of the paper at the print resolution must arrive unchanged:
// same bits, same place.
TEST_F(OxaCommand, ABilevelPageOfThePaperSizeArrivesDotForDot) {
    // Seed 7 gives a patterned page, so any shift or scaling shows up in the comparison.
    Raster page = TestBitmap(kA4Width300, kA4Length300, 7);
    // A P4 header. The raster's packed rows are appended as the body, so the P4 row packing must
    // match theirs.
    std::string pbm =
        "P4\n" + std::to_string(kA4Width300) + " " + std::to_string(kA4Length300) + "\n";
    pbm.append(page.pixels.begin(), page.pixels.end());
    WriteFile(In("exact.pbm"), pbm);
    PrnJob job = Print({In("exact.pbm"), "-r", "300"}, In("exact.prn"));
    ASSERT_EQ(job.pages.size(), 1u);
    ASSERT_EQ(Oxa({"decode", In("exact.prn"), "-o", In("exact")}).status, 0);
    int32_t width = 0;
    int32_t height = 0;
    // Comparing the whole packed arrays proves there was no scaling, offset or dot change.
    EXPECT_EQ(PageBits(In("exact/page-001.pbm"), width, height), page.pixels);
}

// The box that holds every black dot of a Bilevel raster: left, top, width, height.
std::array<int32_t, 4> BlackBox(const Raster& page) {
    // Starts from an empty box. A page with no black dot returns left = width and right = -1, so
    // the reported width is -width; callers must not rely on it for a blank page.
    int32_t left = page.width, top = page.height, right = -1, bottom = -1;
    for (int32_t y = 0; y < page.height; ++y) {
        for (int32_t x = 0; x < page.width; ++x) {
            // Bits are packed from the most significant bit: x = 10 is in byte 1 under mask 0x80
            // >> 2 = 0x20.
            if ((page.Row(y)[x >> 3] & (0x80u >> (x & 7))) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Bounds are inclusive, hence the + 1. For example, black from column 1090 to 1389 gives a
    // width of 300.
    return {left, top, right - left + 1, bottom - top + 1};
}

// ImageMagick's own result is the reference for how each orientation must look.
TEST_F(OxaCommand, ImagesAreShownAsTheirOrientationSays) {
    // An asymmetric figure stored as is, with each TIFF orientation in turn: ImageMagick's
    // -auto-orient says how it must look, turned a quarter counter-clockwise on landscape
    // sides.
    struct Case {
        int orientation;
        const char* sides;
    };
    // All eight TIFF orientations on portrait sides, and orientations 1, 6 and 7 on landscape
    // sides.
    const Case kCases[] = {{1, "portrait"},  {2, "portrait"},  {3, "portrait"}, {4, "portrait"},
                           {5, "portrait"},  {6, "portrait"},  {7, "portrait"}, {8, "portrait"},
                           {1, "landscape"}, {6, "landscape"}, {7, "landscape"}};
    for (const Case& c : kCases) {
        // For example "o6landscape"; this stem names the TIFF, the PBM reference and the stream.
        std::string name = "o" + std::to_string(c.orientation) + c.sides;
        SCOPED_TRACE(name);
        Raster figure = TestBitmap(37, 23, 11);
        // 300 dpi matches -r 300, so the figure is placed without scaling.
        figure.view = {300, 300, c.orientation};
        WriteTiff(In(name + ".tif"), {figure});
        // Landscape sides add a quarter turn counter-clockwise (-90 in ImageMagick) to the
        // reference.
        std::string turn = std::string(c.sides) == "landscape" ? " -rotate -90" : "";
        // The convert program must be on PATH. Its exit status must be 0 for the reference to
        // exist.
        ASSERT_EQ(std::system(("convert '" + In(name + ".tif") + "' -auto-orient" + turn + " '" +
                               In(name + ".pbm") + "'")
                                  .c_str()),
                  0);
        // The reference keeps its oriented size: orientations 5 to 8 swap its width and height.
        Raster expected = PnmImages(ReadFile(In(name + ".pbm"))).at(0);
        Print({In(name + ".tif"), "-r", "300", "--orientation", c.sides}, In(name + ".prn"));
        Raster page = DecodedPage(In(name + ".prn"));
        // At its own resolution the figure lands dot for dot, centred.
        int32_t left = (page.width - expected.width) / 2;
        int32_t top = (page.height - expected.height) / 2;
        int32_t wrong = 0;
        for (int32_t y = 0; y < expected.height; ++y) {
            for (int32_t x = 0; x < expected.width; ++x) {
                bool want = (expected.Row(y)[x >> 3] & (0x80u >> (x & 7))) != 0;
                int32_t px = left + x;
                bool got = (page.Row(top + y)[px >> 3] & (0x80u >> (px & 7))) != 0;
                // Adds 1 for each dot where the page and the reference disagree inside the centred
                // window.
                wrong += want != got;
            }
        }
        EXPECT_EQ(wrong, 0);
        // Equal totals over the whole page also rule out stray dots outside the window.
        EXPECT_EQ(CountBlackDots(page), CountBlackDots(expected));
    }
}

// Each image is 150 x 300 pixels. The box it leaves on the page gives the printed size, and its
// position gives the centring.
TEST_F(OxaCommand, ImagesWithAResolutionPrintAtTheirSize) {
    // Black images, so that the black box on the A4 page at 300 dpi (2481 x 3508 dots) is the
    // image's box.
    struct Case {
        const char* name;
        const char* format;
        // The resolution written into the file.
        double dpi; // 0: the file gives none
        bool fit;
        int32_t width; // of the box
        int32_t height;
    };
    // At 150 dpi the image is 1 x 2 inches, so 300 x 600 dots at 300 dpi; at 100 dpi it is 1.5 x 3
    // inches, so 450 x 900. Without a resolution, too large for the paper, or with --fit, the 1:2
    // image fills the A4 height of 3508, giving 1754 x 3508.
    const Case kCases[] = {
        {"PNG at 150 dpi", "png", 150, false, 300, 600},
        {"TIFF at 100 dpi", "tif", 100, false, 450, 900},
        {"PNG without a resolution fills the paper", "png", 0, false, 1754, 3508},
        {"TIFF larger than the paper is scaled down", "tif", 10, false, 1754, 3508},
        {"PNG at 150 dpi with --fit", "png", 150, true, 1754, 3508},
        {"TIFF at 300 dpi with --fit", "tif", 300, true, 1754, 3508},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Raster black = MakeRaster(150, 300, PixelFormat::Gray8, "black");
        // Orientation 1 throughout; only the resolution varies.
        black.view = {c.dpi, c.dpi, 1};
        std::string file = In(std::string("black.") + c.format);
        // The same raster is written in the format the case names.
        if (std::string(c.format) == "png")
            WritePng(file, black);
        else
            WriteTiff(file, {black});
        std::vector<std::string> args = {file, "-r", "300"};
        if (c.fit)
            args.push_back("--fit");
        // Every case reuses black.prn, so each decode reads only the current case's stream.
        Print(args, In("black.prn"));
        std::array<int32_t, 4> box = BlackBox(DecodedPage(In("black.prn")));
        EXPECT_EQ(box[2], c.width);
        EXPECT_EQ(box[3], c.height);
        // Centred with integer division: for example (2481 - 300) / 2 = 1090 and (3508 - 600) / 2
        // = 1454.
        EXPECT_EQ(box[0], (kA4Width300 - c.width) / 2);
        EXPECT_EQ(box[1], (kA4Length300 - c.height) / 2);
    }
}

// Without --strict, a page poppler complains about still prints. The problem is reported as a
// warning and counted in the summary.
TEST_F(OxaCommand, ADamagedPdfPageIsNamedInAWarningAndCounted) {
    WriteFile(In("damaged.pdf"), DamagedPdf());
    // The same file that the strict row in the failure table refuses; here the exit status must be
    // 0.
    OxaRun run = Oxa({"print", In("damaged.pdf"), "-r", "300", "-o", In("damaged.prn")});
    EXPECT_EQ(run.status, 0) << run.err;
    // The optional "( number)" after "error" lets the poppler message carry a position or not. The
    // summary must count one page with errors.
    std::regex expected("oxa: warning: " + In("damaged.pdf") +
                        ": page 2: poppler reported 1 error \\(error( \\([0-9]+\\))?: Unknown "
                        "operator 'BADOP'\\); it may print wrong\n"
                        "oxa: 2 pages \\(1 with errors\\), 2 sides on 2 sheets .*\n");
    EXPECT_TRUE(std::regex_match(run.err, expected)) << run.err;
    // --quiet leaves out the summary, not the warning.
    run = Oxa({"print", In("damaged.pdf"), "-r", "300", "-q", "-o", In("damaged.prn")});
    EXPECT_EQ(run.status, 0);
    // Exactly one line remains, and the next check requires it to be the warning.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("oxa: warning: ", 0), 0u) << run.err;
    // A sound document prints without a warning.
    run = Oxa({"print", In("doc.pdf"), "-r", "300", "-q", "-o", In("doc.prn")});
    EXPECT_EQ(run.err, "");
}

// Three pages of small bilevel images, in one PBM file.
void WriteThreePages(const std::string& path) {
    // Three P4 images back to back in one file, with seeds 1 to 3 so the pages differ. The width
    // of 64 is a multiple of 8, so each row packs into exactly 8 bytes.
    std::string pbm;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        Raster page = TestBitmap(64, 90, seed);
        pbm += "P4\n64 90\n";
        pbm.append(page.pixels.begin(), page.pixels.end());
    }
    WriteFile(path, pbm);
}

// Collated copies are made by oxa itself, and duplex pairs sides into sheets.
TEST_F(OxaCommand, DuplexCollatedCopiesCarryTheirPjlAndTwoSidesPerSheet) {
    WriteThreePages(In("three.pbm"));
    PrnJob job =
        Print({In("three.pbm"), "-r", "300", "--duplex", "long", "--copies", "3", "--collate"},
              In("duplex.prn"));
    // Two sheets per copy (the second with a blank back), three copies made by the host.
    ASSERT_EQ(job.pages.size(), 12u);
    for (size_t i = 0; i < job.pages.size(); ++i) {
        SCOPED_TRACE(i);
        const PrnPage& side = job.pages[i];
        // Since oxa makes the copies, each side asks the printer for one copy and carries no
        // COPIES value.
        EXPECT_TRUE(HasLine(side.items, "@PJL SET QTY=1"));
        EXPECT_FALSE(FindPjlValue(side.items, "COPIES").has_value());
        EXPECT_TRUE(HasLine(side.items, "@PJL SET DUPLEX=ON"));
        EXPECT_TRUE(HasLine(side.items, "@PJL SET BINDING=LONGEDGE"));
        // A sheet's media lines come before its front side only: sides pair into sheets.
        EXPECT_EQ(FindPjlValue(side.items, "MEDIASOURCE").has_value(), i % 2 == 0);
        // The back of each copy's second sheet is blank.
        EXPECT_EQ(side.dotCount.value() == 0, i % 4 == 3);
    }
    // Collated jobs end with a copy-end line before the end of the job.
    EXPECT_EQ(PjlLines(job.trailer), (std::vector<std::string>{"@PJL COPYEND", "@PJL EOJ"}));
}

// Without --collate, a single set of sides is sent and the printer makes the copies.
TEST_F(OxaCommand, UncollatedCopiesAreLeftToThePrinter) {
    WriteThreePages(In("three.pbm"));
    PrnJob job = Print({In("three.pbm"), "-r", "300", "--duplex", "short", "--copies", "3"},
                       In("copies.prn"));
    // Three pages in duplex take four sides, sent once.
    ASSERT_EQ(job.pages.size(), 4u);
    for (const PrnPage& side : job.pages) {
        EXPECT_TRUE(HasLine(side.items, "@PJL SET COPIES=3"));
        EXPECT_TRUE(HasLine(side.items, "@PJL SET BINDING=SHORTEDGE"));
    }
    // Without collation the trailer holds only the end of the job, with no copy-end line.
    EXPECT_EQ(PjlLines(job.trailer), std::vector<std::string>{"@PJL EOJ"});
}

// Options added to one print, and the PJL lines each must produce.
struct FieldCase {
    std::vector<std::string> options;
    std::vector<std::string> lines; // each in the job header or on the first side
};

TEST_F(OxaCommand, EveryJobFieldReachesTheStream) {
    // Letter at 300 dpi is 8.5 x 11 inches, so 2550 x 3300 dots. A front cover with its own media
    // also sets MEDIATYPE. Cases with "-r" come after the default "-r 300", so the later value
    // must be the one that reaches the stream.
    const FieldCase kCases[] = {
        {{"--user", "alice"}, {"@PJL SET USERNAME=alice"}},
        {{"--booklet"}, {"@PJL SET BOOKLET=ON"}},
        {{"--cover", "front", "--cover-media", "cardone", "--cover-tray", "tray2"},
         {"@PJL SET COVER=FRONT", "@PJL SET COVERMEDIATYPE=CARDONE", "@PJL SET MEDIATYPE=CARDONE",
          "@PJL SET COVERTRAY=TRAY2"}},
        {{"--cover", "copy"}, {"@PJL SET COVER=FRONTCOPY"}},
        {{"--hold", "1234"}, {"@PJL SET HOLD=ON", "@PJL SET HOLDKEY=\"1234\""}},
        {{"--section", "77"}, {"@PJL SET SECTION=ON", "@PJL SET SECTIONKEY=\"77\""}},
        {{"--media-type", "recycle"}, {"@PJL SET MEDIATYPE=RECYCLE"}},
        {{"--tray", "tray3"}, {"@PJL SET MEDIASOURCE=TRAY3"}},
        {{"--tray", "manual"}, {"@PJL SET MEDIASOURCE=MANUALFEED"}},
        {{"--paper", "letter"},
         {"@PJL SET PAPER=LETTER", "@PJL SET PAPERWIDTH=2550", "@PJL SET PAPERLENGTH=3300"}},
        {{"--paper", "100x150mm"}, {"@PJL SET PAPER=CUSTOM", "@PJL SET PAPERWIDTH=1181"}},
        {{"--orientation", "landscape"}, {"@PJL SET ORIENTATION=LANDSCAPE"}},
        {{"--orientation", "portrait"}, {"@PJL SET ORIENTATION=PORTRAIT"}},
        {{"--paper", "a6", "-r", "600"}, {"@PJL SET RESOLUTION=600", "@PJL SET PAPER=A6"}},
        {{"--paper", "a6", "-r", "1200"}, {"@PJL SET RESOLUTION=1200", "@PJL SET PAPERWIDTH=4962"}},
    };
    WriteThreePages(In("three.pbm"));
    for (const FieldCase& c : kCases) {
        // The trace shows the first option and its value, if there is one.
        SCOPED_TRACE(c.options.front() + " " + (c.options.size() > 1 ? c.options[1] : ""));
        std::vector<std::string> args = {In("three.pbm"), "-r", "300"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        PrnJob job = Print(args, In("field.prn"));
        // Whatever the options, the three pages must still come out as three sides.
        ASSERT_EQ(job.pages.size(), 3u);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(HasLine(job.header, line) || HasLine(job.pages[0].items, line)) << line;
    }
}

// [mine] sets ignoreOem=1 and five copies; [default] asks for seven copies, but the expected
// stream shows the job data's single copy instead.
TEST_F(OxaCommand, TheIniFileAndSectionReachThePlugin) {
    // Only the named section counts; it keeps the job data out, so its copies stand.
    WriteFile(In("printer.ini"), "[default]\ndmCopies=7\n[mine]\nignoreOem=1\ndmCopies=5\n");
    WriteThreePages(In("three.pbm"));
    PrnJob job = Print(
        {In("three.pbm"), "--ini", In("printer.ini"), "--ini-section", "mine", "--paper", "a6"},
        In("mine.prn"));
    // Five copies come from the named section.
    EXPECT_TRUE(HasLine(job.pages.at(0).items, "@PJL SET COPIES=5"));
    // Without --ini-section the [default] section is read.
    job = Print({In("three.pbm"), "--ini", In("printer.ini"), "-r", "300"}, In("default.prn"));
    EXPECT_TRUE(HasLine(job.pages.at(0).items, "@PJL SET COPIES=1")); // the job data won
}

// The INI's ignoreOem makes the plug-in log a level-2 line. Only --log-level lets its lines
// through to standard error.
TEST_F(OxaCommand, TheLogLevelShowsThePluginsOwnLines) {
    WriteFile(In("printer.ini"), "[default]\nignoreOem=1\n");
    WriteThreePages(In("three.pbm"));
    std::vector<std::string> args = {
        "print", In("three.pbm"), "--ini", In("printer.ini"), "--paper", "a6", "-q",
        "-o",    In("log.prn")};
    OxaRun quiet = Oxa(args);
    EXPECT_EQ(quiet.status, 0);
    // -q and no --log-level: nothing at all on standard error.
    EXPECT_EQ(quiet.err, "");
    // Level 2 is appended after the same arguments, so only the log level differs between the
    // runs.
    args.insert(args.end(), {"--log-level", "2"});
    OxaRun warnings = Oxa(args);
    EXPECT_EQ(warnings.status, 0);
    EXPECT_NE(warnings.err.find("[2] OxaDocBeginEx: Ignoring OEM data\n"), std::string::npos)
        << warnings.err;
    // Nothing tagged above level 2 may appear.
    EXPECT_EQ(warnings.err.find("[3] "), std::string::npos) << warnings.err;
}

// Three pages in duplex make two sheets of two sides. Each side gets its own file, named by sheet
// (sht000, sht001) and by side (.0, .1).
TEST_F(OxaCommand, TheTiffDumpWritesEverySideIntoTheGivenFolder) {
    WriteThreePages(In("three.pbm"));
    Print({In("three.pbm"), "-r", "300", "--duplex", "long", "--tiff-dir", In("tiffs")},
          In("tiff.prn"));
    for (const char* name :
         {"gsm0.sht000.0.tif", "gsm0.sht000.1.tif", "gsm0.sht001.0.tif", "gsm0.sht001.1.tif"}) {
        SCOPED_TRACE(name);
        TiffFile file(In(std::string("tiffs/") + name));
        ASSERT_EQ(file.Pages().size(), 1u);
        // The width comes from reading the page data and the height from the page directory; both
        // must be A4 at 300 dpi.
        EXPECT_EQ(file.Read(0).width, kA4Width300);
        EXPECT_EQ(file.Pages()[0].height, kA4Length300);
    }
}

// The same job is written once to a file and once to standard output. The preview is compared with
// oxa's decode of the file.
TEST_F(OxaCommand, StandardOutputCarriesTheSameStreamAndPreviewsMatchDecode) {
    OxaRun toFile = Oxa({"print", In("ramp.pgm"), "-r", "300", "-o", In("file.prn"), "-q"});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    OxaRun toStdout =
        Oxa({"print", In("ramp.pgm"), "-r", "300", "-o", "-", "-q", "--preview", In("preview")});
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    // Standard output must be byte for byte the stream written to a file.
    EXPECT_EQ(toStdout.out, ReadFile(In("file.prn")));
    ASSERT_EQ(Oxa({"decode", In("file.prn"), "-o", In("decoded")}).status, 0);
    // Preview files must be identical to what decode writes for the same stream, in both PBM and
    // PNG form.
    EXPECT_EQ(ReadFile(In("preview/page-001.pbm")), ReadFile(In("decoded/page-001.pbm")));
    EXPECT_EQ(ReadFile(In("preview/page-001.png")), ReadFile(In("decoded/page-001.png")));
}

// No input file and no -o are given. A stream is still expected at sample.prn, next to the preview
// folder.
TEST_F(OxaCommand, TheSamplePageNeedsNoInput) {
    OxaRun run = Oxa({"print", "-r", "300", "--preview", In("sample")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(In("sample.prn")));
    int32_t width = 0;
    int32_t height = 0;
    // Only the first page's width is checked, against the A4 width at 300 dpi.
    std::vector<uint8_t> bits = PageBits(In("sample/page-001.pbm"), width, height);
    EXPECT_EQ(width, kA4Width300);
    // Text, lines, grays and the picture: a good share of the page is ink.
    EXPECT_GT(Dots(bits, width, height), uint64_t{kA4Width300} * kA4Length300 / 20);
}

// Each command must appear in the top help indented by two spaces and followed by a space. Each
// print option must be followed by a space.
TEST_F(OxaCommand, HelpDescribesEveryCommandAndOption) {
    OxaRun top = Oxa({"--help"});
    EXPECT_EQ(top.status, 0);
    for (const char* command : {"print", "inspect", "decode"})
        EXPECT_NE(top.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    OxaRun print = Oxa({"print", "--help"});
    EXPECT_EQ(print.status, 0);
    for (const char* option :
         {"--output",  "--preview",     "--resolution",  "--paper",       "--copies",
          "--collate", "--duplex",      "--orientation", "--media-type",  "--tray",
          "--cover",   "--cover-media", "--cover-tray",  "--booklet",     "--user",
          "--hold",    "--section",     "--ini",         "--ini-section", "--tiff-dir",
          "--plugin",  "--model",       "--log-level",   "--quiet",       "--fit",
          "--strict",  "--help"})
        EXPECT_NE(print.out.find(std::string(option) + " "), std::string::npos) << option;
    // Every help states the limits that bound oxa's memory.
    EXPECT_NE(top.out.find("24000 x 36000 dots, 8 planes and 64 MiB\nof decoded dots"),
              std::string::npos);
    // The input image limit must appear in the print help.
    EXPECT_NE(print.out.find("an input image may take at most 128 MiB"), std::string::npos);
    for (const char* command : {"inspect", "decode"}) {
        OxaRun help = Oxa({command, "--help"});
        EXPECT_EQ(help.status, 0);
        // Each command's help must start with its usage line.
        EXPECT_EQ(help.out.rfind(std::string("usage: oxa ") + command, 0), 0u);
        // Both inspect and decode must state the peak-memory limit.
        EXPECT_NE(help.out.find("peak memory stays within 256 MiB"), std::string::npos) << command;
    }
}

} // namespace
