// The reader worker on Windows: started with CreateProcessW (no shell, so no name is ever
// interpreted), inside a job object that caps its memory and processor time, dies on an unhandled
// exception without an error box, and is killed when the job's last handle closes, that is when
// this program ends. The wall-clock deadline is kept here.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "office/publisher/document_loader.h"
#include "office/publisher/reader_answer.h"
#include "support/wide_text.h"

namespace orrindale::office {

namespace {

using reader_answer::Fail;
using reader_answer::Megabytes;
using reader_answer::Quoted;
using reader_answer::Seconds;
using Clock = std::chrono::steady_clock;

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

// Holds at most one handle and closes it on reset or destruction. INVALID_HANDLE_VALUE is stored
// as null, so both failure values of the Windows calls read as empty through get().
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

// What one run of a worker came to. cpuTimeUsedUp is set when the job's user time reached the
// processor limit; LoadPublisherDocument counts it as a time-out only together with a nonzero exit
// code.
struct WorkerRun {
    std::string output;
    bool timedOut = false;
    bool tooLarge = false;
    DWORD exitCode = 0;
    bool cpuTimeUsedUp = false;
};

// Reads the worker's output until it ends or passes `cap`; wakes `full` in the second case.
class OutputReader {
  public:
    // thread_ is declared after output and tooLarge, so both exist before the thread starts
    // writing them; declaring it earlier would let run touch members not yet built.
    OutputReader(HANDLE pipe, std::size_t cap, HANDLE full)
        : thread_([this, pipe, cap, full] { run(pipe, cap, full); }) {}
    // Joining here means the thread never outlives the members it fills.
    ~OutputReader() { join(); }
    OutputReader(const OutputReader&) = delete;
    OutputReader& operator=(const OutputReader&) = delete;
    void join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    std::string output;
    std::atomic<bool> tooLarge{false};

  private:
    // Reads in 64 KiB chunks until ReadFile fails or returns nothing, which happens once every
    // write end of the pipe is closed. Passing cap, or failing to grow output, sets tooLarge and
    // signals full so that the waiting thread wakes; a normal end signals nothing.
    void run(HANDLE pipe, std::size_t cap, HANDLE full) {
        std::vector<char> buffer(64 * 1024);
        try {
            for (;;) {
                DWORD n = 0;
                if (!::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n,
                                nullptr) ||
                    n == 0) {
                    return;  // end of output: the worker is done (or died)
                }
                output.append(buffer.data(), n);
                // output can pass cap by up to one chunk before reading stops.
                if (output.size() > cap) {
                    break;
                }
            }
        } catch (const std::bad_alloc&) {
        }
        tooLarge = true;
        ::SetEvent(full);
    }
    std::thread thread_;
};

// The job the worker runs in, or null (GetLastError says why).
HANDLE createJob(const PublisherOptions& options, long long cpuSeconds) {
    // The job kills its processes when its last handle closes, and it ends a process on an
    // unhandled exception. It also limits each process's user time, counted in 100-nanosecond
    // units: 3 seconds is 30,000,000. The memory limit is added only when one is given.
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                              JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
                                              JOB_OBJECT_LIMIT_PROCESS_TIME;
    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = cpuSeconds * 10'000'000LL;
    if (options.memoryLimitBytes > 0) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = options.memoryLimitBytes;
    }
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        // The error is kept across CloseHandle so that the caller's GetLastError still reports why
        // SetInformationJobObject failed.
        const DWORD error = ::GetLastError();
        ::CloseHandle(job);
        ::SetLastError(error);
        return nullptr;
    }
    return job;
}

