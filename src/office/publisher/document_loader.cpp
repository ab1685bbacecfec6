#include "office/publisher/document_loader.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "office/publisher/reader_answer.h"
#include "office/publisher/reader_protocol.h"

extern char** environ;

namespace orrindale::office {

namespace {

using Clock = std::chrono::steady_clock;

using reader_answer::Fail;
using reader_answer::Megabytes;
using reader_answer::Quoted;
using reader_answer::Seconds;

// Closes a descriptor once.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

struct WorkerRun {
    std::string output;  // the answer: a status byte, then its payload
    bool timedOut = false;
    bool tooLarge = false;
    bool garbled = false;  // the answer broke the batch protocol
    bool ended = false;    // the worker is gone; `status` says how it ended
    int status = 0;        // waitpid status
};

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A worker in batch mode and the options it was started with. Its standard input and output
// are one socket (a write to a worker that has gone fails instead of raising SIGPIPE).
struct Worker {
    pid_t pid = -1;
    Fd channel;
    std::string workerPath;
    std::size_t memoryLimitBytes = 0;
    long long cpuSeconds = 0;
    std::uint64_t requests = 0;
    bool framed = false;  // it has answered in batch mode

    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // Closing its input would end it as well; killing it ends it now, so it can be reaped now.
    ~Worker() {
        channel.reset();
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            reap(pid);
        }
    }
};

// Each thread reads through a worker of its own, so no socket is ever shared. The worker also
// dies with its thread: PR_SET_PDEATHSIG follows the thread that started it, which is this one.
thread_local std::unique_ptr<Worker> threadWorker;

long long cpuSecondsFor(const PublisherOptions& options) {
    return std::chrono::ceil<std::chrono::seconds>(options.timeLimit).count() + 1;
}

std::unique_ptr<Worker> startWorker(const std::string& path, const PublisherOptions& options) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        Fail("Publisher cannot read " + Quoted(path) + ": " + std::strerror(errno) + ".");
    }
    auto worker = std::make_unique<Worker>();
    worker->channel.reset(fds[0]);
    Fd workerEnd(fds[1]);
    worker->workerPath = options.workerPath;
    worker->memoryLimitBytes = options.memoryLimitBytes;
    worker->cpuSeconds = cpuSecondsFor(options);

    std::vector<std::string> args = {options.workerPath};
    if (options.memoryLimitBytes > 0) {
        args.insert(args.end(), {"--memory-limit", std::to_string(options.memoryLimitBytes)});
    }
    args.insert(args.end(), {"--cpu-seconds", std::to_string(worker->cpuSeconds), "--serve"});
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, workerEnd.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, workerEnd.get(), STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXCPU);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int error = posix_spawn(&worker->pid, options.workerPath.c_str(), &actions, &attributes,
                                  argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        worker->pid = -1;
        Fail("Publisher cannot read " + Quoted(path) + ": its document reader " +
             Quoted(options.workerPath) + " could not be started (" + std::strerror(error) + ").");
    }
    return worker;
}

// Ends the thread's worker, if any.
void retireWorker() {
    threadWorker.reset();
}

// True when the worker has ended by itself while it waited (it is then reaped).
bool hasEnded(Worker& worker) {
    int status = 0;
    if (::waitpid(worker.pid, &status, WNOHANG) == worker.pid) {
        worker.pid = -1;
        return true;
    }
    return false;
}

