/*
 * Fills the reference host's service table, then swaps in static wrappers that count the halftone
 * sets, JBIG encoders and colour engines the plug-in holds, and fail when told to. Wrappers with
 * no host context reach the live instance through a file-wide pointer. The constructor sets that
 * pointer and the destructor clears it, so the newest FaultHost receives those calls until any
 * FaultHost is destroyed. Create wrappers add one for each non-null object and free wrappers take
 * one away for each non-null object, so a job that gives everything back ends at zero.
 * TrackedPluginMemory moves the plug-in's allocations into the tracked heap pool with the fail-at
 * switch off, and undoes that when it goes.
 */
#include "reliability/fault_host.h"

#include "host_color_engine.h"
#include "host_halftone.h"
#include "jbig_service.h"
#include "service_table.h"
#include "support/mem.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {
// Set by the constructor and cleared by every destructor; the wrappers that get no hostContext
// find the host only through this.
FaultHost* g_current = nullptr;
}

FaultHost::FaultHost() {
    // The reference services go in first, so every entry not replaced below stays the reference
    // host's.
    HostServicesInit(&services_);
    services_.outputWrite = &FaultHost::Write;
    services_.logSink = &FaultHost::Log;
    services_.htCreate = &FaultHost::HalftoneCreate;
    services_.htFree = &FaultHost::HalftoneFree;
    services_.htLoad = &FaultHost::HalftoneLoad;
    services_.htLayoutFromBand = &FaultHost::LayoutFromBand;
    services_.htLayoutForFormat = &FaultHost::LayoutForFormat;
    services_.jbigCreate = &FaultHost::JbigCreate;
    services_.jbigFree = &FaultHost::JbigFree;
    services_.jbigStartPage = &FaultHost::JbigStartPage;
    services_.ceInit = &FaultHost::EngineInit;
    services_.ceDeinit = &FaultHost::EngineDeinit;
    g_current = this;
}

FaultHost::~FaultHost() {
    g_current = nullptr;
}

FaultHost& FaultHost::Current() {
    // Precondition: a FaultHost exists; the pointer is dereferenced as it stands.
    return *g_current;
}

int32_t FaultHost::Write(void* hostContext, const uint8_t* bytes, uint32_t length) {
    auto* host = static_cast<FaultHost*>(hostContext);
    // The count goes up before the check, so with failWriteAt_ 3 the third call answers failCode_
    // and keeps nothing, while the calls before and after it succeed; failWriteAt_ 0 never matches
    // because the first call already counts 1.
    if (++host->writeCalls_ == host->failWriteAt_)
        return host->failCode_;
    host->output_.insert(host->output_.end(), bytes, bytes + length);
    host->writeSizes_.push_back(length);
    return 0;
}

void FaultHost::Log(int32_t level, const char* tag, const char* format, va_list args) {
    char text[1024];
    // Messages longer than 1023 characters are cut. A null tag is stored as an empty string, so
    // tag comparisons stay defined.
    std::vsnprintf(text, sizeof text, format, args);
    Current().logs_.push_back({level, tag != nullptr ? tag : "", text});
}

void* FaultHost::HalftoneCreate() {
    if (Current().fault_ == HostFault::HalftoneCreate)
        return nullptr;
    void* set = HostHalftoneCreate();
    // Adding the bool counts an object only when the reference host made one; an injected null
    // adds nothing.
    Current().liveObjects_ += set != nullptr;
    return set;
}

void FaultHost::HalftoneFree(void* set) {
    // Like the create wrapper, this counts only non-null sets, so freeing null leaves the balance
    // unchanged.
    Current().liveObjects_ -= set != nullptr;
    HostHalftoneFree(set);
}

int32_t FaultHost::HalftoneLoad(void* set, const QuelDataLoc* loc, const OxaFormatDesc* format,
                                uint32_t planes, void* workArea) {
    if (Current().fault_ == HostFault::HalftoneLoad)
        return kInjectedLoadError;
    return HostHalftoneLoad(set, loc, format, planes, workArea);
}

int32_t FaultHost::LayoutFromBand(void* set, void* hostContext, const OxaBandDesc* band,
                                  OxaBandLayout* layout) {
    // Recorded so that the driver can screen colour bands with the same set the plug-in chose; the
    // layout itself comes unchanged from the reference host.
    Current().screeningSet_ = set;
    return HostHalftoneLayoutFromBand(set, hostContext, band, layout);
}

int32_t FaultHost::LayoutForFormat(void* set, void* hostContext, const int32_t* geometry,
                                   OxaBandLayout* layout) {
    Current().screeningSet_ = set;
    return HostHalftoneLayoutForFormat(set, hostContext, geometry, layout);
}

void* FaultHost::JbigCreate(uint32_t bitsPerLine, uint32_t zero, OxaChunkOutputFn output,
                            void* context) {
    if (Current().fault_ == HostFault::JbigCreate)
        return nullptr;
    void* encoder = HostJbigCreate(bitsPerLine, zero, output, context);
    Current().liveObjects_ += encoder != nullptr;
    return encoder;
}

void FaultHost::JbigFree(void* encoder) {
    Current().liveObjects_ -= encoder != nullptr;
    HostJbigFree(encoder);
}

int32_t FaultHost::JbigStartPage(void* encoder, const uint32_t* widthHeight, uint32_t height) {
    if (Current().fault_ == HostFault::JbigStartPage)
        return kInjectedStartError;
    return HostJbigStartPage(encoder, widthHeight, height);
}

void* FaultHost::EngineInit(OxaCmm* cmm) {
    if (Current().fault_ == HostFault::ColorEngineInit)
        return nullptr;
    void* engine = HostCeInit(cmm);
    Current().liveObjects_ += engine != nullptr;
    return engine;
}

void FaultHost::EngineDeinit(void* engine) {
    Current().liveObjects_ -= engine != nullptr;
    HostCeDeinit(engine);
}

TrackedPluginMemory::TrackedPluginMemory() {
    // The switch is turned off before the pool is activated, so a value left over from an earlier
    // run cannot fail this setup; RunRepresentativeJob arms it only after construction.
    MemSetFailAt(0);
    MemHeapActivate();
    MemSetSelector(0);
    EXPECT_TRUE(MemSetThreadPool(MemHeapPool()));
}

TrackedPluginMemory::~TrackedPluginMemory() {
    // Undoes the constructor: fail-at off, thread pool detached, heap deactivated.
    MemSetFailAt(0);
    MemSetThreadPool(nullptr);
    MemHeapDeactivate();
}

uint64_t TrackedPluginMemory::BytesInUse() const {
    // Read before the destructor deactivates the pool, so it counts what the job left behind.
    return MemGetStats(MemHeapPool()).inUse;
}
