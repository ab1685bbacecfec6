// The reader worker on Windows: started with CreateProcessW (no shell, so no name is ever
// interpreted), inside a job object of its own that caps its memory and processor time, dies on
// an unhandled exception without an error box, and is killed when the job's last handle closes,
// that is when this program ends. Requests and answers go through one overlapped named pipe, so
// every wait here also watches the deadline and the worker's exit.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "office/publisher/reader_answer.h"
#include "office/publisher/reader_process.h"
#include "support/wide_text.h"

namespace orrindale::office {

namespace {

using reader_answer::Fail;
using reader_answer::Quoted;
using Clock = std::chrono::steady_clock;

constexpr long long kTicksPerSecond = 10'000'000;  // FILETIME units

// One argument as the C runtime's command-line parser reads it back: quoted, with backslashes
// doubled only where they precede a quote.
void appendArgument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) {
        line += L' ';
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

class Handle {
  public:
    explicit Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    void reset(HANDLE h = nullptr) {
        if (h_ != nullptr) {
            ::CloseHandle(h_);
        }
        h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
    }

  private:
    HANDLE h_;
};

DWORD millisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

long long ticks(const FILETIME& time) {
    return static_cast<long long>((ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

// What an exception code that ended the worker means, in a few words.
std::string describeException(DWORD code) {
    switch (code) {
        case 0xC0000005:
            return "access violation";
        case 0xC00000FD:
            return "stack overflow";
        case 0xC0000094:
            return "integer division by zero";
        case 0xC0000095:
            return "integer overflow";
        case 0xC000001D:
            return "illegal instruction";
        case 0xC0000409:
            return "stack buffer overrun";
        case 0xC0000374:
            return "heap corruption";
        case 0xC0000017:
            return "out of memory";
        case 0x40000015:
        case 0xC0000602:
            return "aborted";
        default:
            return "unexpected exception";
    }
}

std::string hex(DWORD code) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) {
        text += digits[(code >> shift) & 0xF];
    }
    return text;
}

enum class Io { Done, Failed, Gone, Late };

// The exit code this program ends its own workers with. A forced end from outside (Task Manager,
// taskkill /F) gives 1, which the worker never exits with while it reads.
constexpr UINT kEndedHere = 0x0E0D;
constexpr DWORD kForcedEnd = 1;

class WindowsWorker final : public ReaderProcess {
  public:
    WindowsWorker() = default;
    // Closing the job would end it as well; ending it here means it has gone when this returns.
    ~WindowsWorker() override {
        pipe.reset();
        if (process.get() != nullptr) {
            ::TerminateJobObject(job.get(), kEndedHere);
            ::WaitForSingleObject(process.get(), 10'000);
        }
    }

    // Each document may use the allowance of processor time beyond what the worker has used so
    // far: the job's per-process limit moves on before each one. (Wine keeps the limit but does
    // not stop a process that passes it; the deadline here still does.)
    void prepareRequest() override {
        heldUp_ = {};
        FILETIME created, exited, kernel, user;
        const long long used =
            ::GetProcessTimes(process.get(), &created, &exited, &kernel, &user) ? ticks(user) : 0;
        limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = used + cpuAllowance;
        ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                  sizeof limits);
    }

    bool send(std::string_view bytes, Clock::time_point deadline) override {
        while (!bytes.empty()) {
            OVERLAPPED o{};
            o.hEvent = event.get();
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
            DWORD n = 0;
            const BOOL done = ::WriteFile(pipe.get(), bytes.data(), chunk, nullptr, &o);
            if (finish(o, done, n, deadline) != Io::Done || n == 0) {
                return false;
            }
            bytes.remove_prefix(n);
        }
        return true;
    }

    Received receive(std::string& buffer, std::size_t want, Clock::time_point deadline,
                     std::size_t cap) override {
        std::vector<char> chunk(64 * 1024);
        while (buffer.size() < want) {
            DWORD size = static_cast<DWORD>(chunk.size());
            if (gone) {
                // It has exited: what it wrote before is still in the pipe, and nothing more comes.
                DWORD available = 0;
                if (!::PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &available, nullptr) ||
                    available == 0) {
                    return Received::Ended;
                }
                size = std::min(size, available);
            }
            OVERLAPPED o{};
            o.hEvent = event.get();
            DWORD n = 0;
            const BOOL done = ::ReadFile(pipe.get(), chunk.data(), size, nullptr, &o);
            switch (finish(o, done, n, deadline)) {
                case Io::Done:
                    break;
                case Io::Failed:
                    return Received::Ended;  // broken pipe: it has gone
                case Io::Gone:
                    gone = true;
                    continue;
                case Io::Late:
                    if (heldUp_.count() == 0 && isSuspended()) {
                        heldUp_ = std::chrono::milliseconds(1);  // suspended since the last wait
                    }
                    return Received::Late;
            }
            buffer.append(chunk.data(), n);
            if (buffer.size() > cap) {
                return Received::TooMuch;
            }
        }
        return Received::Enough;
    }

    bool hasEnded() override { return ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0; }

    std::chrono::milliseconds heldUp() const override { return heldUp_; }

    ReaderEnding awaitExit(Clock::time_point deadline) override {
        ReaderEnding ending;
        if (::WaitForSingleObject(process.get(), millisecondsUntil(deadline)) != WAIT_OBJECT_0) {
            ::TerminateJobObject(job.get(), kEndedHere);
            ::WaitForSingleObject(process.get(), 10'000);
            ending.outOfTime = true;
        }
        DWORD code = 0;
        ::GetExitCodeProcess(process.get(), &code);
        ending.exitCode = code;
        FILETIME created, exited, kernel, user;
        if (code != 0 && ::GetProcessTimes(process.get(), &created, &exited, &kernel, &user) &&
            ticks(user) >= limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart) {
            ending.outOfTime = true;  // the job stopped it for its processor time
        }
        if (!ending.outOfTime && code == kForcedEnd) {
            ending.endedFromOutside = true;
            ending.crash = "exit code 1, a forced end";
        }
        // Exit codes from 0xC0000000 (and the abort code) are exceptions that ended the process.
        if (code >= 0xC0000000 || code == 0x40000015) {
            ending.crash = "exception " + hex(code) + ", " + describeException(code);
        }
        return ending;
    }

    Handle job, process, thread, pipe, event;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    long long cpuAllowance = 0;

  private:
    // Waits until the overlapped operation just begun (`done` is what its call returned) has
    // finished, the worker has exited or the deadline has passed; one still under way then is
    // cancelled.
    Io finish(OVERLAPPED& o, BOOL done, DWORD& n, Clock::time_point deadline) {
        if (!done && ::GetLastError() != ERROR_IO_PENDING) {
            return Io::Failed;
        }
        for (;;) {
            const HANDLE waits[] = {event.get(), process.get()};
            const DWORD asked = std::min<DWORD>(millisecondsUntil(deadline), 1000);
            const Clock::time_point before = Clock::now();
            const DWORD woke = ::WaitForMultipleObjects(gone ? 1 : 2, waits, FALSE, asked);
            if (woke == WAIT_TIMEOUT) {
                noteHoldUp(Clock::now() - before, std::chrono::milliseconds(asked));
                if (Clock::now() < deadline) {
                    continue;
                }
            }
            if (woke == WAIT_OBJECT_0) {
                if (::GetOverlappedResult(pipe.get(), &o, &n, FALSE)) {
                    return Io::Done;
                }
                if (::GetLastError() == ERROR_IO_INCOMPLETE) {
                    continue;
                }
                return Io::Failed;
            }
            ::CancelIoEx(pipe.get(), &o);
            // It may have finished before the cancel came: then it counts.
            if (::GetOverlappedResult(pipe.get(), &o, &n, TRUE)) {
                return Io::Done;
            }
            return woke == WAIT_OBJECT_0 + 1 ? Io::Gone : Io::Late;
        }
    }

    // A wait that came back long after it was due means this program was held up meanwhile (the
    // machine slept, or a debugger or a process tool suspended it); a quiet wait over a worker
    // suspended from outside was lost as well.
    void noteHoldUp(Clock::duration took, std::chrono::milliseconds asked) {
        constexpr std::chrono::seconds kLateWake{1};
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took);
        if (ms > asked + kLateWake) {
            heldUp_ += ms - asked;
        } else if (isSuspended()) {
            heldUp_ += ms;
        }
    }

    // Whether the worker's reading thread is suspended by someone else (Process Explorer's
    // "Suspend", a debugger). Windows tells a thread's suspend count only through suspending
    // it: the count before this program's own suspension is the answer, and it is undone at
    // once.
    bool isSuspended() {
        const DWORD before = ::SuspendThread(thread.get());
        if (before == static_cast<DWORD>(-1)) {
            return false;  // it has gone
        }
        ::ResumeThread(thread.get());
        return before > 0;
    }

    bool gone = false;  // the process has exited (its output may still be in the pipe)
    std::chrono::milliseconds heldUp_{0};
};

// Fills in the job the worker runs in; false when it cannot be made (GetLastError says why).
bool createJob(WindowsWorker& worker, const PublisherOptions& options, long long cpuSeconds) {
    worker.job.reset(::CreateJobObjectW(nullptr, nullptr));
    if (worker.job.get() == nullptr) {
        return false;
    }
    worker.cpuAllowance = cpuSeconds * kTicksPerSecond;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION& limits = worker.limits;
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                              JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
                                              JOB_OBJECT_LIMIT_PROCESS_TIME;
    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = worker.cpuAllowance;
    if (options.memoryLimitBytes > 0) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = options.memoryLimitBytes;
    }
    return ::SetInformationJobObject(worker.job.get(), JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits) != FALSE;
}

// The parent's end of a new pipe (overlapped) and the worker's end (inheritable), or false
// (GetLastError says why). The name is random, and the first-instance flag makes sure no other
// process made the pipe first; with one instance allowed, nobody else can connect to it.
bool createPipe(Handle& ours, Handle& theirs) {
    static thread_local std::mt19937_64 names{std::random_device{}()};
    for (int attempt = 0;; ++attempt) {
        const std::wstring name = L"\\\\.\\pipe\\orrindale-reader-" +
                                  std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(names());
        ours.reset(::CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
            64 * 1024, 128 * 1024, 0, nullptr));
        if (ours.get() == nullptr) {
            const DWORD error = ::GetLastError();
            if ((error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) && attempt < 8) {
                continue;
            }
            return false;
        }
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        theirs.reset(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inheritable,
                                   OPEN_EXISTING, 0, nullptr));
        if (theirs.get() == nullptr) {
            return false;
        }
        return true;
    }
}

