// What the reader worker writes on its standard output: one status byte, then for a document
// its encoded shape model (office/shape_codec.h), otherwise a short detail text. A document with
// notes (pictures left out) answers kNotedDocument: the notes' length in kNumberBytes, the notes
// (each ending with a line feed), then the encoded model.
//
// Batch mode (--serve, instead of "-- FILE"): the worker reads requests from standard input
// until it ends, each a document's path as its length then its bytes, and frames each answer:
// kFrame, the request's number (1 for the first), the answer's length, then the answer as above.
// Lengths and numbers are kNumberBytes bytes, least significant first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orrindale::office::reader_protocol {

inline constexpr char kDocument = 'D';
inline constexpr char kNotedDocument = 'P';
inline constexpr char kMissing = 'M';
inline constexpr char kUnreadable = 'R';
inline constexpr char kFolder = 'F';
inline constexpr char kEmpty = 'E';
inline constexpr char kNotPublisher = 'N';
inline constexpr char kOldVersion = 'V';   // a Publisher 1.0 document that cannot be read
inline constexpr char kTooComplex = 'X';   // the model cannot be encoded (groups nested too deeply)
inline constexpr char kOutOfMemory = 'O';  // an allocation failed under the memory limit

inline constexpr char kFrame = '#';
inline constexpr std::size_t kNumberBytes = 8;
inline constexpr std::size_t kFrameHeaderBytes = 1 + 2 * kNumberBytes;
// Longest path a request may carry.
inline constexpr std::size_t kMaxPathBytes = 64 * 1024;

inline void PutNumber(char* out, std::uint64_t value) {
    for (std::size_t i = 0; i < kNumberBytes; ++i) {
        out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

inline std::uint64_t NumberAt(const char* in) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kNumberBytes; ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
    }
    return value;
}

// Writes the head of an answer into `out` (room for kFrameHeaderBytes + 1): in batch mode the
// frame of request `request` for a status and `payloadBytes` after it, then the status; in
// one-shot mode (request 0) the status alone. Returns its length. Allocates nothing: memory may
// just have run out.
inline std::size_t PutAnswerHead(char* out, std::uint64_t request, char status,
                                 std::size_t payloadBytes) {
    std::size_t n = 0;
    if (request > 0) {
        out[n++] = kFrame;
        PutNumber(out + n, request);
        PutNumber(out + n + kNumberBytes, 1 + payloadBytes);
        n += 2 * kNumberBytes;
    }
    out[n++] = status;
    return n;
}

enum class Request { Read, Ended, Malformed };

// Reads the next batch-mode request's path through `readAll(char* out, std::size_t size)`, which
// reads exactly `size` bytes and returns false at the end of the input or on an error.
template <typename ReadAll>
Request ReadRequest(ReadAll&& readAll, std::string& path) {
    char lengthBytes[kNumberBytes];
    if (!readAll(lengthBytes, sizeof lengthBytes)) {
        return Request::Ended;
    }
    const std::uint64_t length = NumberAt(lengthBytes);
    if (length > kMaxPathBytes) {
        return Request::Malformed;
    }
    path.assign(static_cast<std::size_t>(length), '\0');
    return readAll(path.data(), path.size()) ? Request::Read : Request::Malformed;
}

// Exit status of a worker that was started wrongly (bad arguments).
inline constexpr int kUsageExit = 64;

}  // namespace orrindale::office::reader_protocol
