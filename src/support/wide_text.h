// UTF-8 <-> UTF-16 for the Windows boundary. The program keeps all text in UTF-8; Windows and COM
// speak UTF-16 (the wide "W" functions and BSTR), which holds every file name, unlike the ANSI
// code page behind the "A" functions.
#pragma once

#include <string>
#include <string_view>

namespace orrindale {

// Invalid UTF-8 becomes U+FFFD rather than failing: a name is shown or passed on, never lost.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The system's own words for a Windows error code, without the closing line break and stop
// ("system error N" when it has none).
std::string WindowsErrorText(unsigned long error);

}  // namespace orrindale
