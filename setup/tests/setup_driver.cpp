// Works the setup launcher from outside, as a user would, and writes what it saw as UTF-8 text
// for the end-to-end test (tools/test-setup.sh):
//
//   setup_driver run SETUP REPORT [select=N] [hold=FILE] ok|cancel
//     starts SETUP, waits for its dialog and records the caption, the texts, every language
//     entry with its item data, the selected entry and whether the dialog is centred on the
//     screen; then selects entry N, holds until FILE exists (for a screenshot: the dialog's
//     screen rectangle goes to REPORT.window first, as WIDTHxHEIGHT+LEFT+TOP), clicks OK or Cancel
//     and records the launcher's exit code.
//   setup_driver resources SETUP LAYOUT STRINGS
//     records the version resource, the languages of dialog 101 and of the string blocks, each
//     language's dialog layout (LAYOUT) and every string of each language (STRINGS).
//
// Exits 0 when it could do all that, 1 with a line on stderr otherwise.
#include <windows.h>

#include "support/version_info.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each wait is bounded by this: the dialog search and the launcher's exit get 20 seconds, and the
// hold for a screenshot gets three times as long, 60 seconds.
constexpr DWORD kTimeoutMs = 20000;
constexpr int kDialogId = 101;
constexpr int kLanguageBoxId = 1001;
// Resources lists the string ids 151 through 178 and 191 through 193 for each language. At 16
// strings per block they fall into string blocks 10 to 13: 151 / 16 + 1 = 10 and 193 / 16 + 1 =
// 13.
constexpr int kLabelId = 1002;
constexpr int kFirstLanguageString = 151;
constexpr int kLastLanguageString = 178;
constexpr int kFirstDialogString = 191;
constexpr int kLastDialogString = 193;

// The first call gets no buffer and only reports the size, and the second converts into a string
// of exactly that size. The length is passed explicitly, so no terminating zero is converted, and
// an empty text gives size 0 and an empty result.
std::string Utf8(const std::wstring& text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

// Pads to eight hex digits, so 0x80 gives "0x00000080"; the 16-byte buffer holds those 10
// characters and the terminator.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(value));
    return text;
}

// Always returns false, so a caller can write return Fail(...) or ok || Fail(...). The error
// number is whatever GetLastError holds at that moment.
bool Fail(const char* message) {
    std::fprintf(stderr, "setup_driver: %s (error %lu)\n", message, GetLastError());
    return false;
}

// CREATE_ALWAYS replaces any existing file. Success needs a single WriteFile call to write every
// byte, and the handle is closed on both outcomes before the result is returned.
bool WriteText(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return Fail("cannot write the report");
    }
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size();
    CloseHandle(file);
    return ok || Fail("cannot write the report");
}

// ---- run: the dialog, from outside ----

struct RunOptions {
    std::wstring setup;
    std::wstring report;
    // The index of the entry to select before clicking; when absent, the launcher's own
    // preselection stays.
    std::optional<int> select;
    // The path of the file whose appearance ends the hold; empty means no hold.
    std::wstring hold;
    // Stays 0 when no button word was given, and ParseRun rejects that.
    int button = 0; // IDOK or IDCANCEL
};

// Carries the launcher's process id into MatchDialog through the LPARAM of EnumWindows, and brings
// back the matching window, or null when none matched.
struct DialogSearch {
    DWORD processId;
    HWND dialog;
};

// A top-level window matches only when it belongs to the launcher's process, is visible and has
// the system dialog class "#32770". Returning FALSE stops EnumWindows at the first match. A longer
// class name is cut at 15 characters and so never compares equal.
BOOL CALLBACK MatchDialog(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<DialogSearch*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (processId == search->processId && IsWindowVisible(window) &&
        std::wstring(className) == L"#32770") {
        search->dialog = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForDialog(const PROCESS_INFORMATION& process) {
    // The result is ignored: the polling below decides whether the dialog appeared.
    WaitForInputIdle(process.hProcess, kTimeoutMs);
    DialogSearch search = {process.dwProcessId, nullptr};
    // Enumerates every 50 ms, at most 20000 / 50 = 400 rounds, and gives up with null when no
    // visible dialog showed up in that time.
    for (DWORD waited = 0; waited < kTimeoutMs; waited += 50) {
        EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
        if (search.dialog) {
            return search.dialog;
        }
        Sleep(50);
    }
    return nullptr;
}

std::wstring WindowText(HWND window) {
    LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    // One more character than the length, for the terminator that WM_GETTEXT writes; the resize
    // then drops it, keeping only the characters actually copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT copied =
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(copied));
    return text;
}

std::wstring EntryText(HWND box, LRESULT index) {
    LRESULT length = SendMessageW(box, CB_GETLBTEXTLEN, index, 0);
    // A bad index makes both messages return CB_ERR, which is negative; clamping to 0 turns that
    // into an empty text instead of a huge size.
    std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    LRESULT copied = SendMessageW(box, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(copied, 0)));
    return text;
}

