// A compact binary form of the shape model, for the two places shapes cross a boundary: the
// document reader worker hands a whole document to Publisher over a pipe, and the clipboard
// carries a ShapeClip under the program's private mime type. Both sides are untrusted input to
// the decoder: it checks every length, count, number and nesting level and answers nothing
// rather than reading past the end or allocating what the bytes merely claim.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/shapes.h"

namespace orrindale::office {

// A document as the reader sees it: its pages in document order, each with the page size.
struct ShapeDocument {
    std::vector<ShapeClip> pages;
    // What reading it noted ("page 2: picture left out: ..."); it travels beside the encoding.
    std::vector<std::string> notes;
    // The Publisher version that saved it ("97", "2002 or later"); empty when the file does
    // not tell.
    std::string version;
    bool operator==(const ShapeDocument&) const = default;
};

// Groups nested deeper than this are refused by both directions. Encoding, decoding, copying
// and comparing shapes recurse once per level; 1000 levels stay well inside any thread's stack
// (also with AddressSanitizer's larger frames), and no real document nests groups that deep.
inline constexpr int kMaxShapeNesting = 1000;

// The encoders throw std::length_error for a model the decoder would refuse (nesting too deep,
// a count or size beyond 32 bits).
std::string EncodeShapeClip(const ShapeClip& clip);
std::optional<ShapeClip> DecodeShapeClip(std::string_view bytes);

std::string EncodeShapeDocument(const ShapeDocument& document);
std::optional<ShapeDocument> DecodeShapeDocument(std::string_view bytes);

}  // namespace orrindale::office
