/*
 * Runs the reader worker's job for one document and its batch loop. ReadAndAnswer reads the file,
 * maps each read failure to one protocol status, converts pictures, encodes the shape document and
 * passes exactly one status and payload to the caller's WorkerAnswer, returning what that returns.
 * A process-wide flag is set by the new-handler that WatchWorkerAllocations installs and is never
 * cleared. It lets both functions tell that memory ran out even when the reading library reports a
 * plain failure. ServeRequests calls ReadAndAnswer once per request and stops after a nonzero exit
 * code or any sign that memory ran out.
 */
#include "office/publisher/worker_answer.h"

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

#include "office/pictures/picture_conversion.h"
#include "office/publisher/document_reader.h"
#include "office/publisher/reader_protocol.h"
#include "office/shape_codec.h"

namespace orrindale::office {

namespace {

namespace protocol = reader_protocol;

// Set by noteFailedAllocation and never reset, so after one failed allocation every later check in
// this process sees it.
bool allocationFailed = false;

// Called by operator new when an allocation fails. It records the failure, removes itself so a
// later failure throws without running it again, and throws std::bad_alloc so the failing new
// expression ends.
void noteFailedAllocation() {
    allocationFailed = true;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

void WatchWorkerAllocations() {
    std::set_new_handler(noteFailedAllocation);
}

bool WorkerAllocationFailed() {
    return allocationFailed;
}

int ReadAndAnswer(const std::string& path, const WorkerAnswer& answer) {
    try {
        ReadResult result = ReadPublisherFile(path);
        // Checked before the failure code because the library may turn a std::bad_alloc into an
        // ordinary failure. The flag is then the only way to answer out-of-memory rather than,
        // say, Unreadable.
        if (allocationFailed) {
            return answer(protocol::kOutOfMemory, {});
        }
        switch (result.failure) {
            case ReadFailure::None:
                break;
            case ReadFailure::Missing:
                return answer(protocol::kMissing, {});
            case ReadFailure::Unreadable:
                // Only Unreadable carries the reader's detail text as its payload.
                return answer(protocol::kUnreadable, result.detail);
            case ReadFailure::Folder:
                return answer(protocol::kFolder, {});
            case ReadFailure::Empty:
                return answer(protocol::kEmpty, {});
            case ReadFailure::NotPublisher:
                return answer(protocol::kNotPublisher, {});
            case ReadFailure::OldVersion:
                return answer(protocol::kOldVersion, {});
            case ReadFailure::TooDeep:
                return answer(protocol::kTooComplex, {});
        }
        // Pictures the workbook cannot store as they are are converted here, under this
        // process's limits; one that cannot be is replaced by a note, which the answer carries
        // so that the program can tell it where the document's other warnings go.
        std::string notes;
        for (const std::string& note : ConvertDocumentPictures(result.document)) {
            for (const char c : note) {
                // Notes are separated by '\n', so each note's own line breaks become spaces;
                // "a\nb" is sent as "a b\n".
                notes += c == '\n' || c == '\r' ? ' ' : c;  // one line each
            }
            notes += '\n';
        }
        std::string encoded;
        // Only the encoder's length_error means the document is too complex. A length_error thrown
        // anywhere else reaches the std::exception handler below.
        try {
            encoded = EncodeShapeDocument(result.document);
        } catch (const std::length_error&) {
            return answer(protocol::kTooComplex, {});
        }
        // Without notes the plain kDocument form is sent, with no count prefix.
        if (notes.empty()) {
            return answer(protocol::kDocument, encoded);
        }
        // Payload layout: a kNumberBytes count of note bytes written by PutNumber, then the notes,
        // then the encoding. The reserve sizes the result once, so each large string is copied a
        // single time.
        std::string noted(protocol::kNumberBytes, '\0');
        protocol::PutNumber(noted.data(), notes.size());
        noted.reserve(noted.size() + notes.size() + encoded.size());
        noted += notes;
        noted += encoded;
        // Frees the encoding's buffer before answering, so only the combined copy is held while
        // the answer is written.
        encoded = std::string();
        return answer(protocol::kNotedDocument, noted);
    } catch (const std::bad_alloc&) {
        // A bad_alloc thrown out of any step above lands here, including the one the new-handler
        // throws.
        return answer(protocol::kOutOfMemory, {});
    } catch (const std::exception& e) {
        // Any other exception is logged to stderr and answered as not a Publisher file.
        std::fprintf(stderr, "orrindale-pubreader: %s\n", e.what());
        return answer(protocol::kNotPublisher, {});
    }
}

int ServeRequests(const std::function<protocol::Request(std::string& path)>& next,
                  const std::function<void()>& beforeEach, const WorkerAnswer& answer) {
    char last = 0;
    // Wraps answer to record the last status sent, because ReadAndAnswer's exit code alone does
    // not show an out-of-memory answer.
    const WorkerAnswer remembering = [&](char status, std::string_view payload) {
        last = status;
        return answer(status, payload);
    };
    // Reused across requests; next overwrites it with each request's path.
    std::string path;
    for (;;) {
        switch (next(path)) {
            case protocol::Request::Read:
                break;
            case protocol::Request::Ended:
                return 0;
            case protocol::Request::Malformed:
                return protocol::kUsageExit;
        }
        if (beforeEach) {
            beforeEach();
        }
        const int exitCode = ReadAndAnswer(path, remembering);
        // Stops after a nonzero exit code, or once memory has run out, whether seen through the
        // flag or answered as kOutOfMemory; otherwise it waits for the next request.
        if (exitCode != 0 || allocationFailed || last == protocol::kOutOfMemory) {
            return exitCode;
        }
    }
}

}  // namespace orrindale::office
