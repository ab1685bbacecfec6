// The reader worker on Linux: started with posix_spawn (no shell), its standard input and output
// one socket, its limits rlimits it sets itself (soft processor time moved on per document), and
// it dies with the thread that started it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "office/publisher/reader_answer.h"
#include "office/publisher/reader_process.h"

extern char** environ;

namespace orrindale::office {

namespace {

using Clock = std::chrono::steady_clock;

using reader_answer::Fail;
using reader_answer::Quoted;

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

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Whether the process is stopped (SIGSTOP, SIGTSTP) or held by a tracer: its state in
// /proc/PID/stat, the letter after the parenthesised name.
bool isStopped(pid_t pid) {
    if (pid <= 0) {
        return false;
    }
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    Fd stat(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (stat.get() < 0) {
        return false;
    }
    char text[512];
    const ssize_t n = ::read(stat.get(), text, sizeof text - 1);
    if (n <= 0) {
        return false;
    }
    const std::string_view line(text, static_cast<std::size_t>(n));
    const std::size_t close = line.rfind(')');
    if (close == std::string_view::npos || close + 2 >= line.size()) {
        return false;
    }
    return line[close + 2] == 'T' || line[close + 2] == 't';
}

// How a worker with this waitpid status ended.
ReaderEnding endingOf(int status) {
    ReaderEnding ending;
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU) {
            ending.outOfTime = true;
        } else {
            ending.crash = "signal " + std::to_string(signal) + ", " + strsignal(signal);
            // This program stops a worker only at its deadline (outOfTime); these come from
            // elsewhere: a user's kill, a shutdown, the kernel short of memory.
            ending.endedFromOutside = signal == SIGKILL || signal == SIGTERM || signal == SIGINT ||
                                      signal == SIGHUP || signal == SIGQUIT;
        }
    }
    ending.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ending;
}

// A worker in batch mode. Its standard input and output are one socket (a write to a worker
// that has gone fails instead of raising SIGPIPE).
class LinuxWorker final : public ReaderProcess {
  public:
    LinuxWorker() = default;
    // Closing its input would end it as well; killing it ends it now, so it can be reaped now.
    ~LinuxWorker() override {
        channel.reset();
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            reap(pid);
        }
    }

    bool send(std::string_view bytes, Clock::time_point) override {
        while (!bytes.empty()) {
            const ssize_t n = ::send(channel.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    void prepareRequest() override { heldUp_ = {}; }

    Received receive(std::string& buffer, std::size_t want, Clock::time_point deadline,
                     std::size_t cap) override {
        char chunk[64 * 1024];
        while (buffer.size() < want) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                if (heldUp_.count() == 0 && isStopped(pid)) {
                    heldUp_ = std::chrono::milliseconds(1);  // stopped since the last wait
                }
                return Received::Late;
            }
            pollfd p{channel.get(), POLLIN, 0};
            const std::chrono::milliseconds asked(std::min<long long>(left.count(), 1000));
            const Clock::time_point before = Clock::now();
            const int ready = ::poll(&p, 1, static_cast<int>(asked.count()));
            noteHoldUp(Clock::now() - before, asked, ready == 0);
            if (ready < 0 && errno != EINTR) {
                return Received::Ended;
            }
            if (ready <= 0) {
                continue;
            }
            const ssize_t n = ::read(channel.get(), chunk, sizeof chunk);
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

    bool hasEnded() override {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return true;
        }
        return false;
    }

    // A process descriptor wakes us the moment it exits; kernels without one get a short
    // polling loop.
    ReaderEnding awaitExit(Clock::time_point deadline) override {
        const pid_t child = pid;
        pid = -1;
        const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
        if (exitFd >= 0) {
            Fd exited(exitFd);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{exited.get(), POLLIN, 0};
            bool late = false;
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
                ::kill(child, SIGKILL);
                late = true;
            }
            ReaderEnding ending = endingOf(reap(child));
            ending.outOfTime = ending.outOfTime || late;
            return ending;
        }
        for (;;) {
            int status = 0;
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child) {
                return endingOf(status);
            }
            if (done < 0 && errno != EINTR) {
                return {};
            }
            if (Clock::now() >= deadline) {
                ::kill(child, SIGKILL);
                ReaderEnding ending = endingOf(reap(child));
                ending.outOfTime = true;
                return ending;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::chrono::milliseconds heldUp() const override { return heldUp_; }

    pid_t pid = -1;
    Fd channel;

  private:
    // A wait that came back long after it was due means this program was stopped meanwhile
    // (Ctrl-Z stops the worker with it); a quiet wait over a stopped worker was lost as well.
    void noteHoldUp(Clock::duration took, std::chrono::milliseconds asked, bool quiet) {
        constexpr std::chrono::seconds kLateWake{1};
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took);
        if (ms > asked + kLateWake) {
            heldUp_ += ms - asked;
        } else if (quiet && isStopped(pid)) {
            heldUp_ += ms;
        }
    }

    std::chrono::milliseconds heldUp_{0};
};

// Ends the thread's worker with the thread.
struct WorkerSlot {
    ThreadWorker* worker = nullptr;
    ~WorkerSlot() { DestroyThreadWorker(worker); }
};

thread_local WorkerSlot threadSlot;

}  // namespace

ThreadWorker* CurrentThreadWorker() {
    return threadSlot.worker;
}

void SetCurrentThreadWorker(ThreadWorker* worker) {
    DestroyThreadWorker(std::exchange(threadSlot.worker, worker));
}

// The worker also dies with its thread: PR_SET_PDEATHSIG follows the thread that started it.
std::unique_ptr<ReaderProcess> StartReaderProcess(const std::string& path,
                                                  const PublisherOptions& options,
                                                  long long cpuSeconds) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        Fail("Publisher cannot read " + Quoted(path) + ": " + std::strerror(errno) + ".");
    }
    auto worker = std::make_unique<LinuxWorker>();
    worker->channel.reset(fds[0]);
    Fd workerEnd(fds[1]);

    std::vector<std::string> args = {options.workerPath};
    if (options.memoryLimitBytes > 0) {
        args.insert(args.end(), {"--memory-limit", std::to_string(options.memoryLimitBytes)});
    }
    args.insert(args.end(), {"--cpu-seconds", std::to_string(cpuSeconds), "--serve"});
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

}  // namespace orrindale::office
