// The PJL primitives, byte for byte, with the control-byte filter and lines of any length.
#include "stream_harness.h"

#include "stream/pjl.h"

namespace {

using Pjl = StreamHarness;

const std::string kUel = "\x1b%-12345X";

TEST_F(Pjl, EnterLanguageAndDriverTypeArriveAsOneHostWrite) {
    PjlEnterLanguage(out);
    PjlSetText(out, "DRIVERTYPE", "XPS");
    // Both lines wait in the output buffer; nothing reaches the host before the flush.
    EXPECT_EQ(writeCalls, 0u);
    EXPECT_EQ(PjlFlush(out), 1);
    // Spells out the expected opening bytes in a table of their own, apart from kUel.
    const uint8_t enter[] = {0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35,
                             0x58, 0x40, 0x50, 0x4A, 0x4C, 0x0D, 0x0A};
    std::string expected(reinterpret_cast<const char*>(enter), sizeof enter);
    expected += "@PJL SET DRIVERTYPE=XPS\r\n";
    ASSERT_EQ(writeSizes.size(), 1u);
    EXPECT_EQ(Text(), expected);
}

struct LineCase {
    const char* name;
    int32_t (*write)(OutputBuffer*);
    std::string bytes;
};

TEST_F(Pjl, FixedLinesAreExact) {
    const LineCase cases[] = {
        {"enter", PjlEnterLanguage, kUel + "@PJL\r\n"},
        {"copyend", PjlCopyEnd, "@PJL COPYEND\r\n"},
        {"eoj", PjlEndJob, "@PJL EOJ\r\n"},
        {"exit", PjlExit, kUel + "\r\n"},
    };
    for (const LineCase& c : cases) {
        ClearWritten();
        // Each fixed primitive answers 1 on success.
        EXPECT_EQ(c.write(out), 1) << c.name;
        PjlFlush(out);
        EXPECT_EQ(Text(), c.bytes) << c.name;
    }
}

TEST_F(Pjl, IntegersInSignedDecimal) {
    // INT32_MIN has no positive counterpart, so its digits must come out without the value being
    // negated.
    const std::pair<int32_t, std::string> cases[] = {
        {0, "0"},
        {32768, "32768"},
        {-1, "-1"},
        {INT32_MIN, "-2147483648"},
        {INT32_MAX, "2147483647"},
    };
    for (const auto& [value, digits] : cases) {
        ClearWritten();
        PjlSetInt(out, "DOTCOUNT", value);
        PjlFlush(out);
        EXPECT_EQ(Text(), "@PJL SET DOTCOUNT=" + digits + "\r\n");
    }
}

TEST_F(Pjl, TextValueKeepsQuotesAndHighBytesButLosesControlBytes) {
    // CR, LF, ESC, TAB and DEL are dropped, while quotes, '@' and '%' stay. The value therefore
    // stays on its one SET line.
    PjlSetText(out, "HOLDKEY", "\"12\r\n@PJL ENTER LANGUAGE=X\x1b%-12345X\t\x7f\"");
    // Bytes above 127 pass through unchanged.
    PjlSetText(out, "USERNAME", "Jos\xe9 M\xfcller");
    PjlFlush(out);
    EXPECT_EQ(Text(), "@PJL SET HOLDKEY=\"12@PJL ENTER LANGUAGE=X%-12345X\"\r\n"
                      "@PJL SET USERNAME=Jos\xe9 M\xfcller\r\n");
}

TEST_F(Pjl, ValueOfOnlyControlBytesLeavesAnEmptyValue) {
    PjlSetText(out, "USERNAME", "\r\n\x1b");
    PjlFlush(out);
    EXPECT_EQ(Text(), "@PJL SET USERNAME=\r\n");
}

TEST_F(Pjl, LongLinesAreWrittenWhole) {
    // Around the 128-byte work area: "@PJL SET USERNAME=" is 18 bytes, CR LF 2 more.
    for (size_t length : {107u, 108u, 109u, 259u, 5000u}) {
        ClearWritten();
        std::string name(length, 'n');
        for (size_t i = 0; i < length; ++i)
            name[i] = static_cast<char>('a' + i % 26);
        EXPECT_EQ(PjlSetText(out, "USERNAME", name.c_str()), 1);
        PjlFlush(out);
        EXPECT_EQ(Text(), "@PJL SET USERNAME=" + name + "\r\n") << length;
    }
}

TEST_F(Pjl, LongValueIsFilteredToo) {
    std::string value(300, 'x');
    // The LF sits beyond the work area, yet is still removed, leaving 299 x's.
    value[200] = '\n';
    PjlSetText(out, "SECTIONKEY", value.c_str());
    PjlFlush(out);
    EXPECT_EQ(Text(), "@PJL SET SECTIONKEY=" + std::string(299, 'x') + "\r\n");
}

TEST_F(Pjl, PrimitivesAnswerZeroAndWriteNothingAfterAFailure) {
    // The first host write fails with 4. After that, each primitive answers 0 and no further host
    // write happens.
    FailWritesFrom(1, 4);
    PjlSetText(out, "A", "b");
    EXPECT_EQ(PjlFlush(out), 0);
    EXPECT_EQ(PjlSetInt(out, "QTY", 2), 0);
    EXPECT_EQ(PjlEndJob(out), 0);
    EXPECT_EQ(PjlExit(out), 0);
    EXPECT_EQ(PjlFlush(out), 0);
    EXPECT_EQ(writeCalls, 1u);
}

} // namespace
