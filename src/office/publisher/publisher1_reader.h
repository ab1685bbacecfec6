// Publisher 1.0 documents, read beside libmspub.
//
// Publisher 1.0 wrote a format of its own, before the compound files of every later version,
// and libmspub does not read it at all. The format is small: a header of zone offsets, a table
// of blocks (pages, and the shapes each page holds), the text of all text boxes end to end with
// Word-style property pages for characters and paragraphs, and a font list. This reader turns
// it into the same drawing calls libmspub makes for later versions, so the shape painter builds
// the pages as it does for every other document.
#pragma once

#include <librevenge/librevenge.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrindale::office {

// Whether the bytes begin as a Publisher 1.0 document does.
bool IsPublisher1Document(const unsigned char* bytes, std::size_t size);

// Paints every page of a Publisher 1.0 document, in document order (the background page's
// shapes first on each page, then the page's own), empty pages too. Returns false, having
// painted nothing, when the bytes do not hold a document this reader can follow.
bool PaintPublisher1Document(const std::vector<std::uint8_t>& bytes,
                             librevenge::RVNGDrawingInterface& painter);

}  // namespace orrindale::office
