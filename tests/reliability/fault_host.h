// A host for the fault sweeps. Its service table is the reference host's (jbig-kit encoder,
// .hft halftone sets and screening, lcms2 colour engine) behind wrappers that count what the
// plug-in holds of the host's and fail when told to; its output write keeps every byte and can
// fail at the n-th call; its log sink keeps the formatted lines. The services are process-wide
// function pointers, so one FaultHost exists at a time. The FaultHost is its own HostContext.
//
// The plug-in's code runs from render_obj inside this program: the fail-at switch and the
// tracked heap pool that the sweeps use are the very ones the plug-in allocates from.
#pragma once

#include "support/fake_host.h"

#include <cstdint>
#include <string>
#include <vector>

// Host services that fail on purpose, one at a time, on every call.
enum class HostFault {
    None,
    HalftoneCreate,  // the set create service answers null
    HalftoneLoad,    // every set load answers kInjectedLoadError
    JbigCreate,      // the encoder create service answers null
    JbigStartPage,   // every page start answers kInjectedStartError
    ColorEngineInit, // the engine's init answers null
};

inline constexpr int32_t kInjectedLoadError = -4;
inline constexpr int32_t kInjectedStartError = -7;

class FaultHost {
  public:
    FaultHost();
    ~FaultHost();
    FaultHost(const FaultHost&) = delete;
    FaultHost& operator=(const FaultHost&) = delete;

    const OxaHostServices& services() const { return services_; }
    void Inject(HostFault fault) { fault_ = fault; }
    // The `nth` call of the output write (1-based) fails with `code` and takes nothing.
    void FailWriteAt(uint32_t nth, int32_t code) {
        failWriteAt_ = nth;
        failCode_ = code;
    }

    uint32_t writeCalls() const { return writeCalls_; }
    // Every byte the host took, in order, and the length of each call that took bytes.
    const std::vector<uint8_t>& output() const { return output_; }
    const std::vector<uint32_t>& writeSizes() const { return writeSizes_; }
    const std::vector<LogLine>& logs() const { return logs_; }
    // Halftone sets, JBIG encoders and colour engines that the plug-in made through the host
    // and has not given back.
    int liveObjects() const { return liveObjects_; }
    // The halftone set the plug-in handed to the last screening call: the host screens its
    // colour bands with it.
    void* screeningSet() const { return screeningSet_; }

  private:
    static FaultHost& Current();
    static int32_t Write(void* hostContext, const uint8_t* bytes, uint32_t length);
    static void Log(int32_t level, const char* tag, const char* format, va_list args);
    static void* HalftoneCreate();
    static void HalftoneFree(void* set);
    static int32_t HalftoneLoad(void* set, const QuelDataLoc* loc, const OxaFormatDesc* format,
                                uint32_t planes, void* workArea);
    static int32_t LayoutFromBand(void* set, void* hostContext, const OxaBandDesc* band,
                                  OxaBandLayout* layout);
    static int32_t LayoutForFormat(void* set, void* hostContext, const int32_t* geometry,
                                   OxaBandLayout* layout);
    static void* JbigCreate(uint32_t bitsPerLine, uint32_t zero, OxaChunkOutputFn output,
                            void* context);
    static void JbigFree(void* encoder);
    static int32_t JbigStartPage(void* encoder, const uint32_t* widthHeight, uint32_t height);
    static void* EngineInit(OxaCmm* cmm);
    static void EngineDeinit(void* engine);

    OxaHostServices services_{};
    HostFault fault_ = HostFault::None;
    uint32_t writeCalls_ = 0;
    uint32_t failWriteAt_ = 0;
    int32_t failCode_ = 0;
    std::vector<uint8_t> output_;
    std::vector<uint32_t> writeSizes_;
    std::vector<LogLine> logs_;
    int liveObjects_ = 0;
    void* screeningSet_ = nullptr;
};

// Keeps the plug-in's blocks in the tracked heap pool for the life of the object, so that the
// bytes a job leaves behind can be counted; the fail-at switch is off again afterwards.
class TrackedPluginMemory {
  public:
    TrackedPluginMemory();
    ~TrackedPluginMemory();
    TrackedPluginMemory(const TrackedPluginMemory&) = delete;
    TrackedPluginMemory& operator=(const TrackedPluginMemory&) = delete;

    uint64_t BytesInUse() const;
};
