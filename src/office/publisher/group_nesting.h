// How deeply a document nests its groups, read from the file itself before libmspub walks it.
//
// libmspub walks nested groups recursively, so a document nested deeply enough exhausts any
// stack it is read on, and the shape model refuses more than kMaxShapeNesting levels anyway.
// Counting the levels first, without recursion, lets the reader refuse such a document with a
// clear answer instead of reading it to the end of its stack.
#pragma once

#include <librevenge-stream/librevenge-stream.h>

#include <cstddef>
#include <string>

namespace orrindale::office {

// The most groups nested in one another anywhere in the document (0 when it has no groups or
// its streams cannot be read).
std::size_t GroupNestingDepth(librevenge::RVNGInputStream& document);

// The same, from one stream's bytes: the Contents stream of Publisher 2.0 to 2000 (a table of
// chunks, each naming its parent), and the drawing stream (OfficeArt records, groups as
// nested group containers) of Publisher 2002 and later.
std::size_t ChunkTableGroupDepth(const std::string& contents);
std::size_t OfficeArtGroupDepth(const std::string& drawing);

}  // namespace orrindale::office
