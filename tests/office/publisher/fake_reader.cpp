// A stand-in for orrindale-pubreader --serve that misbehaves on purpose: the first word of each
// document it is asked for says how. Any other document is answered "unreadable" with the
// worker's process id as the detail, so a test sees which worker read it.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <string_view>

#include "office/publisher/reader_protocol.h"

namespace {

namespace protocol = orrindale::office::reader_protocol;

void writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::_exit(1);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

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

void answer(std::uint64_t number, std::uint64_t length, const std::string& body) {
    std::string frame(protocol::kFrameHeaderBytes, protocol::kFrame);
    protocol::PutNumber(frame.data() + 1, number);
    protocol::PutNumber(frame.data() + 1 + protocol::kNumberBytes, length);
    writeAll(frame + body);
}

}  // namespace

int main() {
    for (std::uint64_t number = 1;; ++number) {
        char lengthBytes[protocol::kNumberBytes];
        if (!readAll(lengthBytes, sizeof lengthBytes)) {
            return 0;
        }
        std::string path(protocol::NumberAt(lengthBytes), '\0');
        if (!readAll(path.data(), path.size())) {
            return 1;
        }
        std::string how;
        std::ifstream(path) >> how;
        const std::string mine =
            std::string(1, protocol::kUnreadable) + "worker " + std::to_string(::getpid());
        if (how == "hang") {
            ::pause();
        } else if (how == "crash") {
            // A sanitizer build would report the fault and exit; the test wants the signal.
            ::signal(SIGSEGV, SIG_DFL);
            ::kill(::getpid(), SIGSEGV);
        } else if (how == "killed") {
            ::kill(::getpid(), SIGKILL);  // as a user's kill would
        } else if (how == "killed-once") {
            // Killed the first time only: the marker beside the document says it happened.
            if (::access((path + ".killed").c_str(), F_OK) != 0) {
                std::ofstream(path + ".killed") << "once";
                ::kill(::getpid(), SIGKILL);
            }
            answer(number, mine.size(), mine);
        } else if (how == "stopped") {
            ::raise(SIGSTOP);  // as a user's kill -STOP would: it waits there until killed
        } else if (how == "stopped-once") {
            if (::access((path + ".stopped").c_str(), F_OK) != 0) {
                std::ofstream(path + ".stopped") << "once";
                ::raise(SIGSTOP);
            }
            answer(number, mine.size(), mine);
        } else if (how == "oom") {
            answer(number, 1, std::string(1, protocol::kOutOfMemory));
        } else if (how == "oom-unless-first") {
            answer(number, number > 1 ? 1 : mine.size(),
                   number > 1 ? std::string(1, protocol::kOutOfMemory) : mine);
        } else if (how == "quit-unless-first") {
            if (number > 1) {
                return 0;
            }
            answer(number, mine.size(), mine);
        } else if (how == "too-deep") {
            answer(number, 1, std::string(1, protocol::kTooComplex));
        } else if (how == "refuse") {
            answer(number, 1, std::string(1, protocol::kNotPublisher));
        } else if (how == "flood") {
            answer(number, std::uint64_t{1} << 40, std::string(1, protocol::kDocument));
        } else if (how == "stale") {
            answer(number - 1, mine.size(), mine);
        } else if (how == "garbage") {
            answer(number, 8, "Dgarbage");
        } else if (how == "trailing") {
            answer(number, mine.size(), mine + "extra");
        } else if (how == "quit") {
            return 0;
        } else if (how == "exit3") {
            return 3;
        } else if (how == "leave") {
            answer(number, mine.size(), mine);
            return 0;
        } else {
            answer(number, mine.size(), mine);
        }
    }
}