// Writes one "key: value" line per item. Each entry is listed with its item data, which the
// launcher sets to the language's string id.
std::string DescribeDialog(HWND dialog) {
    HWND box = GetDlgItem(dialog, kLanguageBoxId);
    std::string text = "caption: " + Utf8(WindowText(dialog)) + "\n";
    text += "label: " + Utf8(WindowText(GetDlgItem(dialog, kLabelId))) + "\n";
    text += "ok button: " + Utf8(WindowText(GetDlgItem(dialog, IDOK))) + "\n";
    text += "cancel button: " + Utf8(WindowText(GetDlgItem(dialog, IDCANCEL))) + "\n";
    LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT data = SendMessageW(box, CB_GETITEMDATA, i, 0);
        text += "entry " + std::to_string(i) + ": " + Utf8(EntryText(box, i)) + " = " +
                std::to_string(data) + "\n";
    }
    // Shows -1 (CB_ERR) when no entry is selected.
    text += "selected: " + std::to_string(SendMessageW(box, CB_GETCURSEL, 0, 0)) + "\n";
    RECT rect;
    GetWindowRect(dialog, &rect);
    // Centred means exactly the integer-halved position. For a 1024-pixel-wide screen and a
    // 300-pixel dialog, left must be (1024 - 300) / 2 = 362, and the same holds vertically.
    bool centred = rect.left == (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2 &&
                   rect.top == (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2;
    text += centred ? "position: centred on the screen\n"
                    : "position: " + std::to_string(rect.left) + "," + std::to_string(rect.top) +
                          ", not centred\n";
    return text;
}

// Writes the dialog's rectangle to REPORT.window as WIDTHxHEIGHT+LEFT+TOP; a 300x200 dialog at
// 362,284 gives "300x200+362+284". It then polls every 50 ms for the hold file, for up to 60
// seconds, leaving the dialog untouched.
bool HoldForScreenshot(HWND dialog, const RunOptions& options) {
    RECT rect;
    GetWindowRect(dialog, &rect);
    std::string window = std::to_string(rect.right - rect.left) + "x" +
                         std::to_string(rect.bottom - rect.top) + "+" + std::to_string(rect.left) +
                         "+" + std::to_string(rect.top) + "\n";
    if (!WriteText(options.report + L".window", window)) {
        return false;
    }
    for (DWORD waited = 0; waited < 3 * kTimeoutMs; waited += 50) {
        if (GetFileAttributesW(options.hold.c_str()) != INVALID_FILE_ATTRIBUTES) {
            return true;
        }
        Sleep(50);
    }
    return Fail("nobody took the screenshot");
}

// Order matters here. The dialog is described before any selection changes it. The selection comes
// before the hold, so a screenshot shows it. The click comes last because it ends the dialog.
bool Run(const RunOptions& options) {
    // The program path is quoted as the first word of the command line, so a path with spaces
    // stays one argument; the launcher gets no other arguments.
    std::wstring commandLine = L"\"" + options.setup + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(options.setup.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process)) {
        return Fail("cannot start the launcher");
    }
    // Only the process handle is kept, for waiting, reading the exit code and terminating.
    CloseHandle(process.hThread);
    bool done = false;
    if (HWND dialog = WaitForDialog(process)) {
        std::string report = DescribeDialog(dialog);
        HWND box = GetDlgItem(dialog, kLanguageBoxId);
        if (options.select) {
            SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(*options.select), 0);
            report += "select: " + std::to_string(*options.select) + "\n";
        }
        // A failed hold still goes on to the click, so the launcher ends normally, but the run
        // then counts as failed and writes no report.
        bool held = options.hold.empty() || HoldForScreenshot(dialog, options);
        report += options.button == IDOK ? "click: ok\n" : "click: cancel\n";
        SendMessageW(GetDlgItem(dialog, options.button), BM_CLICK, 0, 0);
        DWORD exitCode = 0;
        if (WaitForSingleObject(process.hProcess, kTimeoutMs) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(process.hProcess, &exitCode)) {
            report += "exit code: " + std::to_string(exitCode) + "\n";
            // The report is written only when the launcher ended in time and the hold, if any,
            // succeeded.
            done = held && WriteText(options.report, report);
        } else {
            Fail("the launcher did not end");
        }
    } else {
        Fail("no dialog appeared");
    }
    // On any failure the launcher may still be running, so it is terminated with exit code 1
    // rather than left behind.
    if (!done) {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hProcess);
    return done;
}

