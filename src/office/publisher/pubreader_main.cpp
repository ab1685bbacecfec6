// orrindale-pubreader: reads one .pub file with libmspub and writes its shape model to standard
// output (see reader_protocol.h). Publisher's server starts one per document, so a file that
// crashes libmspub, loops or eats memory takes down only this process.
//
//   orrindale-pubreader [--memory-limit BYTES] [--cpu-seconds N] -- FILE
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "office/picture_conversion.h"
#include "office/publisher/document_reader.h"
#include "office/publisher/large_stack.h"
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

int answer(char status, std::string_view payload = {}) {
    return writeAll(std::string_view(&status, 1)) && writeAll(payload) ? 0 : 1;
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

// Reads the document and writes the answer. Everything that recurses over nested groups
// (libmspub's parse, the model's encoding and its destruction) runs in here, on the large stack.
int readAndAnswer(const char* path) {
    try {
        orrindale::office::ReadResult result = orrindale::office::ReadPublisherFile(path);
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
            std::fprintf(stderr, "\"%s\", %s\n", path, note.c_str());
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

// Groups nested deeper than even the large stack holds are still too deep for the model: the
// same answer, from the signal handler (write and _exit only).
void answerTooDeep() {
    const char status = protocol::kTooComplex;
    [[maybe_unused]] ssize_t written = ::write(STDOUT_FILENO, &status, 1);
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

}  // namespace

int main(int argc, char** argv) {
    // Die with the program that started us rather than linger as an orphan.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    limit(RLIMIT_CORE, 0);

    unsigned long long memoryLimit = 0, cpuSeconds = 0;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (arg == "--memory-limit" && i + 1 < argc && parseNumber(argv[i + 1], memoryLimit)) {
            ++i;
        } else if (arg == "--cpu-seconds" && i + 1 < argc && parseNumber(argv[i + 1], cpuSeconds)) {
            ++i;
        } else if (arg == "--" && i + 2 == argc) {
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
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space; its builds run without this cap.
    if (memoryLimit > 0) {
        limit(RLIMIT_AS, memoryLimit);
    }
#endif
    if (cpuSeconds > 0) {
        limit(RLIMIT_CPU, cpuSeconds);
    }
    std::set_new_handler(noteFailedAllocation);

    int exitCode = 0;
    if (!orrindale::office::RunOnLargeStack(
            parseStackBytes(memoryLimit), [&] { exitCode = readAndAnswer(path); }, answerTooDeep)) {
        return answer(protocol::kOutOfMemory);
    }
    return exitCode;
}
