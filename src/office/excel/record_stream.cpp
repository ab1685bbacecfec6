/*
 * Writes BIFF8 records into a byte buffer and converts UTF-8 text to UTF-16 for them. record
 * splits a long body into a first record and CONTINUE records of at most kMaxRecordBody bytes
 * each, all written through raw; continuedText builds its pieces and hands each to record.
 */
#include "office/excel/record_stream.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>

#include "base/utf8.h"
#include "support/ansi_text.h"

namespace orrindale::office::excel {

std::u16string toUtf16(std::string_view utf8) {
#ifdef _WIN32
    // Invalid sequences become U+FFFD, as below.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // A zero or failed count gives an empty string, which is also what empty input gives.
    std::u16string out(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                              reinterpret_cast<wchar_t*>(out.data()), n);
    }
    return out;
#else
    // Invalid sequences become U+FFFD, a byte at a time.
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        if (Utf8SequenceLength(utf8, at) == 0) {
            out += u'\uFFFD';
            ++at;
            continue;
        }
        const char32_t c = NextCodePoint(utf8, at);
        if (c > 0xFFFF) {
            // A code point above U+FFFF becomes a surrogate pair: U+1F600 gives 0xD83D then
            // 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
#endif
}

void RecordStream::raw(std::uint16_t type, const std::uint8_t* body, std::size_t n) {
    out_.u16(type);
    // The length field is 16 bits; record keeps n at or below kMaxRecordBody, so it never
    // truncates.
    out_.u16(static_cast<std::uint16_t>(n));
    out_.append(body, n);
}

void RecordStream::record(std::uint16_t type, const std::vector<std::uint8_t>& body) {
    // A large record (the pictures of the drawing group) grows the stream once, not at every
    // doubling; small ones grow it as a vector grows.
    const std::size_t pieces = body.size() / kMaxRecordBody + 1;
    const std::size_t need = out_.size() + body.size() + 4 * pieces;
    if (need > out_.bytes().capacity()) {
        out_.reserve(std::max(need, 2 * out_.bytes().capacity()));
    }
    std::size_t first = std::min(body.size(), kMaxRecordBody);
    raw(type, body.data(), first);
    for (std::size_t at = first; at < body.size(); at += kMaxRecordBody) {
        raw(rt::kContinue, body.data() + at, std::min(kMaxRecordBody, body.size() - at));
    }
}

void RecordStream::continuedText(const std::u16string& text) {
    // A flag byte plus two bytes per unit must fit: (8224 - 1) / 2 = 4111 units per piece.
    constexpr std::size_t kUnitsPerRecord = (kMaxRecordBody - 1) / 2;
    for (std::size_t at = 0, n = 0; at < text.size(); at += n) {
        n = std::min(kUnitsPerRecord, text.size() - at);
        // Keep a surrogate pair in one piece.
        if (n < text.size() - at && text[at + n - 1] >= 0xD800 && text[at + n - 1] < 0xDC00) {
            --n;
        }
        ByteBuffer body;
        body.u8(0x01);
        body.utf16(text.substr(at, n));
        record(rt::kContinue, body);
    }
}

}  // namespace orrindale::office::excel
