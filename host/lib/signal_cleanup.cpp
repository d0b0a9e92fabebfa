#include "signal_cleanup.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

// The handler may only read what was fully written before `used` was set: the path is copied
// first, then published.
struct Slot {
    std::atomic<bool> used{false};
    char path[4096] = {};
};
std::array<Slot, 4> g_slots;
std::mutex g_registerLock;

// Windows has neither hang-up nor broken pipes as signals.
constexpr int kSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
#ifdef SIGPIPE
    SIGPIPE,
#endif
};

extern "C" void RemoveAndReraise(int signal) {
    for (Slot& slot : g_slots) {
        if (slot.used.load())
            ::unlink(slot.path);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : kSignals) {
            if (std::signal(signal, RemoveAndReraise) == SIG_IGN)
                std::signal(signal, SIG_IGN);
        }
    });
}

} // namespace

RemoveOnSignal::RemoveOnSignal(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_registerLock);
    for (size_t i = 0; i < g_slots.size(); ++i) {
        Slot& slot = g_slots[i];
        if (slot.used.load() || path.size() >= sizeof slot.path)
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.used.store(true);
        slot_ = static_cast<int>(i);
        InstallHandlers();
        return;
    }
}

RemoveOnSignal::~RemoveOnSignal() {
    if (slot_ >= 0)
        g_slots[static_cast<size_t>(slot_)].used.store(false);
}
