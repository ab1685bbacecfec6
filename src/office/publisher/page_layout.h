// The document's own list of pages, read from its Contents stream.
//
// libmspub reports only pages that have something on them, so a document whose second page is
// empty comes out one page short and every later page shifts up. Publisher keeps all pages, so
// the reader asks the file itself which pages exist (in document order) and which of them hold
// shapes, then places libmspub's pages on the pages that hold shapes.
//
// Publisher 2002 and later list their pages in the document chunk; a page there is a real page
// when it is no master page and carries a page record (a shape list or the blocks that go with
// it) -- the other listed pages are the hidden pages every such file has. Older versions: see
// readChunkTable in the source.
#pragma once

#include <librevenge-stream/librevenge-stream.h>

#include <optional>
#include <string>
#include <vector>

namespace orrindale::office {

struct PageLayout {
    std::vector<bool> hasShapes;  // one entry per page, in document order
    double pageWidthPt = 0, pageHeightPt = 0;
    // A page libmspub paints that is no page of the document (a hidden page of old versions):
    // its index in hasShapes, to be dropped after placing.
    std::optional<std::size_t> hiddenPainted;
};

// Nothing when the Contents stream is missing or its page list cannot be read.
std::optional<PageLayout> ReadPageLayout(librevenge::RVNGInputStream& document);

// The Publisher version that saved the document, as its Contents stream tells it: "2.0", "95",
// "97", "98" or "2000" by the size of the document chunk, "2002 or later" for the tagged layout
// those versions share (nothing in it tells them apart). Empty when the stream does not tell.
std::string ReadPublisherVersion(librevenge::RVNGInputStream& document);

// How a Contents stream is laid out, by its first four bytes: E8 AC 22 00 is the chunk table of
// Publisher 2.0 to 2000, E8 AC 2C 00 the tagged blocks of 2002 and later.
enum class ContentsLayout { Unknown, ChunkTable, TaggedBlocks };
ContentsLayout LayoutOfContents(const std::optional<std::string>& contents);

// The bytes of one of the document's streams (up to 64 MB); nothing when it is missing.
std::optional<std::string> ReadDocumentStream(librevenge::RVNGInputStream& document,
                                              const char* name);

}  // namespace orrindale::office
