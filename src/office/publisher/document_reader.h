// Reads a .pub file with libmspub into the shape model, in this process. Only the reader
// worker (orrindale-pubreader) calls it: libmspub can crash or exhaust memory on crafted files,
// so the program itself never runs it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "office/publisher/page_layout.h"
#include "office/shape_codec.h"

namespace librevenge {
class RVNGInputStream;
}

namespace orrindale::office {

enum class ReadFailure {
    None,
    Missing,       // no such file
    Unreadable,    // exists but cannot be read (detail: the system's reason)
    Folder,        // a folder, not a file
    Empty,         // zero bytes
    NotPublisher,  // not a Publisher document, a version libmspub does not read, or damaged
    OldVersion,  // a Publisher 1.0 document (its own format, read beside libmspub) that is damaged
    TooDeep,     // groups nested more deeply than the shape model takes
};

struct ReadResult {
    ReadFailure failure = ReadFailure::None;
    std::string detail;  // the system's reason for Unreadable
    ShapeDocument document;
};

// `path` is UTF-8 on every system (Windows: document_file_windows.cpp).
ReadResult ReadPublisherFile(const std::string& path);
// The document behind an open stream (an OLE compound file), once the file itself checked out.
ReadResult ReadPublisherInput(librevenge::RVNGInputStream& input);

// Puts the pages libmspub painted on the document's own pages: painted pages go, in order, to
// the pages that hold shapes; the others stay blank. When the two disagree (the page list could
// not be read, or libmspub skipped or added a page for its own reasons) the painted pages are
// kept as they are rather than put on the wrong pages.
ShapeDocument PlacePaintedPages(std::vector<ShapeClip> painted,
                                const std::optional<PageLayout>& layout);

}  // namespace orrindale::office
