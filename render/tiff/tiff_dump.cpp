#include "tiff/tiff_dump.h"

#include "core/status.h"
#include "platform/tiff_files.h"
#include "support/log.h"
#include "support/mem.h"
#include "tiff/tiff_band.h"
#include "tiff/tiff_layout.h"
#include "tiff/tiff_profile.h"

#include <tiffio.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kLzwIndex = 4;
constexpr int32_t kPackBitsIndex = 1;
constexpr uint32_t kCompressionByIndex[] = {COMPRESSION_NONE, COMPRESSION_PACKBITS,
                                            COMPRESSION_DEFLATE, COMPRESSION_ADOBE_DEFLATE,
                                            COMPRESSION_LZW};

bool CompressionInRange(int32_t index) {
    return index >= 0 && index <= kLzwIndex;
}

bool NamesProfile(const QuelDataLoc& location) {
    return location.uKind != 0 || location.pData != nullptr;
}

char* CopyText(const char* text) {
    size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemAlloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

void ReleaseOwned(OxaTiff* dump) {
    MemFree(dump->pScan);
    MemFree(dump->pPattern);
    MemFree(dump->pProfile);
}

// The common fields every file carries, in the order the reader expects to meet them.
void SetCommonTags(TIFF* tif, const int32_t dpi[2], const uint32_t size[2], uint32_t compression) {
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(dpi[0]));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(dpi[1]));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, size[0]);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, size[1]);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE)
        TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

// Explicit per-file options name their own profile, loaded now; otherwise the profile the
// dump state copied at initialisation (its location may no longer be valid) is embedded. An
// empty profile is no profile.
void SetProfile(TiffFile* file, const OxaTiffOptions* explicitOptions) {
    if (explicitOptions != nullptr && NamesProfile(explicitOptions->profile)) {
        uint64_t count = 0;
        uint8_t* bytes = TiffProfileLoad(&explicitOptions->profile, &count);
        if (bytes != nullptr && count != 0) {
            TIFFSetField(file->pTiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(count), bytes);
            MemFree(bytes);
            return;
        }
        MemFree(bytes);
    }
    const OxaTiff* dump = file->pDump;
    if (dump->pProfile != nullptr && dump->cbProfile != 0)
        TIFFSetField(file->pTiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(dump->cbProfile),
                     dump->pProfile);
}

// A side's file is created with the rights of the user the host names (the user context
// value). When that identity cannot be taken, the error is logged and no file is created: the
// driver's own identity is often a privileged one.
bool BeginAsUser(void* identity, void** saved) {
    if (identity == nullptr)
        return true;
    uint32_t error = PlatformTiffImpersonate(identity, saved);
    if (error != 0)
        LogMessage(LOG_ERROR, "TiffOpenV", "Failed to impersonate user for TIFF image; err: %d",
                   static_cast<int>(error));
    return error == 0;
}

void EndAsUser(void* identity, void* saved) {
    if (identity != nullptr)
        PlatformTiffRevertIdentity(saved);
}

// One of libtiff's messages about `file`, as a log line of the tag "TIFF".
void LogTiffMessage(int32_t level, const TiffFile* file, const char* module, const char* format,
                    va_list args) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    LogMessage(level, "TIFF", "%s; module: %s; nm: %s", text, LogText(module), file->cName);
}

// libtiff's handlers for the dump's files. A plug-in never writes to standard error, where
// libtiff's own handlers would: answering 1 keeps the message from them. A file that fails
// usually fails on every row that follows (a full disk), so only its first error is logged.
int OnTiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* file = static_cast<TiffFile*>(user);
    if (!file->bFailed)
        LogTiffMessage(LOG_ERROR, file, module, format, args);
    file->bFailed = true;
    return 1;
}

int OnTiffWarning(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* file = static_cast<TiffFile*>(user);
    for (const char*& warned : file->warned) {
        if (warned == format)
            return 1;
        if (warned == nullptr) {
            warned = format;
            LogTiffMessage(LOG_WARNING, file, module, format, args);
            return 1;
        }
    }
    return 1;
}

// Creates the file with libtiff's messages about it routed to the handlers above.
TIFF* CreateDumpFile(TiffFile* file) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, file);
    TIFF* tif = PlatformTiffCreate(file->cName, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

} // namespace

char* OxaTiffOutputDir(char* folder) {
    PlatformTiffOutputDir(folder, TIFF_NAME_SIZE);
    return folder;
}

// The folder comes from outside: a '%' in it must not act as a directive when the pattern is
// formatted, so each one is doubled.
void OxaTiffPatternBuild(char* pattern) {
    char folder[TIFF_NAME_SIZE];
    char* out = pattern;
    for (const char* in = OxaTiffOutputDir(folder); *in != '\0'; ++in) {
        if (*in == '%')
            *out++ = '%';
        *out++ = *in;
    }
    std::strcpy(out, "gsm%d.sht%03d.%d.tif");
}

