// The system's narrow ("ANSI") code page as the program sees it on Linux: text is UTF-8, and a
// character's narrow code is its Windows-1252 code ("?" when the code page has none).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orrindale {

// The next character of UTF-8 text at `i` (advanced past it); a malformed sequence yields
// U+FFFD for its first byte.
char32_t NextCodePoint(std::string_view text, std::size_t& i);
void AppendUtf8(std::string& out, char32_t c);

// The Windows-1252 code of a character, 63 ("?") when it has none. The five codes the code page
// leaves unassigned map to the C1 control characters of the same value, as Windows does.
int AnsiCode(char32_t c);
char32_t CharacterOfAnsiCode(int code);  // code 0..255

// The narrow codes of UTF-8 text, one per character.
std::vector<int> AnsiCodes(std::string_view utf8);

}  // namespace orrindale
