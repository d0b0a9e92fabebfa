// The document entries: the user context, the document begin with its PJL job header, the
// document end, the job end, and the release of a document's halftone set and base profile.
#include "color/profiles.h"
#include "config/oem.h"
#include "core/entries.h"
#include "core/state.h"
#include "core/translit.h"
#include "platform/platform.h"
#include "screen/gray.h"
#include "screen/halftone.h"
#include "stream/pjl.h"
#include "support/log.h"

#include <cstring>

namespace {

constexpr char kDocBeginTag[] = "OxaDocBeginEx";
constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr uint16_t kLanguageRussian = 0x19;

// Every document prints one plane of 1 bit per pixel.
constexpr OxaFormatDesc kGray1Format = {OCM_FORMAT_GRAY1, 0, 8, 1, {{0, 2, 1, {0, 0}}}};

void ApplyPrivateData(OxaState* state, const OxaDocInfo* doc) {
    if (state->config.bIgnoreOEM != 0)
        LogMessage(LOG_WARNING, kDocBeginTag, "Ignoring OEM data");
    else if (doc == nullptr || doc->pPrivate == nullptr || doc->cbPrivate == 0)
        LogMessage(LOG_WARNING, kDocBeginTag, "OEM data missing orzero-sized");
    else
        OxaConfigApplyOEM(doc->pPrivate, doc->cbPrivate, &state->config);
}

int32_t SetUpTiffDump(OxaState* state) {
    char pattern[TIFF_PATTERN_SIZE];
    OxaTiffPatternBuild(pattern);
    std::memset(&state->tiffOptions, 0, sizeof state->tiffOptions);
    state->tiffOptions.iCompression = static_cast<int32_t>(state->config.uCompression);
    state->tiffOptions.uEncoding = state->config.uEncoding;
    int32_t result =
        OxaTiffInitialize(&state->tiff, pattern, &state->tiffOptions, state->pUserContext);
    if (result != 0)
        LogMessage(LOG_ERROR, kDocBeginTag, "Failed to initialize TIFF image file writing");
    return result;
}

// Halftone set, base profiles and TIFF dump, in this order; a failure skips the rest.
int32_t SetUpDocumentResources(OxaState* state) {
    int32_t result = HalftonesInit(state, state->config.cHalftone);
    if (result != 0) {
        LogMessage(LOG_WARNING, kDocBeginTag, "HalftonesInit failed; err: %d", result);
        return result;
    }
    result = ProfilesInit(state, state->config.cProfile);
    if (result != 0) {
        LogMessage(LOG_WARNING, kDocBeginTag, "ProfilesInit failed; err: %d", result);
        return result;
    }
    return state->config.bSaveTiffs != 0 ? SetUpTiffDump(state) : 0;
}

bool UserPrefersRussian() {
    return (PlatformUserDefaultLangId() & kPrimaryLanguageMask) == kLanguageRussian;
}

const char* CoverMode(const OxaConfig& config) {
    if (config.sFrontCover == 0)
        return "OFF";
    if (config.sFrontCover == 1)
        return "FRONT";
    return config.sBookletPrint == 0 ? "FRONTCOPY" : "FRONTBOOKLET";
}

// The key between double quotes. A double quote inside the key would end the printer's
// quoted value early, so it is dropped; the rest of the key is kept whole.
void QuoteKey(const char* key, char (&quoted)[OXA_PATH_SIZE + 3]) {
    size_t length = 0;
    quoted[length++] = '"';
    for (size_t i = 0; i < OXA_PATH_SIZE && key[i] != '\0'; ++i)
        if (key[i] != '"')
            quoted[length++] = key[i];
    quoted[length++] = '"';
    quoted[length] = '\0';
}

// name=ON followed by keyName="key" when the switch is on, else name=OFF.
void WriteKeyedSwitch(OutputBuffer* out, const char* name, const char* keyName, int32_t on,
                      const char* key) {
    if (on == 0) {
        PjlSetText(out, name, "OFF");
        return;
    }
    PjlSetText(out, name, "ON");
    char quoted[OXA_PATH_SIZE + 3];
    QuoteKey(key, quoted);
    PjlSetText(out, keyName, quoted);
}

void WriteJobOptions(OutputBuffer* out, const OxaConfig& config) {
    PjlSetText(out, "USERNAME", config.sUserName);
    PjlSetText(out, "BOOKLET", config.sBookletPrint == 1 ? "ON" : "OFF");
    PjlSetText(out, "COVER", CoverMode(config));
    WriteKeyedSwitch(out, "HOLD", "HOLDKEY", config.sHold, config.szHoldKey);
    WriteKeyedSwitch(out, "SECTION", "SECTIONKEY", config.sSection, config.szSectionKey);
}

} // namespace

int32_t OxaSetUserContext(OxaState* state, const OxaUserContextInfo* info) {
    if (info != nullptr)
        state->pUserContext = info->pUserContext;
    return 0;
}

int32_t OxaDocBeginEx(OxaState* state, const OxaDocInfo* doc) {
    state->iSide = 1;
    ApplyPrivateData(state, doc);
    state->format = kGray1Format;
    int32_t result = SetUpDocumentResources(state);

    OutputBuffer* out = &state->stream.output;
    PjlEnterLanguage(out);
    PjlSetText(out, "DRIVERTYPE", "XPS");
    PjlSetText(out, "COMPRESS", "JBIG");
    GrayTablesInit(state->grayTables, state->config.sContrast, state->config.sBrightness);
    if (UserPrefersRussian())
        UserNameTransliterate(state->config.sUserName);
    WriteJobOptions(out, state->config);
    return result;
}

int32_t OxaDocRelease(OxaState* state) {
    HalftonesRelease(state);
    return ProfilesRelease(state);
}

int32_t OxaDocEnd(OxaState* state) {
    state->iPaperWidth = 0;
    state->iPaperLength = 0;
    OxaDocRelease(state);
    if (state->config.dmCopies > 1 && state->config.dmCollate == 1)
        PjlCopyEnd(&state->stream.output);
    return 0;
}

int32_t OxaJobEnd(OxaState* state) {
    OutputBuffer* out = &state->stream.output;
    PjlEndJob(out);
    PjlExit(out);
    PjlFlush(out);
    return 0;
}
