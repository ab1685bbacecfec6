/*
 * Converts between UTF-8 text and Windows-1252 codes. NextCodePoint and AppendUtf8 decode and
 * encode one code point at a time. AnsiCode maps a code point to its narrow code, consulting
 * kHighCodes only outside 0..0x7F and 0xA0..0xFF. CharacterOfAnsiCode maps back through the same
 * table.
 */
#include "support/ansi_text.h"

namespace orrindale {

namespace {

// Unicode characters of Windows-1252's codes 0x80..0x9F.
constexpr char32_t kHighCodes[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

}  // namespace

// Requires i < text.size(). On a malformed or truncated sequence it advances one byte only, so the
// next call resumes at the following byte. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 and
// advances i by 2.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text counts as malformed.
    if (i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return c;
}

// Picks 1 to 4 bytes by the value; 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int AnsiCode(char32_t c) {
    // ASCII and 0xA0..0xFF keep their code point as their code; U+00E9 gives 0xE9.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<int>(c);
    }
    // Other characters are searched in the table; the one at index i has code 0x80 + i.
    for (int i = 0; i < 32; ++i) {
        if (kHighCodes[i] == c) {
            return 0x80 + i;
        }
    }
    return '?';
}

char32_t CharacterOfAnsiCode(int code) {
    return (code >= 0x80 && code < 0xA0) ? kHighCodes[code - 0x80] : static_cast<char32_t>(code);
}

std::vector<int> AnsiCodes(std::string_view utf8) {
    std::vector<int> codes;
    // Each character takes at least one byte, so the byte count bounds the number of codes.
    codes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        codes.push_back(AnsiCode(NextCodePoint(utf8, i)));
    }
    return codes;
}

}  // namespace orrindale
