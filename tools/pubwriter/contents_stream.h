#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document.h"

// The `Contents` stream of a Publisher 97 document: a header, the text of all text boxes, one
// page of character properties, the chunks (document, pages, shapes, picture data) and the chunk
// table that ties each chunk to its parent.
namespace orrindale::pubwriter {

// Throws std::invalid_argument when the document cannot be stored in this layout (text outside
// Windows-1252, coordinates beyond the file's range, too many chunks or styled runs).
std::vector<std::uint8_t> buildContentsStream(const Document& document);

// Converts UTF-8 to Windows-1252, the 8-bit text encoding of this layout.
std::string toWindows1252(const std::string& utf8);

}  // namespace orrindale::pubwriter