bool sendRequest(int channel, const std::string& path) {
    std::string request(reader_protocol::kNumberBytes, '\0');
    reader_protocol::PutNumber(request.data(), path.size());
    request += path;
    std::string_view left = request;
    while (!left.empty()) {
        const ssize_t n = ::send(channel, left.data(), left.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

enum class Received { Enough, Ended, Late, TooMuch };

// Reads from the worker until `buffer` holds `want` bytes, its output ends, the deadline
// passes or more than `cap` bytes have come.
Received receive(int channel, std::string& buffer, std::size_t want, Clock::time_point deadline,
                 std::size_t cap) {
    char chunk[64 * 1024];
    while (buffer.size() < want) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return Received::Late;
        }
        pollfd p{channel, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            return Received::Ended;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ::read(channel, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Received::Ended;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        if (buffer.size() > cap) {
            return Received::TooMuch;
        }
    }
    return Received::Enough;
}

// Waits until the deadline for a worker whose output has ended to exit, and reaps it. A process
// descriptor wakes us the moment it does; kernels without one get a short polling loop.
void awaitExit(Worker& worker, Clock::time_point deadline, WorkerRun& run) {
    const pid_t pid = worker.pid;
    worker.pid = -1;
    run.ended = true;
    const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (exitFd >= 0) {
        Fd exited(exitFd);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{exited.get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            ::kill(pid, SIGKILL);
            run.timedOut = true;
        }
        run.status = reap(pid);
        return;
    }
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.status = status;
            return;
        }
        if (done < 0 && errno != EINTR) {
            return;
        }
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            run.status = reap(pid);
            run.timedOut = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Reads the answer to the request just sent. Any outcome but a framed answer leaves the thread
// without a worker (a worker that overran is killed first).
WorkerRun readAnswer(Worker& worker, Clock::time_point deadline, std::size_t cap) {
    namespace protocol = reader_protocol;
    WorkerRun run;
    std::string in;
    const auto fail = [&](bool WorkerRun::*what) {
        (run.*what) = true;
        retireWorker();
        return run;
    };
    // Reads up to `size` bytes in all; false when the run ended instead (its outcome is in `run`).
    const auto await = [&](std::size_t size, std::size_t most) {
        switch (receive(worker.channel.get(), in, size, deadline, most)) {
            case Received::Enough:
                return true;
            case Received::Ended:
                awaitExit(worker, deadline, run);
                retireWorker();
                return false;
            case Received::Late:
                fail(&WorkerRun::timedOut);
                return false;
            case Received::TooMuch:
                fail(&WorkerRun::tooLarge);
                return false;
        }
        return false;
    };
    if (!await(1, cap)) {
        return run;
    }
    if (in.front() != protocol::kFrame && worker.framed) {
        return fail(&WorkerRun::garbled);
    }
    if (in.front() != protocol::kFrame) {
        // A worker that answers once and ends (the one-shot protocol): its whole output is the
        // answer, and how it exited counts as well.
        switch (receive(worker.channel.get(), in, std::string::npos, deadline, cap)) {
            case Received::Late:
                return fail(&WorkerRun::timedOut);
            case Received::TooMuch:
                return fail(&WorkerRun::tooLarge);
            case Received::Enough:
            case Received::Ended:
                break;
        }
        run.output = std::move(in);
        awaitExit(worker, deadline, run);
        retireWorker();
        return run;
    }
    if (!await(protocol::kFrameHeaderBytes, cap)) {
        return run;
    }
    const std::uint64_t number = protocol::NumberAt(in.data() + 1);
    const std::uint64_t length = protocol::NumberAt(in.data() + 1 + protocol::kNumberBytes);
    // An answer to another request (a stale one) or of no length cannot be trusted.
    if (number != worker.requests || length == 0) {
        return fail(&WorkerRun::garbled);
    }
    if (length > cap) {
        return fail(&WorkerRun::tooLarge);
    }
    const std::size_t whole = protocol::kFrameHeaderBytes + static_cast<std::size_t>(length);
    if (!await(whole, cap + protocol::kFrameHeaderBytes)) {
        return run;
    }
    // Nothing may follow an answer before the next request.
    if (in.size() != whole) {
        return fail(&WorkerRun::garbled);
    }
    worker.framed = true;
    run.output = in.substr(protocol::kFrameHeaderBytes);
    return run;
}

WorkerRun runWorker(const std::string& path, const PublisherOptions& options) {
    const Clock::time_point deadline = Clock::now() + options.timeLimit;
    Worker* worker = threadWorker.get();
    if (worker != nullptr && (worker->workerPath != options.workerPath ||
                              worker->memoryLimitBytes != options.memoryLimitBytes ||
                              worker->cpuSeconds != cpuSecondsFor(options) ||
                              worker->requests >= kDocumentsPerReaderWorker || hasEnded(*worker))) {
        retireWorker();
        worker = nullptr;
    }
    for (;;) {
        const bool fresh = worker == nullptr;
        if (fresh) {
            threadWorker = startWorker(path, options);
            worker = threadWorker.get();
        }
        ++worker->requests;
        // A fresh worker that takes no request has ended or answers regardless: what it says
        // or how it ended is read below. One that waited and has gone since is replaced.
        if (sendRequest(worker->channel.get(), path) || fresh) {
            break;
        }
        retireWorker();
        worker = nullptr;
    }
    const std::size_t cap =
        options.memoryLimitBytes > 0 ? options.memoryLimitBytes : std::size_t{1} << 30;
    return readAnswer(*worker, deadline, cap);
}

// Whether the worker that gave this answer can read the next document: it read this one to the
// end. After memory ran out, groups nested too deeply or anything unexpected, a fresh one does.
bool leavesWorkerSound(char status) {
    namespace protocol = reader_protocol;
    switch (status) {
        case protocol::kDocument:
        case protocol::kMissing:
        case protocol::kUnreadable:
        case protocol::kFolder:
        case protocol::kEmpty:
        case protocol::kNotPublisher:
        case protocol::kOldVersion:
            return true;
        default:
            return false;
    }
}

}  // namespace

ShapeDocument LoadPublisherDocument(const std::string& path, const PublisherOptions& options) {
    const std::string file = Quoted(path);
    const bool reused = threadWorker != nullptr;
    WorkerRun run = runWorker(path, options);
    // Memory a worker has used for earlier documents may be what ran out: a fresh worker has the
    // document to itself, as if it were the first. A waiting worker that ended normally without a
    // word was ending as the request came (it never reads one and then leaves unanswered): the
    // document goes to a fresh worker too.
    const bool outOfMemory =
        !run.ended && !run.output.empty() && run.output.front() == reader_protocol::kOutOfMemory;
    const bool leftUnread = run.ended && !run.timedOut && run.output.empty() &&
                            WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
    if (reused && (outOfMemory || leftUnread)) {
        retireWorker();
        run = runWorker(path, options);
    }
    const std::string probablyDamaged = "; the file is probably damaged.";
    if (run.timedOut) {
        Fail("Reading " + file + " took longer than " + Seconds(options.timeLimit) +
             " and was stopped" + probablyDamaged);
    }
    if (run.tooLarge) {
        Fail("Reading " + file + " produced more than " + Megabytes(options.memoryLimitBytes) +
             " and was stopped" + probablyDamaged);
    }
    if (run.garbled) {
        Fail("Reading " + file + " failed: the document reader's answer was garbled.");
    }
    if (run.ended) {
        if (WIFSIGNALED(run.status)) {
            const int signal = WTERMSIG(run.status);
            if (signal == SIGXCPU) {
                Fail("Reading " + file + " took longer than " + Seconds(options.timeLimit) +
                     " and was stopped" + probablyDamaged);
            }
            Fail("Reading " + file + " made the document reader fail (signal " +
                 std::to_string(signal) + ", " + strsignal(signal) + ")" + probablyDamaged);
        }
        const int exitCode = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
        if (exitCode != 0 || run.output.empty()) {
            Fail("Reading " + file +
                 " failed: the document reader gave no usable answer (exit status " +
                 std::to_string(exitCode) + ").");
        }
    }
    if (!leavesWorkerSound(run.output.front())) {
        retireWorker();
    }
    try {
        return reader_answer::Interpret(path, run.output, options.memoryLimitBytes);
    } catch (...) {
        if (run.output.front() == reader_protocol::kDocument) {
            retireWorker();  // its model did not decode
        }
        throw;
    }
}

}  // namespace orrindale::office
