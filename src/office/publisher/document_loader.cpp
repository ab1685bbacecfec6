#include "office/publisher/document_loader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "office/publisher/reader_protocol.h"

extern char** environ;

namespace orrindale::office {

namespace {

namespace protocol = reader_protocol;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& description) {
    throw automation::AutomationError(description);
}

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string megabytes(std::size_t bytes) {
    return std::to_string(bytes >> 20) + " MB";
}

std::string seconds(std::chrono::milliseconds ms) {
    const long long whole = ms.count() / 1000, tenths = (ms.count() % 1000) / 100;
    return tenths == 0 ? std::to_string(whole) + " seconds"
                       : std::to_string(whole) + "." + std::to_string(tenths) + " seconds";
}

// Closes a descriptor once.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

  private:
    int fd_;
};

struct WorkerRun {
    std::string output;
    bool timedOut = false;
    bool tooLarge = false;
    int status = 0;  // waitpid status
};

pid_t spawnWorker(const std::string& path, const PublisherOptions& options, int outputFd) {
    const auto cpuSeconds = std::chrono::ceil<std::chrono::seconds>(options.timeLimit).count() + 1;
    std::vector<std::string> args = {options.workerPath};
    if (options.memoryLimitBytes > 0) {
        args.insert(args.end(), {"--memory-limit", std::to_string(options.memoryLimitBytes)});
    }
    args.insert(args.end(), {"--cpu-seconds", std::to_string(cpuSeconds)});
    // The document path comes after "--", so a name that starts with a dash stays a name.
    args.insert(args.end(), {"--", path});
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, options.workerPath.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        fail("Publisher cannot read " + quoted(path) + ": its document reader " +
             quoted(options.workerPath) + " could not be started (" + std::strerror(error) + ").");
    }
    return pid;
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

WorkerRun readWorker(pid_t pid, int output, Clock::time_point deadline,
                     const PublisherOptions& options);

// Kills and reaps the worker if reading its answer fails half-way (an exception), so no
// process is left running or unreaped.
class WorkerGuard {
  public:
    explicit WorkerGuard(pid_t pid) : pid_(pid) {}
    ~WorkerGuard() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    WorkerGuard(const WorkerGuard&) = delete;
    WorkerGuard& operator=(const WorkerGuard&) = delete;
    void release() { pid_ = -1; }

  private:
    pid_t pid_;
};

WorkerRun runWorker(const std::string& path, const PublisherOptions& options) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        fail("Publisher cannot read " + quoted(path) + ": " + std::strerror(errno) + ".");
    }
    Fd readEnd(fds[0]), writeEnd(fds[1]);
    const Clock::time_point deadline = Clock::now() + options.timeLimit;
    const pid_t pid = spawnWorker(path, options, writeEnd.get());
    writeEnd.reset();
    WorkerGuard guard(pid);
    WorkerRun run = readWorker(pid, readEnd.get(), deadline, options);
    guard.release();
    return run;
}

WorkerRun readWorker(pid_t pid, int output, Clock::time_point deadline,
                     const PublisherOptions& options) {
    WorkerRun run;
    const std::size_t cap =
        options.memoryLimitBytes > 0 ? options.memoryLimitBytes : std::size_t{1} << 30;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            break;
        }
        pollfd p{output, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ::read(output, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // end of output: the worker is done (or died)
        }
        run.output.append(buffer.data(), static_cast<std::size_t>(n));
        if (run.output.size() > cap) {
            run.tooLarge = true;
            break;
        }
    }
    if (run.timedOut || run.tooLarge) {
        ::kill(pid, SIGKILL);
        run.status = reap(pid);
        return run;
    }
    // The output is complete; give the worker the rest of the time to exit. A process
    // descriptor wakes us the moment it does; kernels without one get a short polling loop.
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
        return run;
    }
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.status = status;
            return run;
        }
        if (done < 0 && errno != EINTR) {
            return run;
        }
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            run.status = reap(pid);
            run.timedOut = true;
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

ShapeDocument LoadPublisherDocument(const std::string& path, const PublisherOptions& options) {
    const std::string file = quoted(path);
    WorkerRun run = runWorker(path, options);
    const std::string probablyDamaged = "; the file is probably damaged.";
    if (run.timedOut) {
        fail("Reading " + file + " took longer than " + seconds(options.timeLimit) +
             " and was stopped" + probablyDamaged);
    }
    if (run.tooLarge) {
        fail("Reading " + file + " produced more than " + megabytes(options.memoryLimitBytes) +
             " and was stopped" + probablyDamaged);
    }
    if (WIFSIGNALED(run.status)) {
        const int signal = WTERMSIG(run.status);
        if (signal == SIGXCPU) {
            fail("Reading " + file + " took longer than " + seconds(options.timeLimit) +
                 " and was stopped" + probablyDamaged);
        }
        fail("Reading " + file + " made the document reader fail (signal " +
             std::to_string(signal) + ", " + strsignal(signal) + ")" + probablyDamaged);
    }
    const int exitCode = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
    if (exitCode != 0 || run.output.empty()) {
        fail("Reading " + file +
             " failed: the document reader gave no usable answer (exit status " +
             std::to_string(exitCode) + ").");
    }
    const std::string_view payload = std::string_view(run.output).substr(1);
    switch (run.output.front()) {
        case protocol::kDocument:
            if (std::optional<ShapeDocument> document = DecodeShapeDocument(payload)) {
                return std::move(*document);
            }
            fail("Reading " + file + " failed: the document reader's answer was garbled.");
        case protocol::kMissing:
            fail("Publisher cannot open " + file + ": the file does not exist.");
        case protocol::kUnreadable:
            fail("Publisher cannot open " + file + ": " + std::string(payload) + ".");
        case protocol::kFolder:
            fail("Publisher cannot open " + file + ": it is a folder, not a file.");
        case protocol::kEmpty:
            fail(file + " is empty (0 bytes), so it is not a Publisher document.");
        case protocol::kNotPublisher:
            fail(file + " is not a Publisher document or is damaged.");
        case protocol::kOldVersion:
            fail(file + " was made by Publisher 1.0; documents of that version are not supported.");
        case protocol::kTooComplex:
            fail(file + " nests groups too deeply (more than " + std::to_string(kMaxShapeNesting) +
                 " levels) to be read.");
        case protocol::kOutOfMemory:
            fail("Reading " + file + " needed more than " + megabytes(options.memoryLimitBytes) +
                 " of memory and was stopped" + probablyDamaged);
        default:
            fail("Reading " + file + " failed: the document reader's answer was garbled.");
    }
}

}  // namespace orrindale::office