// The thread's worker lives in a fiber-local slot whose callback ends it when the thread ends. A
// thread_local object with a destructor would not do: MinGW may run that destructor after the
// thread's TLS block is gone (seen as a crash at thread exit).
void WINAPI endWithThread(void* worker) {
    DestroyThreadWorker(static_cast<ThreadWorker*>(worker));
}

DWORD workerSlot() {
    static const DWORD slot = ::FlsAlloc(endWithThread);
    return slot;
}

// Where the worker is kept when the slot cannot be had (the slot's first value in a thread is
// the only one that can fail to be set): it then ends only with the program.
thread_local bool unslotted = false;
thread_local ThreadWorker* unslottedWorker = nullptr;

}  // namespace

ThreadWorker* CurrentThreadWorker() {
    if (unslotted || workerSlot() == FLS_OUT_OF_INDEXES) {
        return unslottedWorker;
    }
    return static_cast<ThreadWorker*>(::FlsGetValue(workerSlot()));
}

void SetCurrentThreadWorker(ThreadWorker* worker) {
    ThreadWorker* old = CurrentThreadWorker();
    if (unslotted || workerSlot() == FLS_OUT_OF_INDEXES || !::FlsSetValue(workerSlot(), worker)) {
        unslotted = true;
        unslottedWorker = worker;
    }
    DestroyThreadWorker(old);
}