WorkerRun runWorker(const std::string& path, const PublisherOptions& options) {
    const std::string file = Quoted(path);
    // The time limit rounded up to whole seconds, plus one: 2.5 seconds gives 3 + 1 = 4. The same
    // number goes to the worker and to the job.
    const auto cpuSeconds = std::chrono::ceil<std::chrono::seconds>(options.timeLimit).count() + 1;
    std::wstring commandLine;
    // The first argument is the worker's own path, the same one passed as the application name
    // below.
    appendArgument(commandLine, WideFromUtf8(options.workerPath));
    if (options.memoryLimitBytes > 0) {
        appendArgument(commandLine, L"--memory-limit");
        appendArgument(commandLine, std::to_wstring(options.memoryLimitBytes));
    }
    appendArgument(commandLine, L"--cpu-seconds");
    appendArgument(commandLine, std::to_wstring(cpuSeconds));
    // The document path comes after "--", so a name that starts with a dash stays a name.
    appendArgument(commandLine, L"--");
    appendArgument(commandLine, WideFromUtf8(path));

    Handle job(createJob(options, cpuSeconds));
    if (job.get() == nullptr) {
        Fail("Publisher cannot read " + file + ": its document reader could not be confined (" +
             WindowsErrorText(::GetLastError()) + ").");
    }
    // Only the pipe and the NUL handle are made inheritable through these attributes.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readRaw = nullptr, writeRaw = nullptr;
    if (!::CreatePipe(&readRaw, &writeRaw, &inheritable, 0)) {
        Fail("Publisher cannot read " + file + ": " + WindowsErrorText(::GetLastError()) + ".");
    }
    Handle readEnd(readRaw), writeEnd(writeRaw);
    ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    // NUL serves as the worker's input, and as its error output when this program has none. If it
    // cannot be opened, the Handle holds null.
    Handle nothing(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                                 nullptr));

    // The worker's notes (pictures left out) go where this program's own errors go, if anywhere.
    HANDLE ownErrors = ::GetStdHandle(STD_ERROR_HANDLE);
    HANDLE errorsCopy = nullptr;
    // The copy is made inheritable, whether or not this program's own error handle is.
    if (ownErrors != nullptr && ownErrors != INVALID_HANDLE_VALUE &&
        !::DuplicateHandle(::GetCurrentProcess(), ownErrors, ::GetCurrentProcess(), &errorsCopy, 0,
                           TRUE, DUPLICATE_SAME_ACCESS)) {
        errorsCopy = nullptr;
    }
    Handle errors(errorsCopy);

    // Only these handles reach the worker, however many others this program holds open.
    std::vector<HANDLE> inherited = {writeEnd.get()};
    if (nothing.get() != nullptr) {
        inherited.push_back(nothing.get());
    }
    if (errors.get() != nullptr) {
        inherited.push_back(errors.get());
    }
    // The first call only measures a list for one attribute, and the second fills it. If either
    // call fails, the plain STARTUPINFO is used, and then every inheritable handle of this program
    // reaches the worker.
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
    // cb tells CreateProcessW which of the two structures it is given, matching
    // EXTENDED_STARTUPINFO_PRESENT in flags.
    startup.StartupInfo.cb = haveAttributes ? sizeof startup : sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nothing.get();
    startup.StartupInfo.hStdOutput = writeEnd.get();
    startup.StartupInfo.hStdError = errors.get() != nullptr ? errors.get() : nothing.get();
    startup.lpAttributeList = haveAttributes ? attributes : nullptr;
    PROCESS_INFORMATION process{};
    const std::wstring application = WideFromUtf8(options.workerPath);
    // The worker starts suspended so that it is inside the job before any of its code runs; it is
    // resumed only after AssignProcessToJobObject succeeds.
    const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                        (haveAttributes ? EXTENDED_STARTUPINFO_PRESENT : 0);
    // The deadline is taken before the start, so the time spent starting counts against the limit.
    const Clock::time_point deadline = Clock::now() + options.timeLimit;
    const BOOL started =
        ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                         nullptr, nullptr, &startup.StartupInfo, &process);
    // GetLastError is read at once, before DeleteProcThreadAttributeList can overwrite it.
    const DWORD startError = ::GetLastError();
    if (haveAttributes) {
        ::DeleteProcThreadAttributeList(attributes);
    }
    if (!started) {
        Fail("Publisher cannot read " + file + ": its document reader " +
             Quoted(options.workerPath) + " could not be started (" + WindowsErrorText(startError) +
             ").");
    }
    Handle worker(process.hProcess), thread(process.hThread);
    // If the process cannot be confined, it is killed while still suspended, so it never runs
    // unconfined.
    if (!::AssignProcessToJobObject(job.get(), worker.get())) {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(worker.get(), 1);
        Fail("Publisher cannot read " + file + ": its document reader could not be confined (" +
             WindowsErrorText(error) + ").");
    }
    ::ResumeThread(thread.get());
    // The worker's thread is never touched again; only the process handle is waited on.
    thread.reset();
    writeEnd.reset();  // the worker holds the only write end now: its end is our end of file
    // These copies were only for the worker to inherit, and it now holds its own.
    nothing.reset();
    errors.reset();

    WorkerRun run;
    // Without a memory limit, output is capped at 1 GiB.
    const std::size_t cap =
        options.memoryLimitBytes > 0 ? options.memoryLimitBytes : std::size_t{1} << 30;
    // A manual-reset event that the reader sets once output is too large. If it cannot be created,
    // only the worker's handle is waited on, and too much output shows only through
    // reader.tooLarge after the worker ends.
    Handle full(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    {
        OutputReader reader(readEnd.get(), cap, full.get());
        // The time left until the deadline, in milliseconds, is floored at zero so that a passed
        // deadline polls once instead of wrapping.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const HANDLE waits[] = {worker.get(), full.get()};
        const DWORD woke =
            ::WaitForMultipleObjects(full.get() != nullptr ? 2 : 1, waits, FALSE,
                                     static_cast<DWORD>(std::max<long long>(0, left.count())));
        // WAIT_OBJECT_0 means the worker ended, and WAIT_OBJECT_0 + 1 means the output was full.
        // Anything else, a time-out or a failed wait, counts as out of time. In those two cases
        // the whole job is ended, with up to 10 seconds for the worker to go, so that the pipe
        // closes and the reader's ReadFile returns.
        if (woke != WAIT_OBJECT_0) {
            run.timedOut = woke != WAIT_OBJECT_0 + 1;
            run.tooLarge = woke == WAIT_OBJECT_0 + 1;
            ::TerminateJobObject(job.get(), 1);
            ::WaitForSingleObject(worker.get(), 10'000);
        }
        // The join must come before output is taken: until then, the reader thread may still be
        // appending or setting tooLarge.
        reader.join();
        run.output = std::move(reader.output);
        run.tooLarge = run.tooLarge || reader.tooLarge;
    }
    ::GetExitCodeProcess(worker.get(), &run.exitCode);
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION used{};
    if (::QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &used,
                                    sizeof used, nullptr)) {
        // Compared in the same 100-nanosecond units as the limit set in createJob.
        run.cpuTimeUsedUp = used.TotalUserTime.QuadPart >= cpuSeconds * 10'000'000LL;
    }
    return run;
}

