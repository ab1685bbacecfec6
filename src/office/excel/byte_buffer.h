// The building block of every record the workbook writer emits: a little-endian byte buffer.
#pragma once

#include <string>
#include <string_view>

#include "support/byte_writer.h"

namespace orrindale::office::excel {

using ByteBuffer = orrindale::ByteWriter;

// UTF-8 to UTF-16; malformed sequences become U+FFFD so odd input never stops a save.
std::u16string toUtf16(std::string_view utf8);

}  // namespace orrindale::office::excel
