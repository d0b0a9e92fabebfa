// The reference host's output write service and its service table.
#include "stream_harness.h"

#include "host_color_engine.h"
#include "host_halftone.h"
#include "host_log.h"
#include "jbig_service.h"
#include "output_sink.h"
#include "service_table.h"
#include "stream/pjl.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// The payload holds CR LF, a zero byte and a 0xFF byte, so a sink that stopped at a NUL or changed
// line ends would fail the byte comparisons.
const uint8_t kBytes[] = {'@', 'P', 'J', 'L', '\r', '\n', 0x1B, 0x00, 0xFF};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, because
// the iterator range is then empty.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Gives the expected result of two writes of kBytes: 18 bytes, kBytes followed by itself.
std::vector<uint8_t> Twice() {
    std::vector<uint8_t> both;
    for (int i = 0; i < 2; ++i)
        for (uint8_t byte : kBytes)
            both.push_back(byte);
    return both;
}

TEST(HostOutputSink, MemoryCollectsEveryByte) {
    HostOutputSink sink;
    // A default-constructed sink collects in memory. The second call must append to the first
    // call's bytes, not replace them.
    EXPECT_EQ(HostOutputWrite(&sink, kBytes, sizeof kBytes), 0);
    EXPECT_EQ(HostOutputWrite(&sink, kBytes, sizeof kBytes), 0);
    EXPECT_EQ(sink.memory(), Twice());
    // bytesWritten is cumulative over calls: 2 × 9 = 18.
    EXPECT_EQ(sink.bytesWritten(), 2 * sizeof kBytes);
}

TEST(HostOutputSink, FileOpenedByPathHoldsTheBytesAfterClose) {
    TempDir dir;
    std::string path = dir.File("path.prn");
    {
        HostOutputSink sink;
        ASSERT_EQ(sink.Open(path.c_str()), 0);
        EXPECT_EQ(sink.Write(kBytes, sizeof kBytes), 0);
        EXPECT_EQ(sink.Write(kBytes, sizeof kBytes), 0);
        // The file is read only after this scope ends, so the check covers what Close and the
        // destructor leave on disk.
        EXPECT_EQ(sink.Close(), 0);
    }
    EXPECT_EQ(ReadFile(path), Twice());
}

TEST(HostOutputSink, StdioStreamAndDescriptorAppend) {
    TempDir dir;
    std::string path = dir.File("fd.prn");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
        // The sink writes through the given descriptor but leaves it open, which is why fdopen on
        // the same descriptor still works below.
        HostOutputSink sink(fd);
        EXPECT_EQ(sink.Write(kBytes, sizeof kBytes), 0);
    }
    // Mode "ab" appends after the first sink's bytes, so the file ends with kBytes twice.
    std::FILE* file = ::fdopen(fd, "ab");
    ASSERT_NE(file, nullptr);
    {
        HostOutputSink sink(file);
        EXPECT_EQ(sink.Write(kBytes, sizeof kBytes), 0);
    }
    std::fclose(file); // the sink does not own what it was given
    EXPECT_EQ(ReadFile(path), Twice());
}

TEST(HostOutputSink, FailuresAnswerTheirErrorCode) {
    HostOutputSink missing;
    // Open answers an errno-style code, here ENOENT for a missing directory.
    EXPECT_EQ(missing.Open("/nonexistent-dir/x/job.prn"), ENOENT);
    EXPECT_NE(missing.Write(kBytes, sizeof kBytes), 0);
    // After a failed Open, writes fail and nothing falls back into the memory buffer.
    EXPECT_TRUE(missing.memory().empty());
    // -2 is not a valid descriptor, so the write must answer some nonzero code.
    HostOutputSink closed(-2);
    EXPECT_NE(closed.Write(kBytes, sizeof kBytes), 0);
    // /dev/full opens but fails each write with ENOSPC. Where the device is missing, the block is
    // skipped.
    int full = ::open("/dev/full", O_WRONLY);
    if (full >= 0) {
        HostOutputSink sink(full);
        EXPECT_EQ(sink.Write(kBytes, sizeof kBytes), ENOSPC);
        // A failed write adds nothing to bytesWritten.
        EXPECT_EQ(sink.bytesWritten(), 0u);
        ::close(full);
    }
}

TEST(HostServices, TableCarriesTheReferenceServices) {
    OxaHostServices services;
    // The table is filled with a nonzero byte pattern first, so each checked entry, including the
    // cleared unused88[0], must be written by HostServicesInit itself.
    std::memset(&services, 0x5A, sizeof services);
    HostServicesInit(&services);
    EXPECT_EQ(services.cbSize, sizeof(OxaHostServices));
    EXPECT_EQ(services.outputWrite, &HostOutputWrite);
    EXPECT_EQ(services.logSink, &HostLogSink);
    EXPECT_EQ(services.jbigCreate, &HostJbigCreate);
    EXPECT_EQ(services.jbigFree, &HostJbigFree);
    EXPECT_EQ(services.jbigStartPage, &HostJbigStartPage);
    EXPECT_EQ(services.jbigEncodeLines, &HostJbigEncodeLines);
    EXPECT_EQ(services.jbigFinish, &HostJbigFinish);
    EXPECT_EQ(services.htCreate, &HostHalftoneCreate);
    EXPECT_EQ(services.htLayoutForFormat, &HostHalftoneLayoutForFormat);
    EXPECT_EQ(services.ceInit, &HostCeInit);
    EXPECT_EQ(services.ceWorldLoad, &HostCeWorldLoad);
    EXPECT_EQ(services.unused88[0], nullptr) << "entries without a service are cleared";
}

TEST(HostServices, StreamWritesIntoTheSink) {
    // g_HostServices is process-wide. It is saved and put back so that later tests keep their own
    // table.
    OxaHostServices saved = g_HostServices;
    HostServicesInit(&g_HostServices);
    HostOutputSink sink;
    GsdStream stream{};
    // The sink is the host context that outputWrite receives. PJL bytes stay in the stream's
    // output buffer until PjlFlush sends them.
    ASSERT_EQ(GsdInit(&stream, &sink), 0);
    PjlEnterLanguage(&stream.output);
    PjlEndJob(&stream.output);
    PjlFlush(&stream.output);
    GsdRelease(&stream);
    g_HostServices = saved;
    std::string text(sink.memory().begin(), sink.memory().end());
    // The enter-language line and the EOJ line arrive in call order, with nothing between them.
    EXPECT_EQ(text, "\x1b%-12345X@PJL\r\n@PJL EOJ\r\n");
}

} // namespace
