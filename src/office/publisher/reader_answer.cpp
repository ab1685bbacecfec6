/*
 * Turns the reader worker's complete output into a ShapeDocument or throws one AutomationError
 * whose description names the file. The first byte is a tag from reader_protocol that picks the
 * outcome, and the bytes after it are that outcome's payload. A noted answer also carries notes,
 * which are split into lines and added to the document. The small helpers build the wording of
 * these and the platform files' failure messages.
 */
#include "office/publisher/reader_answer.h"

#include <cstdint>
#include <optional>

#include "base/automation.h"
#include "base/shapes.h"
#include "office/publisher/reader_protocol.h"

namespace orrindale::office::reader_answer {

void Fail(const std::string& description) {
    throw automation::AutomationError(description);
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// Rounds down to whole megabytes: 1,572,864 bytes shifted right by 20 gives "1 MB".
std::string Megabytes(std::size_t bytes) {
    return std::to_string(bytes >> 20) + " MB";
}

std::string Seconds(std::chrono::milliseconds ms) {
    // Truncates to tenths: 2345 ms gives whole 2 and tenths 3, so "2.3 seconds"; 2050 ms gives
    // tenths 0, so "2 seconds".
    const long long whole = ms.count() / 1000, tenths = (ms.count() % 1000) / 100;
    return tenths == 0 ? std::to_string(whole) + " seconds"
                       : std::to_string(whole) + "." + std::to_string(tenths) + " seconds";
}

namespace {

// The notes' length, the notes (each ending with a line feed), then the encoded document.
std::optional<ShapeDocument> notedDocument(std::string_view payload) {
    namespace protocol = reader_protocol;
    if (payload.size() < protocol::kNumberBytes) {
        return std::nullopt;
    }
    const std::uint64_t length = protocol::NumberAt(payload.data());
    payload.remove_prefix(protocol::kNumberBytes);
    // A length past the remaining bytes counts as a garbled answer, and checking it here keeps the
    // substr position below within range.
    if (length > payload.size()) {
        return std::nullopt;
    }
    std::string_view notes = payload.substr(0, static_cast<std::size_t>(length));
    std::optional<ShapeDocument> document =
        DecodeShapeDocument(payload.substr(static_cast<std::size_t>(length)));
    // A non-empty notes block must end in a line feed, so each find in the loop below meets one
    // and `end` is never npos.
    if (!document || (!notes.empty() && notes.back() != '\n')) {
        return std::nullopt;
    }
    // Notes "a\nb\n" become the two notes "a" and "b", each without its line feed.
    while (!notes.empty()) {
        const std::size_t end = notes.find('\n');
        document->notes.emplace_back(notes.substr(0, end));
        notes.remove_prefix(end + 1);
    }
    return document;
}

}  // namespace

ShapeDocument Interpret(const std::string& path, std::string_view output,
                        std::size_t memoryLimitBytes) {
    namespace protocol = reader_protocol;
    const std::string file = Quoted(path);
    if (output.empty()) {
        Fail("Reading " + file +
             " failed: the document reader gave no usable answer (exit status 0).");
    }
    // Output is known to be non-empty here, so substr(1) is in range and drops the tag byte.
    const std::string_view payload = output.substr(1);
    // Fail never returns, so no case falls through into the next one.
    switch (output.front()) {
        case protocol::kDocument:
            if (std::optional<ShapeDocument> document = DecodeShapeDocument(payload)) {
                return std::move(*document);
            }
            Fail("Reading " + file + " failed: the document reader's answer was garbled.");
        case protocol::kNotedDocument:
            if (std::optional<ShapeDocument> document = notedDocument(payload)) {
                return std::move(*document);
            }
            Fail("Reading " + file + " failed: the document reader's answer was garbled.");
        case protocol::kMissing:
            Fail("Publisher cannot open " + file + ": the file does not exist.");
        case protocol::kUnreadable:
            Fail("Publisher cannot open " + file + ": " + std::string(payload) + ".");
        case protocol::kFolder:
            Fail("Publisher cannot open " + file + ": it is a folder, not a file.");
        case protocol::kEmpty:
            Fail(file + " is empty (0 bytes), so it is not a Publisher document.");
        case protocol::kNotPublisher:
            Fail(file + " is not a Publisher document or is damaged.");
        case protocol::kOldVersion:
            Fail(file +
                 " was made by Publisher 1.0 and cannot be read; the file is probably damaged.");
        case protocol::kTooComplex:
            Fail(file + " nests groups too deeply (more than " + std::to_string(kMaxShapeNesting) +
                 " levels) to be read.");
        case protocol::kOutOfMemory:
            Fail("Reading " + file + " needed more than " + Megabytes(memoryLimitBytes) +
                 " of memory and was stopped; the file is probably damaged.");
        // Any tag the protocol does not define is reported as a garbled answer.
        default:
            Fail("Reading " + file + " failed: the document reader's answer was garbled.");
    }
}

}  // namespace orrindale::office::reader_answer