// ---- resources: what the launcher carries ----

// Reads a resource's bytes in order; every read past the end yields zeros and marks it bad.
class ResourceReader {
  public:
    // The reader does not own the bytes, which must outlive it. A null pointer with size 0 reads
    // as all zeros and turns bad on the first read.
    ResourceReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    bool Good() const { return good_; }
    uint16_t Word() { return static_cast<uint16_t>(Bytes(2)); }
    uint32_t DWord() { return static_cast<uint32_t>(Bytes(4)); }
    int16_t Short() { return static_cast<int16_t>(Word()); }
    uint8_t Byte() { return static_cast<uint8_t>(Bytes(1)); }
    void Skip(size_t count) { Bytes(count); }
    // Alignment counts from the start of the resource: at offset 13 it skips (4 - 1) % 4 = 3
    // bytes, and at offset 16 it skips (4 - 0) % 4 = 0.
    void AlignTo4() { Skip((4 - offset_ % 4) % 4); }

    // Reads UTF-16 units up to a zero unit, which is consumed but not kept. Past the end, Word
    // yields 0, so the loop always stops.
    std::wstring String() {
        std::wstring text;
        while (wchar_t c = static_cast<wchar_t>(Word())) {
            text += c;
        }
        return text;
    }
    // A name or an ordinal, as dialog templates hold them; ordinals come back as "#n".
    std::wstring NameOrOrdinal() {
        // 0xFFFF announces an ordinal in the next word, and 0 means no name at all. Any other
        // value is the first character of a zero-terminated name, which String completes.
        uint16_t first = Word();
        if (first == 0xFFFF) {
            return L"#" + std::to_wstring(Word());
        }
        return first == 0 ? std::wstring() : static_cast<wchar_t>(first) + String();
    }

  private:
    // Assembles a little-endian value byte by byte. offset_ advances even past the end, so every
    // later read stays bad. Bytes beyond the eighth, as in a long Skip, are consumed without
    // changing the value.
    uint64_t Bytes(size_t count) {
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i) {
            uint64_t byte = offset_ < size_ ? bytes_[offset_] : 0;
            good_ = good_ && offset_ < size_;
            value |= i < 8 ? byte << (8 * i) : 0;
            ++offset_;
        }
        return value;
    }

    const uint8_t* bytes_;
    size_t size_;
    size_t offset_ = 0;
    bool good_ = true;
};

struct ResourceBytes {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// Finds the resource in exactly the given language, with no fallback. The result is empty (null
// bytes, size 0) when the resource is absent or cannot be loaded; the bytes stay valid while the
// module stays loaded.
ResourceBytes FindBytes(HMODULE module, const wchar_t* type, int id, WORD language) {
    HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), language);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    if (!loaded) {
        return {};
    }
    return {static_cast<const uint8_t*>(LockResource(loaded)), SizeofResource(module, found)};
}

