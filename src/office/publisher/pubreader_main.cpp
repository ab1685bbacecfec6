// orrindale-pubreader: reads .pub files with libmspub and writes their shape models to standard
// output (see reader_protocol.h), one file given after "--", or one after another as requested
// on standard input (--serve). Publisher's server keeps one serving, so a file that crashes
// libmspub, loops or eats memory takes down only this process; the server then starts another.
//
//   orrindale-pubreader [--memory-limit BYTES] [--cpu-seconds N] (-- FILE | --serve)
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "office/publisher/large_stack.h"
#include "office/publisher/reader_protocol.h"
#include "office/publisher/worker_answer.h"

namespace {

namespace protocol = orrindale::office::reader_protocol;
// In batch mode, the number of the request being answered; 0 in one-shot mode (no framing).
std::uint64_t requestNumber = 0;
// The too-deep answer, framed for the current request, ready for the signal handler.
char tooDeepAnswer[protocol::kFrameHeaderBytes + 1];
std::size_t tooDeepLength = 0;

bool writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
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

// Writes status and payload, framed in batch mode, without allocating (memory may just have run
// out).
int answer(char status, std::string_view payload = {}) {
    char head[protocol::kFrameHeaderBytes + 1];
    const std::size_t n = protocol::PutAnswerHead(head, requestNumber, status, payload.size());
    return writeAll(std::string_view(head, n)) && writeAll(payload) ? 0 : 1;
}

void limit(int resource, rlim_t value) {
    struct rlimit r {
        value, value
    };
    ::setrlimit(resource, &r);
}

bool parseNumber(const char* text, unsigned long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

// Groups nested deeper than even the large stack holds are still too deep for the model: the
// same answer, from the signal handler (write and _exit only).
void answerTooDeep() {
    [[maybe_unused]] ssize_t written = ::write(STDOUT_FILENO, tooDeepAnswer, tooDeepLength);
    ::_exit(0);
}

// The parse's stack: half the address space the worker may use, at most 512 MB (about 250,000
// nested groups); sanitizer builds, whose frames are larger, run without a limit and get 1 GB.
std::size_t parseStackBytes(unsigned long long memoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
    (void)memoryLimit;
    return std::size_t{1} << 30;
#else
    constexpr std::size_t kMost = std::size_t{512} << 20;
    return memoryLimit > 0
               ? static_cast<std::size_t>(std::min<unsigned long long>(memoryLimit / 2, kMost))
               : kMost;
#endif
}

// Reads exactly `size` bytes of standard input; false at its end or on an error.
bool readAll(char* out, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(STDIN_FILENO, out, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Each document may use `seconds` of processor time beyond what the worker has used so far:
// the soft limit moves on before each one, and SIGXCPU (left at its default action, which ends
// the process) stops a document that loops. The parent's wall-clock deadline stays the bound
// the user hears of; this one also holds while the parent is stopped.
void allowProcessorTime(unsigned long long seconds) {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const long long micros = (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000000LL +
                             used.ru_utime.tv_usec + used.ru_stime.tv_usec;
    const auto spent = static_cast<rlim_t>((micros + 999999) / 1000000);
    rlimit current{};
    ::getrlimit(RLIMIT_CPU, &current);
    current.rlim_cur = spent + seconds;
    if (current.rlim_max != RLIM_INFINITY && current.rlim_cur > current.rlim_max) {
        current.rlim_cur = current.rlim_max;
    }
    ::setrlimit(RLIMIT_CPU, &current);
}

using protocol::Request;

// The next request's path.
Request nextRequest(std::string& path) {
    const Request request = protocol::ReadRequest(readAll, path);
    if (request == Request::Read) {
        ++requestNumber;
        tooDeepLength =
            protocol::PutAnswerHead(tooDeepAnswer, requestNumber, protocol::kTooComplex, 0);
    }
    return request;
}

// Every request is read on one thread with the large stack: starting a thread and reserving its
// stack for each document would cost more than reading a small one.
int serve(unsigned long long memoryLimit, unsigned long long cpuSeconds) {
    int exitCode = 0;
    if (orrindale::office::RunOnLargeStack(
            parseStackBytes(memoryLimit),
            [&] {
                exitCode = orrindale::office::ServeRequests(
                    nextRequest,
                    [cpuSeconds] {
                        if (cpuSeconds > 0) {
                            allowProcessorTime(cpuSeconds);
                        }
                    },
                    answer);
            },
            answerTooDeep)) {
        return exitCode;
    }
    // No room for the stack under the memory limit: the first document says so.
    std::string path;
    switch (nextRequest(path)) {
        case Request::Read:
            return answer(protocol::kOutOfMemory);
        case Request::Ended:
            return 0;
        case Request::Malformed:
            return protocol::kUsageExit;
    }
    return protocol::kUsageExit;
}

}  // namespace

int main(int argc, char** argv) {
    // Die with the program that started us rather than linger as an orphan.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    limit(RLIMIT_CORE, 0);

    unsigned long long memoryLimit = 0, cpuSeconds = 0;
    const char* path = nullptr;
    bool serving = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (arg == "--memory-limit" && i + 1 < argc && parseNumber(argv[i + 1], memoryLimit)) {
            ++i;
        } else if (arg == "--cpu-seconds" && i + 1 < argc && parseNumber(argv[i + 1], cpuSeconds)) {
            ++i;
        } else if (arg == "--serve" && i + 1 == argc) {
            serving = true;
        } else if (arg == "--" && i + 2 == argc) {
            path = argv[i + 1];
            break;
        } else {
            break;
        }
    }
    if (path == nullptr && !serving) {
        std::fprintf(stderr,
                     "usage: orrindale-pubreader [--memory-limit BYTES] [--cpu-seconds N] "
                     "(-- FILE | --serve)\n");
        return protocol::kUsageExit;
    }
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space; its builds run without this cap.
    if (memoryLimit > 0) {
        limit(RLIMIT_AS, memoryLimit);
    }
#endif
    orrindale::office::WatchWorkerAllocations();
    if (serving) {
        return serve(memoryLimit, cpuSeconds);
    }
    if (cpuSeconds > 0) {
        limit(RLIMIT_CPU, cpuSeconds);
    }
    tooDeepLength = protocol::PutAnswerHead(tooDeepAnswer, 0, protocol::kTooComplex, 0);

    int exitCode = 0;
    if (!orrindale::office::RunOnLargeStack(
            parseStackBytes(memoryLimit),
            [&] { exitCode = orrindale::office::ReadAndAnswer(path, answer); }, answerTooDeep)) {
        return answer(protocol::kOutOfMemory);
    }
    return exitCode;
}
