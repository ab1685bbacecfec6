#include "support/temporary_files.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orrindale {

namespace {

// A fixed table, so the signal handler needs no allocation and no lock: a slot's path is
// complete before it is marked ready, and cleared only after it is marked free.
constexpr int kSlots = 32;
constexpr std::size_t kMaxPath = 4096;
enum SlotState : int { kFree = 0, kFilling = 1, kReady = 2 };
// (Initialised as constants, so the tables are untouched zero pages until used: filling them at
// start-up faulted in 96 pages in every run of the program and of the reader worker.)
struct Slot {
    std::atomic<int> state{kFree};
    char path[kMaxPath]{};
};
constinit Slot slots[kSlots]{};

struct RestoreSlot {
    std::atomic<int> state{kFree};
    char aside[kMaxPath]{};
    char original[kMaxPath]{};
    bool unhide = false;
};
constinit RestoreSlot restoreSlots[kSlots]{};

// Claims a free slot of `table` and fills it with `fill` before marking it ready; -1 when full.
template <typename Table, typename Fill>
int claim(Table& table, Fill fill) {
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (table[i].state.compare_exchange_strong(expected, kFilling)) {
            fill(table[i]);
            table[i].state.store(kReady);
            return i;
        }
    }
    return -1;
}

#ifdef _WIN32
// Paths are kept in UTF-8; the file system wants UTF-16 (no allocation here).
bool wide(const char* path, wchar_t (&out)[kMaxPath]) {
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, out,
                                 static_cast<int>(kMaxPath)) > 0;
}
#endif

void putBack(const RestoreSlot& slot) {
#ifdef _WIN32
    wchar_t aside[kMaxPath];
    wchar_t original[kMaxPath];
    if (!wide(slot.aside, aside) || !wide(slot.original, original) ||
        ::GetFileAttributesW(original) != INVALID_FILE_ATTRIBUTES ||
        ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        return;
    }
    if (::MoveFileW(aside, original) && slot.unhide) {
        const DWORD attributes = ::GetFileAttributesW(original);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            ::SetFileAttributesW(original, attributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN});
        }
    }
#else
    struct stat status {};
    if (::lstat(slot.original, &status) != 0 && errno == ENOENT) {
        ::rename(slot.aside, slot.original);
    }
#endif
}

void removeAll() {
    for (Slot& slot : slots) {
        if (slot.state.load() == kReady) {
#ifdef _WIN32
            wchar_t path[kMaxPath];
            if (wide(slot.path, path)) {
                ::DeleteFileW(path);
            }
#else
            ::unlink(slot.path);
#endif
        }
    }
    for (const RestoreSlot& slot : restoreSlots) {
        if (slot.state.load() == kReady) {
            putBack(slot);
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
    // A closed terminal (SIGHUP) or a reader gone from the pipe (SIGPIPE, "| head") ends
    // the program as surely as an interrupt does.
#ifndef _WIN32
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
#else
        for (int signal : {SIGINT, SIGTERM}) {
#endif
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
    slot_ =
        claim(slots, [&](Slot& slot) { std::memcpy(slot.path, path.c_str(), path.size() + 1); });
}

PendingTemporaryFile::~PendingTemporaryFile() {
    if (slot_ >= 0) {
        slots[slot_].state.store(kFree);
    }
}

PendingRestore::PendingRestore(const std::string& aside, const std::string& original, bool unhide)
    : slot_(-1) {
    if (aside.empty() || original.empty() || aside.size() >= kMaxPath ||
        original.size() >= kMaxPath) {
        return;
    }
    installHandlers();
    slot_ = claim(restoreSlots, [&](RestoreSlot& slot) {
        std::memcpy(slot.aside, aside.c_str(), aside.size() + 1);
        std::memcpy(slot.original, original.c_str(), original.size() + 1);
        slot.unhide = unhide;
    });
}

PendingRestore::~PendingRestore() {
    if (slot_ >= 0) {
        restoreSlots[slot_].state.store(kFree);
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
