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

#include "office/picture_conversion.h"
#include "office/publisher/document_reader.h"
#include "office/publisher/reader_protocol.h"
#include "office/shape_codec.h"

namespace {

namespace protocol = orrindale::office::reader_protocol;
using orrindale::office::ReadFailure;

bool allocationFailed = false;

// libmspub swallows every exception, std::bad_alloc included, and reports a plain failure;
// this remembers that memory ran out so the answer can say so.
void noteFailedAllocation() {
    allocationFailed = true;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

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

std::string utf8(const wchar_t* text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
    if (n > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    }
    out.pop_back();  // the terminating zero
    return out;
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
    std::set_new_handler(noteFailedAllocation);

    try {
        orrindale::office::ReadResult result = orrindale::office::ReadPublisherFile(utf8(path));
        if (allocationFailed) {
            return answer(protocol::kOutOfMemory);
        }
        switch (result.failure) {
            case ReadFailure::None:
                break;
            case ReadFailure::Missing:
                return answer(protocol::kMissing);
            case ReadFailure::Unreadable:
                return answer(protocol::kUnreadable, result.detail);
            case ReadFailure::Folder:
                return answer(protocol::kFolder);
            case ReadFailure::Empty:
                return answer(protocol::kEmpty);
            case ReadFailure::NotPublisher:
                return answer(protocol::kNotPublisher);
            case ReadFailure::OldVersion:
                return answer(protocol::kOldVersion);
        }
        // Pictures the workbook cannot store as they are are converted here, under this
        // process's limits; one that cannot be is replaced by a note, said here as well.
        for (const std::string& note :
             orrindale::office::ConvertDocumentPictures(result.document)) {
            std::fprintf(stderr, "\"%s\", %s\n", utf8(path).c_str(), note.c_str());
        }
        std::string encoded;
        try {
            encoded = orrindale::office::EncodeShapeDocument(result.document);
        } catch (const std::length_error&) {
            return answer(protocol::kTooComplex);
        }
        return answer(protocol::kDocument, encoded);
    } catch (const std::bad_alloc&) {
        return answer(protocol::kOutOfMemory);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orrindale-pubreader: %s\n", e.what());
        return answer(protocol::kNotPublisher);
    }
}