std::unique_ptr<ReaderProcess> StartReaderProcess(const std::string& path,
                                                  const PublisherOptions& options,
                                                  long long cpuSeconds) {
    const std::string file = Quoted(path);
    std::wstring commandLine;
    appendArgument(commandLine, WideFromUtf8(options.workerPath));
    if (options.memoryLimitBytes > 0) {
        appendArgument(commandLine, L"--memory-limit");
        appendArgument(commandLine, std::to_wstring(options.memoryLimitBytes));
    }
    appendArgument(commandLine, L"--cpu-seconds");
    appendArgument(commandLine, std::to_wstring(cpuSeconds));
    appendArgument(commandLine, L"--serve");

    auto worker = std::make_unique<WindowsWorker>();
    if (!createJob(*worker, options, cpuSeconds)) {
        Fail("Publisher cannot read " + file + ": its document reader could not be confined (" +
             WindowsErrorText(::GetLastError()) + ").");
    }
    Handle workerEnd;
    worker->event.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (worker->event.get() == nullptr || !createPipe(worker->pipe, workerEnd)) {
        Fail("Publisher cannot read " + file + ": " + WindowsErrorText(::GetLastError()) + ".");
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle nothing(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                                 nullptr));

    // The worker's notes (pictures left out) go where this program's own errors go, if anywhere.
    HANDLE ownErrors = ::GetStdHandle(STD_ERROR_HANDLE);
    HANDLE errorsCopy = nullptr;
    if (ownErrors != nullptr && ownErrors != INVALID_HANDLE_VALUE &&
        !::DuplicateHandle(::GetCurrentProcess(), ownErrors, ::GetCurrentProcess(), &errorsCopy, 0,
                           TRUE, DUPLICATE_SAME_ACCESS)) {
        errorsCopy = nullptr;
    }
    Handle errors(errorsCopy);

    // Only these handles reach the worker, however many others this program holds open.
    std::vector<HANDLE> inherited = {workerEnd.get()};
    if (errors.get() != nullptr) {
        inherited.push_back(errors.get());
    } else if (nothing.get() != nullptr) {
        inherited.push_back(nothing.get());
    }
    SIZE_T attributeSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::vector<unsigned char> attributeBuffer(attributeSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
    bool haveAttributes =
        ::InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize) != FALSE;
    if (haveAttributes && !::UpdateProcThreadAttribute(
                              attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                              inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
        ::DeleteProcThreadAttributeList(attributes);
        haveAttributes = false;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = haveAttributes ? sizeof startup : sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = workerEnd.get();
    startup.StartupInfo.hStdOutput = workerEnd.get();
    startup.StartupInfo.hStdError = errors.get() != nullptr ? errors.get() : nothing.get();
    startup.lpAttributeList = haveAttributes ? attributes : nullptr;
    PROCESS_INFORMATION started{};
    const std::wstring application = WideFromUtf8(options.workerPath);
    const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                        (haveAttributes ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL created =
        ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                         nullptr, nullptr, &startup.StartupInfo, &started);
    const DWORD startError = ::GetLastError();
    if (haveAttributes) {
        ::DeleteProcThreadAttributeList(attributes);
    }
    if (!created) {
        Fail("Publisher cannot read " + file + ": its document reader " +
             Quoted(options.workerPath) + " could not be started (" + WindowsErrorText(startError) +
             ").");
    }
    worker->process.reset(started.hProcess);
    worker->thread.reset(started.hThread);
    const HANDLE thread = started.hThread;
    if (!::AssignProcessToJobObject(worker->job.get(), worker->process.get())) {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(worker->process.get(), kEndedHere);
        Fail("Publisher cannot read " + file + ": its document reader could not be confined (" +
             WindowsErrorText(error) + ").");
    }
    ::ResumeThread(thread);
    // The worker holds the only other end now: when it goes, reads and writes here fail.
    return worker;
}

}  // namespace orrindale::office
