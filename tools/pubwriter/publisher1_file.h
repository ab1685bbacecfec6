#pragma once

#include <cstdint>
#include <vector>

#include "document.h"

// A Publisher 1.0 document: not a compound file but one block of bytes with a header of zone
// offsets, the document's page size, its page list, a font list, a table of blocks (a page
// block per page, a record per shape) and the text of the text boxes with a page of character
// properties. Colours are Publisher 1.0's eight (each colour is stored as the nearest of them).
namespace orrindale::pubwriter {

// Throws std::invalid_argument for what this layout cannot hold: pictures, groups, linked text
// boxes, pages over 45 inches, shapes far outside the page, more shapes than fit.
std::vector<std::uint8_t> buildPublisher1File(const Document& document);

// Publisher 1.0 and 2.0 store a colour as one byte, the index of the nearest of the eight basic
// colours, and a width as one byte: whole points up to 127, or quarter points with the top bit.
std::uint8_t basicColorIndex(Color color);
std::uint8_t byteWidthCode(double points);

}  // namespace orrindale::pubwriter
