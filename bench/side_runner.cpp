/*
 * Runs the plug-in through its host interface and, for comparison, runs jbig-kit's encoder alone.
 * PluginJob's constructor sets up host services with output going to its own byte stream, then
 * begins a document and an A4 sheet. PrintSide sends one side as 128-row bands and returns that
 * side's byte count. The destructor ends the sheet, document and job, in that order, and then
 * terminates the plug-in. BareEncoder encodes with the settings HostJbigConfigure applies, storing
 * output in a buffer that grows as needed.
 */
#include "side_runner.h"

#include "jbig_service.h"
#include "service_table.h"

#include "core/plugin.h"
#include "core/state.h"

// jbig-kit's headers declare C functions without saying so.
extern "C" {
#include <jbig85.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr OxaSheetInfo kA4Sheet = {0, 600, 600, 8268, 11693, 1, 0, "", 0, 0};

// The slot must hold a function of type Fn, because the cast does not check it.
template <typename Fn> Fn Op(const OxaHostOps& ops, unsigned slot) {
    return reinterpret_cast<Fn>(ops.slots[slot]);
}

OxaBandDesc Band(BenchPage& page, int32_t y, int32_t rows) {
    OxaBandDesc band{};
    band.uFormat = OCM_FORMAT_GRAY1;
    band.iY = y;
    band.iWidth = page.width;
    band.iHeight = rows;
    OxaBandPlane& plane = band.planes[0];
    plane.ucBitsPerPixel = 1;
    plane.uPresent = 1;
    plane.iWidth = page.width;
    plane.iRows = rows;
    plane.iStride = page.stride;
    plane.pData = page.Row(y);
    return band;
}

} // namespace

PluginJob::PluginJob(const char* tiffFolder) {
    HostServicesInit(&services_);
    services_.outputWrite = &PluginJob::Write;
    services_.logSink = nullptr; // the lifecycle's information lines are not what is measured
    Call(OxaInitialize(&OxaPlugin, nullptr, &services_, this, &ops_, &state_), "Initialize");
    if (tiffFolder != nullptr) {
        // The folder reaches the plug-in through OXA_OUTPUT_DIR, replacing any value already set.
        setenv("OXA_OUTPUT_DIR", tiffFolder, 1);
        state_->config.bSaveTiffs = 1;
    }
    OxaDocInfo doc{};
    Call(Op<OxaOpDocBeginEx>(ops_, OXA_OP_DOC_BEGIN_EX)(state_, &doc), "OxaDocBeginEx");
    Call(Op<OxaOpSheetBegin>(ops_, OXA_OP_SHEET_BEGIN)(state_, &kA4Sheet), "OxaSheetBegin");
}

PluginJob::~PluginJob() {
    if (state_ == nullptr)
        return;
    // The end calls undo the begin calls in reverse order. Their return codes are ignored so the
    // destructor never throws.
    Op<OxaOpPlain>(ops_, OXA_OP_SHEET_END)(state_);
    Op<OxaOpPlain>(ops_, OXA_OP_DOC_END)(state_);
    Op<OxaOpPlain>(ops_, OXA_OP_JOB_END)(state_);
    OxaTerminate(&OxaPlugin, state_);
}

size_t PluginJob::PrintSide(BenchPage& page) {
    // Clearing first makes the returned size count this side alone.
    stream_.clear();
    OxaSideInfo side{};
    side.rect = {0, 0, page.width, page.height};
    Call(Op<OxaOpSideBeginEx>(ops_, OXA_OP_SIDE_BEGIN_EX)(state_, &side), "OxaSideBeginEx");
    const auto band = Op<OxaOpBand>(ops_, OXA_OP_BAND);
    // For 7016 rows this makes 54 full bands and a last band of 104 rows.
    for (int32_t y = 0; y < page.height; y += kBandRows) {
        OxaBandDesc desc = Band(page, y, std::min(kBandRows, page.height - y));
        Call(band(state_, &desc), "OxaBand");
    }
    Call(Op<OxaOpPlain>(ops_, OXA_OP_SIDE_END)(state_), "OxaSideEnd");
    return stream_.size();
}

int32_t PluginJob::Write(void* hostContext, const uint8_t* bytes, uint32_t length) {
    // hostContext is the PluginJob handed to OxaInitialize as its host context.
    auto& stream = static_cast<PluginJob*>(hostContext)->stream_;
    stream.insert(stream.end(), bytes, bytes + length);
    return 0;
}

int32_t PluginJob::Call(int32_t rc, const char* what) const {
    if (rc != 0)
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(rc));
    return rc;
}

size_t BareEncoder::Encode(const BenchPage& page) {
    // Room for any page that compresses at all; Store grows it otherwise.
    if (room_ < page.bits.size())
        Grow(page.bits.size());
    used_ = 0;
    jbg85_enc_state encoder;
    jbg85_enc_init(&encoder, static_cast<unsigned long>(page.width),
                   static_cast<unsigned long>(page.height), &BareEncoder::Store, this);
    HostJbigConfigure(&encoder);
    // jbig-kit takes non-const rows but only reads them.
    auto row = [&](int32_t y) { return const_cast<uint8_t*>(page.Row(y)); };
    for (int32_t y = 0; y < page.height; ++y)
        jbg85_enc_lineout(&encoder, row(y), y >= 1 ? row(y - 1) : nullptr,
                          y >= 2 ? row(y - 2) : nullptr);
    return used_;
}

void BareEncoder::Store(unsigned char* bytes, size_t length, void* self) {
    auto* e = static_cast<BareEncoder*>(self);
    // The arithmetic coder's single bytes: the cheapest store there is, so that the bare
    // encoder is the floor the plug-in's path is measured against.
    if (length == 1 && e->used_ < e->room_) {
        e->data_[e->used_++] = *bytes;
        return;
    }
    if (e->used_ + length > e->room_)
        e->Grow(2 * (e->used_ + length));
    std::memcpy(e->data_ + e->used_, bytes, length);
    e->used_ += length;
}

void BareEncoder::Grow(size_t size) {
    // resize keeps the bytes already stored but may move them, so data_ and room_ are refreshed.
    output_.resize(size);
    data_ = output_.data();
    room_ = output_.size();
}
