// A stand-in for orrindale-pubreader.exe --serve that misbehaves on purpose: the first word of
// each document it is asked for says how. Any other document is answered "unreadable" with the
// worker's process id as the detail, so a test sees which worker read it. Tests point
// PublisherOptions::workerPath at it.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "office/publisher/reader_protocol.h"
#include "support/wide_text.h"

namespace {

namespace protocol = orrindale::office::reader_protocol;

void writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(),
                         static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0) {
            ::ExitProcess(1);
        }
        bytes.remove_prefix(written);
    }
}

bool readAll(char* out, std::size_t size) {
    while (size > 0) {
        DWORD n = 0;
        if (!::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), out, static_cast<DWORD>(size), &n,
                        nullptr) ||
            n == 0) {
            return false;
        }
        out += n;
        size -= n;
    }
    return true;
}

void answer(std::uint64_t number, std::uint64_t length, const std::string& body) {
    std::string frame(protocol::kFrameHeaderBytes, protocol::kFrame);
    protocol::PutNumber(frame.data() + 1, number);
    protocol::PutNumber(frame.data() + 1 + protocol::kNumberBytes, length);
    writeAll(frame + body);
}

// A crash ends the process with its exception code, without Wine's debugger writing into the
// answer pipe (as the real reader does).
LONG WINAPI endQuietly(EXCEPTION_POINTERS* exception) {
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter(endQuietly);
    // Every argument as received, for the "arguments" document.
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        arguments += orrindale::Utf8FromWide(argv[i]) + "|";
    }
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
        std::ifstream(std::filesystem::path(orrindale::WideFromUtf8(path))) >> how;
        const std::string mine = std::string(1, protocol::kUnreadable) + "worker " +
                                 std::to_string(::GetCurrentProcessId());
        if (how == "hang") {
            ::Sleep(INFINITE);
        } else if (how == "crash") {
            int* volatile nowhere = nullptr;  // not known to be null, so really written
            *nowhere = 1;
        } else if (how == "exit3") {
            return 3;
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
            // Claims an answer larger than the memory limit, then writes until it is stopped.
            answer(number, std::uint64_t{1} << 40, std::string(1, protocol::kDocument));
            const std::string block(1 << 16, 'D');
            for (;;) {
                writeAll(block);
            }
        } else if (how == "stale") {
            answer(number - 1, mine.size(), mine);
        } else if (how == "garbage") {
            answer(number, 8, "Dgarbage");
        } else if (how == "trailing") {
            answer(number, mine.size(), mine + "extra");
        } else if (how == "killed") {
            ::TerminateProcess(::GetCurrentProcess(), 1);  // as taskkill /F would
        } else if (how == "killed-once") {
            // Killed the first time only: the marker beside the document says it happened.
            const std::filesystem::path marker =
                std::filesystem::path(orrindale::WideFromUtf8(path + ".killed"));
            if (!std::filesystem::exists(marker)) {
                std::ofstream(marker) << "once";
                ::TerminateProcess(::GetCurrentProcess(), 1);
            }
            answer(number, mine.size(), mine);
        } else if (how == "suspended") {
            ::SuspendThread(::GetCurrentThread());  // as Process Explorer's "Suspend" would
        } else if (how == "suspended-once") {
            const std::filesystem::path marker =
                std::filesystem::path(orrindale::WideFromUtf8(path + ".suspended"));
            if (!std::filesystem::exists(marker)) {
                std::ofstream(marker) << "once";
                ::SuspendThread(::GetCurrentThread());
            }
            answer(number, mine.size(), mine);
        } else if (how == "quit") {
            return 0;
        } else if (how == "leave") {
            answer(number, mine.size(), mine);
            return 0;
        } else if (how == "arguments") {
            const std::string all = std::string(1, protocol::kUnreadable) + arguments + path;
            answer(number, all.size(), all);
        } else {
            answer(number, mine.size(), mine);
        }
    }
}
