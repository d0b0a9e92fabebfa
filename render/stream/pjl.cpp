#include "stream/pjl.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr size_t kWorkAreaSize = 128;
constexpr char kEsc = 0x1B;

// Gathers one line in a 128-byte work area and writes it with one OutputBufferWrite. A line
// longer than the area (a long user name, say) goes out in area-sized pieces instead of being
// cut, so every line reaches the stream whole.
class PjlLine {
  public:
    explicit PjlLine(OutputBuffer* out) : out_(out) {}

    PjlLine& Add(const char* text, size_t length) {
        while (length > 0) {
            if (fill_ == kWorkAreaSize)
                WriteArea();
            size_t taken = std::min(kWorkAreaSize - fill_, length);
            std::memcpy(area_ + fill_, text, taken);
            fill_ += taken;
            text += taken;
            length -= taken;
        }
        return *this;
    }
    PjlLine& Add(const char* text) { return Add(text, text != nullptr ? std::strlen(text) : 0); }

    // A value comes from job data or the INI file: a control byte in it could end the line
    // and smuggle in printer commands, so such bytes are dropped and the rest kept as it is.
    PjlLine& AddValue(const char* value) {
        if (value == nullptr)
            return *this;
        for (const char* run = value; *run != '\0';) {
            size_t length = 0;
            while (run[length] != '\0' && !IsControl(run[length]))
                ++length;
            Add(run, length);
            run += length;
            while (*run != '\0' && IsControl(*run))
                ++run;
        }
        return *this;
    }

    int32_t End() {
        Add("\r\n", 2);
        WriteArea();
        return result_;
    }

  private:
    static bool IsControl(char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    }
    void WriteArea() {
        result_ = OutputBufferWrite(out_, area_, static_cast<uint32_t>(fill_));
        fill_ = 0;
    }

    OutputBuffer* out_;
    char area_[kWorkAreaSize] = {};
    size_t fill_ = 0;
    int32_t result_ = 1;
};

} // namespace

int32_t PjlEnterLanguage(OutputBuffer* out) {
    return PjlLine(out).Add(&kEsc, 1).Add("%-12345X@PJL").End();
}

int32_t PjlSetText(OutputBuffer* out, const char* name, const char* value) {
    return PjlLine(out).Add("@PJL SET ").Add(name).Add("=").AddValue(value).End();
}

int32_t PjlSetInt(OutputBuffer* out, const char* name, int32_t value) {
    char digits[16];
    auto converted = std::to_chars(digits, digits + sizeof digits, value);
    return PjlLine(out)
        .Add("@PJL SET ")
        .Add(name)
        .Add("=")
        .Add(digits, static_cast<size_t>(converted.ptr - digits))
        .End();
}

int32_t PjlCopyEnd(OutputBuffer* out) {
    return PjlLine(out).Add("@PJL COPYEND").End();
}

int32_t PjlEndJob(OutputBuffer* out) {
    return PjlLine(out).Add("@PJL EOJ").End();
}

int32_t PjlExit(OutputBuffer* out) {
    return PjlLine(out).Add(&kEsc, 1).Add("%-12345X").End();
}

int32_t PjlFlush(OutputBuffer* out) {
    return OutputBufferFlush(out);
}
