// A fake host that drives one job through the plug-in's operation table, with a JBIG encoder
// that accepts every page and line but produces no output, so that the printer stream holds
// exactly the PJL lines of the lifecycle, and with the reference host's halftone services and
// colour engine. Lines of the stream are read back split at CR LF.
#pragma once

#include "core/state.h"
#include "host_color_engine.h"
#include "host_halftone.h"
#include "platform/platform.h"
#include "support/fake_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace jobtest {

inline void* SilentEncoderCreate(uint32_t, uint32_t, OxaChunkOutputFn, void*) {
    static int encoder;
    return &encoder;
}
inline void SilentEncoderFree(void*) {}
inline int32_t SilentEncoderStartPage(void*, const uint32_t*, uint32_t) {
    return 0;
}
inline int32_t SilentEncoderEncode(void*, const uint8_t*, uint32_t, int32_t) {
    return 0;
}
inline void SilentEncoderFinish(void*) {}

inline const char kEnter[] = "\x1b%-12345X@PJL";
inline const char kExit[] = "\x1b%-12345X";

class JobHost {
  public:
    JobHost() {
        OxaHostServices& s = host.services();
        s.jbigCreate = &SilentEncoderCreate;
        s.jbigFree = &SilentEncoderFree;
        s.jbigStartPage = &SilentEncoderStartPage;
        s.jbigEncodeLines = &SilentEncoderEncode;
        s.jbigFinish = &SilentEncoderFinish;
        HostHalftoneFillServices(&s);
        HostColorEngineFillServices(&s);
        EXPECT_EQ(host.Initialize(nullptr), 0);
    }
    // A host ends every document: the halftone set it made for the plug-in goes back to it.
    ~JobHost() {
        if (host.state() != nullptr)
            DocRelease();
    }
    JobHost(const JobHost&) = delete;
    JobHost& operator=(const JobHost&) = delete;

    OxaState* state() const { return host.state(); }
    OxaConfig& config() const { return host.state()->config; }

    int32_t UserContext(void* value) {
        OxaUserContextInfo info{};
        info.pUserContext = value;
        return host.Call<OxaOpSetUserContext>(OXA_OP_SET_USER_CONTEXT, &info);
    }
    int32_t DocBegin(const uint8_t* privateData = nullptr, uint32_t size = 0) {
        OxaDocInfo doc{};
        doc.pPrivate = privateData;
        doc.cbPrivate = size;
        return host.Call<OxaOpDocBeginEx>(OXA_OP_DOC_BEGIN_EX, &doc);
    }
    int32_t SheetBegin(const OxaSheetInfo& sheet) {
        return host.Call<OxaOpSheetBegin>(OXA_OP_SHEET_BEGIN, &sheet);
    }
    int32_t SideBegin(OxaRect rect) {
        OxaSideInfo side{};
        side.rect = rect;
        return host.Call<OxaOpSideBeginEx>(OXA_OP_SIDE_BEGIN_EX, &side);
    }
    int32_t Band(const OxaBandDesc& band) { return host.Call<OxaOpBand>(OXA_OP_BAND, &band); }
    int32_t SideEnd() { return host.Call<OxaOpPlain>(OXA_OP_SIDE_END); }
    int32_t SheetEnd() { return host.Call<OxaOpPlain>(OXA_OP_SHEET_END); }
    int32_t DocEnd() { return host.Call<OxaOpPlain>(OXA_OP_DOC_END); }
    int32_t DocRelease() { return host.Call<OxaOpPlain>(OXA_OP_DOC_RELEASE); }
    int32_t JobEnd() { return host.Call<OxaOpPlain>(OXA_OP_JOB_END); }

    // One side on an open sheet: begin, end.
    int32_t Side(OxaRect rect) {
        EXPECT_EQ(SideBegin(rect), 0);
        return SideEnd();
    }

    // The stream so far, split into lines without their CR LF.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::string text = host.OutputText();
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()) << "stream does not end with CR LF";
        return lines;
    }

    FakeHost host;
};

inline OxaSheetInfo Sheet(int32_t dpiX, int32_t dpiY, int32_t widthMils, int32_t lengthMils,
                          int16_t mediaSource = 0, const char* mediaName = "") {
    OxaSheetInfo sheet{};
    sheet.iDpiX = dpiX;
    sheet.iDpiY = dpiY;
    sheet.iPaperWidth = widthMils;
    sheet.iPaperLength = lengthMils;
    sheet.sMediaSource = mediaSource;
    sheet.pMediaName = mediaName;
    return sheet;
}

inline OxaSheetInfo LetterSheet(int16_t mediaSource = 0) {
    return Sheet(600, 600, 8500, 11000, mediaSource);
}

inline constexpr OxaRect kLetterSide = {0, 0, 5100, 6600};

// Indices of the lines equal to `line`.
inline std::vector<size_t> Find(const std::vector<std::string>& lines, const std::string& line) {
    std::vector<size_t> found;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line)
            found.push_back(i);
    return found;
}

// The lines of side `n` (from 0): from its PAGESTATUS=START to its PAGESTATUS=END.
inline std::vector<std::string> SideLines(const std::vector<std::string>& lines, size_t n) {
    auto starts = Find(lines, "@PJL SET PAGESTATUS=START");
    auto ends = Find(lines, "@PJL SET PAGESTATUS=END");
    if (n >= starts.size() || n >= ends.size())
        return {};
    return {lines.begin() + static_cast<ptrdiff_t>(starts[n]),
            lines.begin() + static_cast<ptrdiff_t>(ends[n]) + 1};
}

// The lines written between the end of the job header (or of the previous side) and the
// start of side `n`: the media lines of a sheet begin.
inline std::vector<std::string> LinesBeforeSide(const std::vector<std::string>& lines, size_t n) {
    auto starts = Find(lines, "@PJL SET PAGESTATUS=START");
    if (n >= starts.size())
        return {};
    size_t from = starts[n];
    while (from > 0 && lines[from - 1] != "@PJL SET PAGESTATUS=END" &&
           lines[from - 1].rfind("@PJL SET SECTION", 0) != 0)
        --from;
    return {lines.begin() + static_cast<ptrdiff_t>(from),
            lines.begin() + static_cast<ptrdiff_t>(starts[n])};
}

#ifndef _WIN32
// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (hadOld_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    bool hadOld_ = false;
    std::string old_;
};
#endif

// The user's language (a LANGID text such as "0x0419") for the life of the object: OXA_LANGID
// on POSIX. Windows takes it from the system; there `active()` tells whether the system's
// language is the one wanted.
class ScopedUserLanguage {
  public:
#ifdef _WIN32
    explicit ScopedUserLanguage(const char* langId)
        : active_(PlatformUserDefaultLangId() == std::strtoul(langId, nullptr, 0)) {}
#else
    explicit ScopedUserLanguage(const char* langId) : env_("OXA_LANGID", langId) {}
#endif
    bool active() const {
        return active_;
    }

  private:
#ifdef _WIN32
    bool active_;
#else
    ScopedEnv env_;
    bool active_ = true;
#endif
};

// Sets the user's language for the rest of the test, or skips the test where it cannot be set.
#define OXA_WITH_USER_LANGUAGE(langId)                                                             \
    ::jobtest::ScopedUserLanguage userLanguage_(langId);                                           \
    if (!userLanguage_.active())                                                                   \
    GTEST_SKIP() << "the user's language " << (langId)                                             \
                 << " is the system's on Windows, and the system has another"

} // namespace jobtest
