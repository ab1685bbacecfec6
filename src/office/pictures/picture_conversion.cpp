/*
 * Recognises the picture kinds a workbook stores from their first bytes, guesses from a whole
 * document's bytes which converters will be needed, and converts every other picture in a shape
 * document to PNG. ConvertDocumentPictures numbers the pages from 1 and hands each page's shapes
 * to convertShapes. convertShapes recurses into child shapes first, then converts the shape's own
 * picture with ConvertToPng. It either swaps in the PNG bytes or puts a framed text box in the
 * shape's place and adds a line to the returned notes.
 */
#include "office/pictures/picture_conversion.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace orrindale::office {

namespace {

// Reads a little-endian 32-bit value; the caller must make sure that at + 3 is within the vector.
std::uint32_t readU32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// False for data shorter than the signature, so empty data matches no signature.
bool startsWith(const std::vector<std::uint8_t>& b, std::initializer_list<std::uint8_t> magic) {
    return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin());
}

// The note keeps the picture's box and rotation, so it takes the same place on the page; the grey
// 0.75 pt line frames it.
Shape noteInPlaceOf(const Shape& picture, const std::string& problem) {
    Shape note;
    note.type = ShapeType::TextBox;
    note.box = picture.box;
    note.rotation = picture.rotation;
    note.line = Color{128, 128, 128};
    note.lineWidthPt = 0.75;
    TextRun run;
    run.text = "Picture left out: " + problem + ".";
    note.paragraphs.push_back(Paragraph{{run}, "center"});
    return note;
}

void convertShapes(std::vector<Shape>& shapes, std::size_t page, const PictureLimits& limits,
                   std::vector<std::string>& notes) {
    for (Shape& shape : shapes) {
        // Children come first, so pictures inside a group are converted whatever the group itself
        // holds.
        convertShapes(shape.children, page, limits, notes);
        // A shape without a picture, or whose picture is already a stored kind, is left as it is.
        if (!shape.picture || StoredPictureFormatOf(shape.picture->bytes)) {
            continue;
        }
        PngConversion converted = ConvertToPng(shape.picture->bytes, limits);
        if (converted.png) {
            shape.picture->mimeType = "image/png";
            shape.picture->bytes = std::move(*converted.png);
        } else {
            notes.push_back("page " + std::to_string(page) +
                            ": picture left out: " + converted.problem);
            // The note replaces the whole shape in the vector, including its children.
            shape = noteInPlaceOf(shape, converted.problem);
        }
    }
}

}  // namespace

std::optional<StoredPictureFormat> StoredPictureFormatOf(const std::vector<std::uint8_t>& b) {
    if (startsWith(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
        return StoredPictureFormat::Png;
    }
    if (startsWith(b, {0xFF, 0xD8, 0xFF})) {
        return StoredPictureFormat::Jpeg;
    }
    // At least 88 bytes are required before the record type at offset 0 and the signature at
    // offset 40 are read.
    if (b.size() >= 88 && readU32(b, 0) == 1 && readU32(b, 40) == 0x464D4520) {  // " EMF"
        return StoredPictureFormat::Emf;
    }
    // WMF is recognised by either the four-byte signature at the start, or a header of at least 18
    // bytes whose first byte is 1 or 2, followed by 0, 9, 0.
    if (startsWith(b, {0xD7, 0xCD, 0xC6, 0x9A}) ||
        (b.size() >= 18 && (b[0] == 1 || b[0] == 2) && b[1] == 0 && b[2] == 9 && b[3] == 0)) {
        return StoredPictureFormat::Wmf;
    }
    return std::nullopt;
}

bool IsGif(const std::vector<std::uint8_t>& b) {
    return startsWith(b, {'G', 'I', 'F', '8', '7', 'a'}) ||
           startsWith(b, {'G', 'I', 'F', '8', '9', 'a'});
}

PicturesToConvert PicturesToConvertIn(const std::vector<std::uint8_t>& document) {
    // Publisher keeps bitmaps unpacked in its picture store, so their signatures show.
    const auto holds = [&](std::string_view signature) {
        // Each call scans the whole document with a Boyer-Moore-Horspool search, stopping at the
        // first match.
        return std::search(document.begin(), document.end(),
                           std::boyer_moore_horspool_searcher(signature.begin(),
                                                              signature.end())) != document.end();
    };
    PicturesToConvert found;
    // "GIF8" matches both the 87a and the 89a signatures.
    found.gif = holds("GIF8");
    // The lengths are given explicitly because these signatures contain NUL bytes, which would end
    // a plain C string early.
    found.other = holds({"II*\0", 4}) || holds({"MM\0*", 4});
    return found;
}

std::vector<std::string> ConvertDocumentPictures(ShapeDocument& document,
                                                 const PictureLimits& limits) {
    std::vector<std::string> notes;
    for (std::size_t i = 0; i < document.pages.size(); ++i) {
        // Page numbers in the notes count from 1.
        convertShapes(document.pages[i].shapes, i + 1, limits, notes);
    }
    return notes;
}

}  // namespace orrindale::office