// The vector arrives through the LONG_PTR and collects every language the enumeration reports;
// returning TRUE continues the enumeration.
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages) {
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

std::vector<WORD> LanguagesOf(HMODULE module, const wchar_t* type, int id) {
    std::vector<WORD> languages;
    EnumResourceLanguagesW(module, type, MAKEINTRESOURCEW(id), CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    // Sorting makes the report independent of the order the enumeration returns.
    std::sort(languages.begin(), languages.end());
    return languages;
}

// Each language is prefixed by a space, so the languages 1 and 2 give " 1 2", and an empty list
// leaves nothing after the colon.
std::string LanguageList(const std::vector<WORD>& languages) {
    std::string text;
    for (WORD language : languages) {
        text += " " + std::to_string(language);
    }
    return text;
}

// One language's dialog 101: its measures, styles, font, and every control.
std::string DescribeDialogTemplate(HMODULE module, WORD language) {
    ResourceBytes resource = FindBytes(module, RT_DIALOG, kDialogId, language);
    // A missing resource reads as zeros and fails the signature check below.
    ResourceReader reader(resource.bytes, resource.size);
    std::string prefix = std::to_string(language);
    // An extended template begins with version 1 and signature 0xFFFF. Because of the
    // short-circuit, the second word is read only when the first one matched.
    if (reader.Word() != 1 || reader.Word() != 0xFFFF) {
        return prefix + " dialog: not an extended dialog template\n";
    }
    reader.DWord(); // help id
    uint32_t exStyle = reader.DWord();
    uint32_t style = reader.DWord();
    uint16_t count = reader.Word();
    // The dialog's x and y are read and discarded; only its size goes into the report.
    reader.Short();
    reader.Short();
    int cx = reader.Short();
    int cy = reader.Short();
    reader.NameOrOrdinal(); // menu
    reader.NameOrOrdinal(); // class
    std::wstring caption = reader.String();
    std::string text = prefix + " dialog " + std::to_string(cx) + "x" + std::to_string(cy) +
                       " style " + Hex(style) + " exstyle " + Hex(exStyle) + " caption \"" +
                       Utf8(caption) + "\"";
    // The font block follows the caption only when DS_SETFONT is set; without it, the first
    // control comes straight after the caption.
    if (style & DS_SETFONT) {
        int points = reader.Word();
        reader.Word(); // weight
        reader.Byte(); // italic
        reader.Byte(); // character set
        text += " font " + std::to_string(points) + " " + Utf8(reader.String());
    }
    text += "\n";
    // Stops once a read has run past the end, so a truncated template does not produce up to 65535
    // controls made of zeros.
    for (uint16_t i = 0; i < count && reader.Good(); ++i) {
        // Each control record starts on a 4-byte boundary, counted from the start of the resource.
        reader.AlignTo4();
        reader.DWord(); // help id
        reader.DWord(); // extended style
        uint32_t itemStyle = reader.DWord();
        int x = reader.Short();
        int y = reader.Short();
        int width = reader.Short();
        int height = reader.Short();
        // The id is stored as 32 bits; the signed cast reports 0xFFFFFFFF as -1.
        int32_t id = static_cast<int32_t>(reader.DWord());
        std::wstring itemClass = reader.NameOrOrdinal();
        std::wstring title = reader.NameOrOrdinal();
        // The creation-data size word is followed by that many bytes, which are skipped unread.
        reader.Skip(reader.Word()); // creation data
        text += prefix + "   control " + std::to_string(id) + " " + Utf8(itemClass) + " \"" +
                Utf8(title) + "\" style " + Hex(itemStyle) + " at " + std::to_string(x) + "," +
                std::to_string(y) + " size " + std::to_string(width) + "x" +
                std::to_string(height) + "\n";
    }
    // A template that runs out part-way keeps the controls read so far and adds a truncation line.
    return reader.Good() ? text : text + prefix + " dialog: truncated template\n";
}

// One string of one language, exactly in that language; nothing when it is missing.
std::optional<std::wstring> FindString(HMODULE module, int id, WORD language) {
    // String resources come in blocks of 16, numbered from 1: id 151 lies in block 151 / 16 + 1 =
    // 10, at position 151 % 16 = 7.
    ResourceBytes block = FindBytes(module, RT_STRING, id / 16 + 1, language);
    if (!block.bytes) {
        return std::nullopt;
    }
    ResourceReader reader(block.bytes, block.size);
    // Each entry is a length word followed by that many UTF-16 units, so the entries before the
    // wanted one are skipped by their lengths; the factor 2 turns units into bytes.
    for (int i = 0; i < id % 16; ++i) {
        reader.Skip(2 * size_t{reader.Word()});
    }
    // A length of 0 yields a present but empty text, which Resources then counts as not present.
    std::wstring text(reader.Word(), L'\0');
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(reader.Word());
    }
    // A block too short for the wanted entry counts as missing rather than as a text of zeros.
    if (!reader.Good()) {
        return std::nullopt;
    }
    return text;
}

// The module is loaded only as a data file and image resource, so none of the launcher's code
// runs. LAYOUT gets the version text, the dialog and block languages, then each dialog language's
// template and its count of non-empty strings. STRINGS gets one line per language and id.
bool Resources(const std::wstring& setup, const std::wstring& layoutPath,
               const std::wstring& stringsPath) {
    HMODULE module = LoadLibraryExW(setup.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        return Fail("cannot open the launcher's resources");
    }
    std::vector<WORD> dialogLanguages = LanguagesOf(module, RT_DIALOG, kDialogId);
    std::string layout = VersionInfoText(setup);
    layout += "dialog 101 languages:" + LanguageList(dialogLanguages) + "\n";
    // Blocks 10 through 13 hold ids 144 through 207, which covers 151 through 193.
    for (int block : {10, 11, 12, 13}) {
        layout += "string block " + std::to_string(block) +
                  " languages:" + LanguageList(LanguagesOf(module, RT_STRING, block)) + "\n";
    }
    std::string strings;
    // Strings are read only in the languages the dialog has; a string block in any other language
    // appears only in the block language lists.
    for (WORD language : dialogLanguages) {
        layout += DescribeDialogTemplate(module, language);
        int present = 0;
        // Skips 179 through 190, so each language gets 28 + 3 = 31 lines.
        for (int id = kFirstLanguageString; id <= kLastDialogString; ++id) {
            if (id > kLastLanguageString && id < kFirstDialogString) {
                continue;
            }
            std::optional<std::wstring> text = FindString(module, id, language);
            present += text && !text->empty() ? 1 : 0;
            strings += std::to_string(language) + " " + std::to_string(id) + ": " +
                       (text ? Utf8(*text) : "(missing)") + "\n";
        }
        layout += std::to_string(language) + " strings present: " + std::to_string(present) + "\n";
    }
    // Freed only after the last FindString, since the resource bytes point into the loaded module.
    FreeLibrary(module);
    return WriteText(layoutPath, layout) && WriteText(stringsPath, strings);
}

// Runs only when argc >= 5, so argv[2] and argv[3] exist. Later options may come in any order, a
// repeated one overrides the earlier one, and any unknown word fails. Without ok or cancel the
// button stays 0 and the parse fails.
bool ParseRun(int argc, wchar_t** argv, RunOptions* options) {
    options->setup = argv[2];
    options->report = argv[3];
    for (int i = 4; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg.rfind(L"select=", 0) == 0) {
            // _wtoi gives 0 for a non-number, so "select=x" selects the first entry.
            options->select = _wtoi(arg.c_str() + 7);
        } else if (arg.rfind(L"hold=", 0) == 0) {
            options->hold = arg.substr(5);
        } else if (arg == L"ok" || arg == L"cancel") {
            options->button = arg == L"ok" ? IDOK : IDCANCEL;
        } else {
            return false;
        }
    }
    return options->button != 0;
}

} // namespace

// Exits with 0 on success, 1 on failure with a line on stderr, and 2 with the usage text for a
// malformed command line.
int wmain(int argc, wchar_t** argv) {
    std::wstring command = argc > 1 ? argv[1] : L"";
    RunOptions options;
    if (command == L"run" && argc >= 5 && ParseRun(argc, argv, &options)) {
        return Run(options) ? 0 : 1;
    }
    if (command == L"resources" && argc == 5) {
        return Resources(argv[2], argv[3], argv[4]) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: setup_driver run SETUP REPORT [select=N] [hold=FILE] ok|cancel\n"
                         "       setup_driver resources SETUP LAYOUT STRINGS\n");
    return 2;
}
