#include "office/excel/record_stream.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <glib.h>
#endif

#include <algorithm>

namespace orrindale::office::excel {

std::u16string toUtf16(std::string_view utf8) {
#ifdef _WIN32
    // Invalid sequences become U+FFFD, as with GLib below.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                              reinterpret_cast<wchar_t*>(out.data()), n);
    }
    return out;
#else
    gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    glong written = 0;
    gunichar2* units = g_utf8_to_utf16(valid, -1, nullptr, &written, nullptr);
    g_free(valid);
    std::u16string out;
    if (units != nullptr) {
        out.assign(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(written));
        g_free(units);
    }
    return out;
#endif
}

void RecordStream::raw(std::uint16_t type, const std::uint8_t* body, std::size_t n) {
    out_.u16(type);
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
