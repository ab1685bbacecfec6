// orrindale-pubreader.exe: reads one .pub file with libmspub and writes its shape model to standard
// output (see reader_protocol.h). Publisher's server starts one per document inside a job object
// that limits its memory and processor time and ends it with the program, so a file that crashes
// libmspub, loops or eats memory takes down only this process.
//
//   orrindale-pubreader [--memory-limit BYTES] [--cpu-seconds N] -- FILE
// The limits are the job's on Windows; they are accepted here so both systems start the worker
// the same way.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "office/publisher/reader_protocol.h"
#include "office/publisher/worker_answer.h"
#include "support/wide_text.h"

namespace {

namespace protocol = orrindale::office::reader_protocol;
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

int answer(char status, std::string_view payload = {}) {
    return writeAll(std::string_view(&status, 1)) && writeAll(payload) ? 0 : 1;
}

bool isNumber(const wchar_t* text) {
    wchar_t* end = nullptr;
    errno = 0;
    std::wcstoull(text, &end, 10);
    return errno == 0 && end != text && *end == L'\0';
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // A crash ends the process quietly: no error box waits for a user who is not there.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);

    const wchar_t* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view arg(argv[i]);
        if ((arg == L"--memory-limit" || arg == L"--cpu-seconds") && i + 1 < argc &&
            isNumber(argv[i + 1])) {
            ++i;
        } else if (arg == L"--" && i + 2 == argc) {
            path = argv[i + 1];
            break;
        } else {
            break;
        }
    }
    if (path == nullptr) {
        std::fprintf(
            stderr,
            "usage: orrindale-pubreader [--memory-limit BYTES] [--cpu-seconds N] -- FILE\n");
        return protocol::kUsageExit;
    }
    orrindale::office::WatchWorkerAllocations();
    return orrindale::office::ReadAndAnswer(
        orrindale::Utf8FromWide(path),
        [](char status, std::string_view payload) { return answer(status, payload); });
}