int32_t OxaTiffInitialize(OxaTiff* dump, const char* pattern, const OxaTiffOptions* options,
                          void* userContext) {
    static const char kTag[] = "OxaTiffInitialize";
    ReleaseOwned(dump);
    *dump = {};
    if (options != nullptr) {
        dump->options = *options;
    } else {
        dump->options.iCompression = kLzwIndex;
        dump->options.ucFill = 128;
    }
    if (!CompressionInRange(dump->options.iCompression)) {
        LogMessage(LOG_WARNING, kTag, "Unknown compression requested; cmp: %d; defaulting to LZW",
                   dump->options.iCompression);
        dump->options.iCompression = kLzwIndex;
    }
    TiffConvertersInit(&dump->converters);
    if (pattern != nullptr) {
        dump->pPattern = CopyText(pattern);
        if (dump->pPattern == nullptr) {
            LogMessage(LOG_ERROR, kTag, "Failed to duplicate destination pattern");
            return OXA_E_NO_MEMORY;
        }
    }
    if (NamesProfile(dump->options.profile))
        dump->pProfile = TiffProfileLoad(&dump->options.profile, &dump->cbProfile);
    dump->pUserContext = userContext;
    return 0;
}

void OxaTiffDeinitialize(OxaTiff* dump) {
    ReleaseOwned(dump);
    *dump = {};
}

TiffFile* TiffOpenV(OxaTiff* dump, va_list values) {
    static const char kTag[] = "TiffOpenV";
    auto* file = static_cast<TiffFile*>(MemAllocZero(sizeof(TiffFile)));
    if (file == nullptr) {
        LogMessage(LOG_ERROR, kTag, "Failed to allocate Tiff tracking state");
        return nullptr;
    }
    file->pDump = dump;
    if (dump->pPattern == nullptr) {
        MemFree(file);
        return nullptr;
    }
    int length = std::vsnprintf(file->cName, sizeof file->cName, dump->pPattern, values);
    // A name that does not fit would name another file: it is not created.
    bool fits = length >= 0 && static_cast<unsigned>(length) < sizeof file->cName;
    void* savedIdentity = nullptr;
    if (fits && !BeginAsUser(dump->pUserContext, &savedIdentity)) {
        MemFree(file);
        return nullptr;
    }
    file->pTiff = fits ? CreateDumpFile(file) : nullptr;
    if (fits)
        EndAsUser(dump->pUserContext, savedIdentity);
    if (file->pTiff == nullptr) {
        LogMessage(LOG_ERROR, kTag, "Failed to create TIFF lib object; nm: %s", file->cName);
        MemFree(file);
        return nullptr;
    }
    return file;
}

int32_t TiffSetFields(TiffFile* file, const int32_t origin[2], const int32_t dpi[2],
                      const uint32_t size[2], const OxaFormatDesc* format,
                      const OxaTiffOptions* options) {
    file->iRowOrigin = origin[1];
    file->iNextRow = origin[1];
    file->uWidth = size[0];
    file->uLength = size[1];
    file->format = *format;
    file->options = options != nullptr ? *options : file->pDump->options;
    if (!CompressionInRange(file->options.iCompression)) {
        LogMessage(LOG_ERROR, "TiffSetFields",
                   "Unknown compression requested; cmp: %d; defaulting to Packbits",
                   file->options.iCompression);
        file->options.iCompression = kPackBitsIndex;
    }
    file->uCompression = kCompressionByIndex[file->options.iCompression];
    SetCommonTags(file->pTiff, dpi, size, file->uCompression);
    SetProfile(file, options);
    return TiffSetLayout(file);
}

int32_t TiffAssertScanBuf(TiffFile* file) {
    OxaTiff* dump = file->pDump;
    if (dump->cbScan >= file->cbScanLine)
        return 1;
    auto* grown = static_cast<uint8_t*>(MemRealloc(dump->pScan, file->cbScanLine));
    if (grown == nullptr) {
        LogMessage(LOG_ERROR, "TiffAssertScanBuf", "Failed to resize global scan buffer; sz: %u",
                   file->cbScanLine);
        return 0;
    }
    dump->pScan = grown;
    dump->cbScan = file->cbScanLine;
    return 1;
}

TiffFile* TiffCreate(OxaTiff* dump, const int32_t origin[2], const int32_t dpi[2],
                     const uint32_t size[2], const OxaFormatDesc* format,
                     const OxaTiffOptions* options, ...) {
    va_list values;
    va_start(values, options);
    TiffFile* file = TiffOpenV(dump, values);
    va_end(values);
    if (file == nullptr)
        return nullptr;
    if (TiffSetFields(file, origin, dpi, size, format, options) != 0 ||
        TiffAssertScanBuf(file) == 0) {
        TIFFClose(file->pTiff);
        MemFree(file);
        return nullptr;
    }
    return file;
}

void TiffFinish(TiffFile* file) {
    int64_t written = int64_t{file->iNextRow} - file->iRowOrigin;
    if (written < file->uLength)
        TiffPadRows(file, static_cast<uint32_t>(file->uLength - written));
    TIFFSetField(file->pTiff, TIFFTAG_IMAGELENGTH,
                 static_cast<uint32_t>(int64_t{file->iNextRow} - file->iRowOrigin));
    TIFFClose(file->pTiff);
    MemFree(file);
}
