// Test support for the TIFF dump: a scratch folder, the plug-in's log lines captured in this
// test program, and the checks run on produced files (libtiff read-back and tiffinfo).
#pragma once

#include "core/host_copy.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tifftest {

// The separator the dump adds to a configured folder that ends without one.
#ifdef _WIN32
inline const std::string kAddedSeparator = "\\";
#else
inline const std::string kAddedSeparator = "/";
#endif

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir() {
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            auto candidate =
                std::filesystem::temp_directory_path() / ("oxa-tiff-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                path_ = candidate.string();
        }
#else
        std::string templ = (std::filesystem::temp_directory_path() / "oxa-tiff-XXXXXX").string();
        std::vector<char> buffer(templ.begin(), templ.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
            path_ = buffer.data();
#endif
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const {
        return path_;
    }
    std::string operator/(const std::string& name) const {
        return path_ + "/" + name;
    }

  private:
    std::string path_;
};

struct CapturedLog {
    int32_t level;
    std::string tag;
    std::string text;
};

// Routes LogMessage of the code linked into this program to a list while alive.
class LogCapture {
  public:
    LogCapture() {
        lines().clear();
        previous_ = g_HostServices.logSink;
        g_HostServices.logSink = Sink;
    }
    ~LogCapture() { g_HostServices.logSink = previous_; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static std::vector<CapturedLog>& lines() {
        static std::vector<CapturedLog> captured;
        return captured;
    }
    bool Has(int32_t level, const std::string& tag, const std::string& text) const {
        for (const CapturedLog& line : lines())
            if (line.level == level && line.tag == tag && line.text == text)
                return true;
        return false;
    }
    void Clear() { lines().clear(); }

  private:
    static void Sink(int32_t level, const char* tag, const char* format, va_list args) {
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        lines().push_back({level, tag, text});
    }
    OxaLogSink previous_ = nullptr;
};

#ifdef _WIN32
// Windows has no tiffinfo: the same reading in this program, every directory and every strip
// decoded with libtiff; answers what libtiff complained about.
inline std::string& TiffComplaints() {
    static std::string complaints;
    return complaints;
}

inline void CollectTiffComplaint(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    TiffComplaints() += std::string(module != nullptr ? module : "") + ": " + text + "\n";
}

inline std::string TiffinfoComplaints(const std::string& path) {
    TiffComplaints().clear();
    TIFFErrorHandler previousError = TIFFSetErrorHandler(CollectTiffComplaint);
    TIFFErrorHandler previousWarning = TIFFSetWarningHandler(CollectTiffComplaint);
    if (TIFF* tif = TIFFOpen(path.c_str(), "r")) {
        std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(tif)) + 1);
        do {
            strip.resize(static_cast<size_t>(TIFFStripSize(tif)) + 1);
            for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
                if (TIFFReadEncodedStrip(tif, s, strip.data(), -1) < 0)
                    TiffComplaints() += "strip " + std::to_string(s) + " unreadable\n";
        } while (TIFFReadDirectory(tif));
        TIFFClose(tif);
    } else {
        TiffComplaints() += "cannot open " + path + "\n";
    }
    TIFFSetErrorHandler(previousError);
    TIFFSetWarningHandler(previousWarning);
    return TiffComplaints();
}
#else
// tiffinfo reads the whole file, decoding every strip; answers what it wrote to stderr and
// records whether it failed to run at all.
inline std::string TiffinfoComplaints(const std::string& path) {
    std::string command = "tiffinfo -D '" + path + "' 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "could not run tiffinfo";
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    int status = pclose(pipe);
    if (status != 0)
        output += "tiffinfo exit status " + std::to_string(status);
    return output;
}
#endif

} // namespace tifftest
