/*
 * Records what a GsdStream sends to the host. SetUp saves the process-wide service table, replaces
 * it with one that holds only the recorder's write and log entries, and starts the stream with the
 * fixture as host context. TearDown releases the stream before putting the table back. Write
 * counts every call and, from the configured call on, answers the failure code instead of
 * recording. Log finds the fixture through a file-level pointer, because its signature has no
 * context.
 */
#include "stream_harness.h"

#include <cstdarg>
#include <cstdio>

namespace {
// Null outside a test, so log lines arriving then are dropped.
StreamHarness* g_current = nullptr;
}

void StreamHarness::SetUp() {
    saved_ = g_HostServices;
    // A zeroed table leaves every service other than write and log empty, until a test adds what
    // it needs.
    g_HostServices = OxaHostServices{};
    g_HostServices.cbSize = sizeof(OxaHostServices);
    g_HostServices.outputWrite = &StreamHarness::Write;
    g_HostServices.logSink = &StreamHarness::Log;
    g_current = this;
    ASSERT_EQ(GsdInit(&stream, this), 0);
}

void StreamHarness::TearDown() {
    GsdRelease(&stream);
    g_HostServices = saved_;
    g_current = nullptr;
}

bool StreamHarness::HasLog(const std::string& tag, const std::string& text) const {
    for (const RecordedLog& line : logs)
        if (line.level == 1 && line.tag == tag && line.text == text)
            return true;
    return false;
}

int32_t StreamHarness::Write(void* hostContext, const uint8_t* bytes, uint32_t length) {
    auto* self = static_cast<StreamHarness*>(hostContext);
    ++self->writeCalls;
    // failFrom_ 0 never fails. FailWritesFrom(2, -1) lets the first call through and fails every
    // later one.
    if (self->failFrom_ != 0 && self->writeCalls >= self->failFrom_)
        return self->failCode_;
    self->written.insert(self->written.end(), bytes, bytes + length);
    self->writeSizes.push_back(length);
    return 0;
}

void StreamHarness::Log(int32_t level, const char* tag, const char* format, va_list args) {
    char text[1024];
    // Text longer than 1023 characters is cut off by vsnprintf.
    std::vsnprintf(text, sizeof text, format, args);
    if (g_current != nullptr)
        g_current->logs.push_back({level, tag, text});
}

OxaFormatDesc Gray1Format(uint32_t planes, uint32_t bitsPerPixel) {
    OxaFormatDesc format{};
    format.uFormat = OCM_FORMAT_GRAY1;
    format.uPlanes = planes;
    // At most OXA_MAX_PLANES entries are filled, while uPlanes keeps the count asked for.
    for (uint32_t i = 0; i < planes && i < OXA_MAX_PLANES; ++i) {
        format.planes[i].uIndex = i;
        format.planes[i].uBitsPerPixel = bitsPerPixel;
    }
    return format;
}

OxaBandPlane BandPlane(uint8_t* data, int32_t width, int32_t rows, int32_t stride) {
    OxaBandPlane plane{};
    plane.ucBitsPerPixel = 1;
    // Null data marks the plane as having no data.
    plane.uPresent = data != nullptr ? 1 : 0;
    plane.iWidth = width;
    plane.iRows = rows;
    plane.iStride = stride;
    plane.pData = data;
    return plane;
}