// What an exception code that ended the worker means, in a few words.
std::string describeException(DWORD code) {
    // Gives a few words for the listed exception codes and "unexpected exception" for any other
    // code.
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
    // Eight uppercase hex digits, from the top four bits down: 5 gives 0x00000005.
    for (int shift = 28; shift >= 0; shift -= 4) {
        text += digits[(code >> shift) & 0xF];
    }
    return text;
}

}  // namespace

// Each document gets a fresh worker. The checks go in order: time first, then size, then an
// exception exit, then any other nonzero exit or empty output. The first check that applies
// decides the message.
ShapeDocument LoadPublisherDocument(const std::string& path, const PublisherOptions& options) {
    const std::string file = Quoted(path);
    WorkerRun run = runWorker(path, options);
    const std::string probablyDamaged = "; the file is probably damaged.";
    // A nonzero exit with all of its processor time used is read as the job ending the worker for
    // time, not as a crash.
    if (run.timedOut || (run.exitCode != 0 && run.cpuTimeUsedUp)) {
        Fail("Reading " + file + " took longer than " + Seconds(options.timeLimit) +
             " and was stopped" + probablyDamaged);
    }
    if (run.tooLarge) {
        Fail("Reading " + file + " produced more than " + Megabytes(options.memoryLimitBytes) +
             " and was stopped" + probablyDamaged);
    }
    // Exit codes from 0xC0000000 (and the abort code) are exceptions that ended the process.
    if (run.exitCode >= 0xC0000000 || run.exitCode == 0x40000015) {
        Fail("Reading " + file + " made the document reader fail (exception " + hex(run.exitCode) +
             ", " + describeException(run.exitCode) + ")" + probablyDamaged);
    }
    // A clean exit that wrote nothing is as unusable as a failed one.
    if (run.exitCode != 0 || run.output.empty()) {
        Fail("Reading " + file +
             " failed: the document reader gave no usable answer (exit status " +
             std::to_string(run.exitCode) + ").");
    }
    // Only an answer from a worker that exited with 0 and wrote something reaches Interpret.
    return reader_answer::Interpret(path, run.output, options.memoryLimitBytes);
}

}  // namespace orrindale::office
