// orrindale-pubreader.exe: reads .pub files with libmspub and writes their shape models to
// standard output (see reader_protocol.h), one file given after "--", or one after another as
// requested on standard input (--serve). Publisher's server keeps one serving inside a job object
// that limits its memory and processor time and ends it with the program, so a file that crashes
// libmspub, loops or eats memory takes down only this process; the server then starts another.
//
//   orrindale-pubreader [--memory-limit BYTES] [--cpu-seconds N] (-- FILE | --serve)
// The limits are the job's on Windows (the server moves the processor-time one on per document);
// they are accepted here so both systems start the worker the same way.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>

#include "office/publisher/reader_protocol.h"
#include "office/publisher/worker_answer.h"
#include "support/wide_text.h"

namespace {

namespace protocol = orrindale::office::reader_protocol;
// In batch mode, the number of the request being answered; 0 in one-shot mode (no framing).
std::uint64_t requestNumber = 0;

bool writeAll(std::string_view bytes) {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        if (!::WriteFile(out, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// Writes status and payload, framed in batch mode, without allocating (memory may just have run
// out).
int answer(char status, std::string_view payload) {
    char head[protocol::kFrameHeaderBytes + 1];
    const std::size_t n = protocol::PutAnswerHead(head, requestNumber, status, payload.size());
    return writeAll(std::string_view(head, n)) && writeAll(payload) ? 0 : 1;
}

bool isNumber(const wchar_t* text) {
    wchar_t* end = nullptr;
    errno = 0;
    std::wcstoull(text, &end, 10);
    return errno == 0 && end != text && *end == L'\0';
}

// Reads exactly `size` bytes of standard input; false at its end or on an error.
bool readAll(char* out, std::size_t size) {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    while (size > 0) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        if (!::ReadFile(in, out, chunk, &n, nullptr) || n == 0) {
            return false;
        }
        out += n;
        size -= n;
    }
    return true;
}

using protocol::Request;

// The next request's path (UTF-8).
Request nextRequest(std::string& path) {
    const Request request = protocol::ReadRequest(readAll, path);
    if (request == Request::Read) {
        ++requestNumber;
    }
    return request;
}

// Ends the process with the exception's code and nothing more, as the job's
// DIE_ON_UNHANDLED_EXCEPTION does on Windows: Wine starts its debugger regardless, and the
// debugger's report would go into the answer pipe.
LONG WINAPI endQuietly(EXCEPTION_POINTERS* exception) {
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // A crash ends the process quietly: no error box waits for a user who is not there.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(endQuietly);

    const wchar_t* path = nullptr;
    bool serving = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view arg(argv[i]);
        if ((arg == L"--memory-limit" || arg == L"--cpu-seconds") && i + 1 < argc &&
            isNumber(argv[i + 1])) {
            ++i;
        } else if (arg == L"--serve" && i + 1 == argc) {
            serving = true;
        } else if (arg == L"--" && i + 2 == argc) {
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
    orrindale::office::WatchWorkerAllocations();
    // Every document is read on the main thread, whose large stack the linker reserves; the
    // processor-time allowance per document is the job's, moved on by the server.
    if (serving) {
        return orrindale::office::ServeRequests(nextRequest, {}, answer);
    }
    return orrindale::office::ReadAndAnswer(orrindale::Utf8FromWide(path), answer);
}
