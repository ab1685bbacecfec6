// What the reader-worker tests need from each system: the stand-in worker's path, the worker
// processes this test program has started, and the texts the system's own failures give.
#pragma once

#ifdef _WIN32
#include <windows.h>

// (needs windows.h first)
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#endif

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "test_doubles/temp_folder.h"

namespace orrindale::test {

#ifdef _WIN32
using ProcessId = DWORD;

// Long enough for Wine to start a fresh worker within it.
constexpr std::chrono::milliseconds kWorkerTimeLimit{3000};
constexpr const char* kWorkerTimeLimitText = "3 seconds";
constexpr const char* kWorkerCrashText = "exception 0xC0000005, access violation";
constexpr const char* kWorkerKilledText = "exit code 1, a forced end";

inline std::string ProgramFolder() {
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return Utf8Path(std::filesystem::path(self).parent_path());
}

inline std::string FakeReaderPath() {
    return ProgramFolder() + "\\fake-pubreader.exe";
}

inline bool ProcessExists(ProcessId pid) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) {
        return false;
    }
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

// The running reader workers (real or stand-in) this test program has started.
inline std::set<ProcessId> WorkerProcesses() {
    std::set<ProcessId> children;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return children;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        const bool worker = ::lstrcmpiW(entry.szExeFile, L"orrindale-pubreader.exe") == 0 ||
                            ::lstrcmpiW(entry.szExeFile, L"fake-pubreader.exe") == 0;
        if (worker && entry.th32ParentProcessID == ::GetCurrentProcessId() &&
            ProcessExists(entry.th32ProcessID)) {
            children.insert(entry.th32ProcessID);
        }
    }
    ::CloseHandle(snapshot);
    return children;
}

inline bool ProcessRunning(ProcessId pid) {
    return ProcessExists(pid);
}
#else
using ProcessId = int;

constexpr std::chrono::milliseconds kWorkerTimeLimit{700};
constexpr const char* kWorkerTimeLimitText = "0.7 seconds";
constexpr const char* kWorkerCrashText = "signal 11, Segmentation fault";
constexpr const char* kWorkerKilledText = "signal 9, Killed";

inline std::string FakeReaderPath() {
    return ORRINDALE_FAKE_READER;
}

// Running, or ended and not yet reaped.
inline bool ProcessExists(ProcessId pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Running: an ended process has no program left.
inline bool ProcessRunning(ProcessId pid) {
    std::error_code ignored;
    return std::filesystem::exists("/proc/" + std::to_string(pid) + "/exe", ignored);
}

// The processes this test program has started and not yet reaped: its only children are reader
// workers.
inline std::set<ProcessId> WorkerProcesses() {
    std::set<ProcessId> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return children;
    }
    while (const dirent* entry = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
            continue;
        }
        // pid (name) state ppid ...: the name may hold spaces and parentheses.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state;
        int parent = 0;
        if (rest >> state >> parent && parent == ::getpid()) {
            children.insert(std::stoi(entry->d_name));
        }
    }
    ::closedir(proc);
    return children;
}
#endif

}  // namespace orrindale::test
