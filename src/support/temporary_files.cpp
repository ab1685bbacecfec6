#include "support/temporary_files.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace orrindale {

namespace {

// A fixed table, so the signal handler needs no allocation and no lock: a slot's path is
// complete before it is marked ready, and cleared only after it is marked free.
constexpr int kSlots = 32;
constexpr std::size_t kMaxPath = 4096;
enum SlotState : int { kFree = 0, kFilling = 1, kReady = 2 };
struct Slot {
    std::atomic<int> state{kFree};
    char path[kMaxPath];
};
Slot slots[kSlots];

void removeAll() {
    for (Slot& slot : slots) {
        if (slot.state.load() == kReady) {
#ifdef _WIN32
            std::remove(slot.path);
#else
            ::unlink(slot.path);
#endif
        }
    }
}

#ifndef _WIN32
void onEndingSignal(int signal) {
    removeAll();
    // The handler was reset to the default on entry (SA_RESETHAND): the signal, raised again,
    // ends the program as it would have, once this handler returns.
    ::raise(signal);
}
#else
void onEndingSignal(int signal) {
    removeAll();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}
#endif

// Installed on first use, only over the default action: a signal the program was started with
// ignored (nohup, a background job) stays ignored.
void installHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (int signal : {SIGINT, SIGTERM}) {
#ifndef _WIN32
            struct sigaction previous {};
            if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL ||
                (previous.sa_flags & SA_SIGINFO) != 0) {
                continue;
            }
            struct sigaction action {};
            action.sa_handler = onEndingSignal;
            action.sa_flags = SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
#else
            void (*previous)(int) = ::signal(signal, onEndingSignal);
            if (previous != SIG_DFL) {
                ::signal(signal, previous);
            }
#endif
        }
    });
}

}  // namespace

PendingTemporaryFile::PendingTemporaryFile(const std::string& path) : slot_(-1) {
    if (path.empty() || path.size() >= kMaxPath) {
        return;
    }
    installHandlers();
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store(kReady);
            slot_ = i;
            return;
        }
    }
}

PendingTemporaryFile::~PendingTemporaryFile() {
    if (slot_ >= 0) {
        slots[slot_].state.store(kFree);
    }
}

void RemovePendingTemporaryFiles() {
    removeAll();
}

int PendingTemporaryFileCount() {
    int n = 0;
    for (const Slot& slot : slots) {
        n += slot.state.load() == kReady ? 1 : 0;
    }
    return n;
}

}  // namespace orrindale
