#include "contents_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "publisher1_file.h"
#include "support/byte_writer.h"

namespace orrindale::pubwriter {

namespace {

using orrindale::ByteWriter;

// Chunk types of the Publisher 97 layout.
constexpr std::uint16_t kTextBoxChunk = 0x00;
constexpr std::uint16_t kTableChunk = 0x01;
constexpr std::uint16_t kPictureChunk = 0x02;
constexpr std::uint16_t kLineChunk = 0x04;
constexpr std::uint16_t kRectangleChunk = 0x05;
constexpr std::uint16_t kEllipseChunk = 0x07;
constexpr std::uint16_t kGroupChunk = 0x0F;
constexpr std::uint16_t kPageChunk = 0x14;
constexpr std::uint16_t kDocumentChunk = 0x15;
constexpr std::uint16_t kPictureDataChunk = 0x21;
constexpr std::uint16_t kTextInfoChunk = 0x16;
constexpr std::uint16_t kFrameShareChunk = 0x1A;  // in the text info: which frame shows what
constexpr std::size_t kFrameShareItemSize = 10;
constexpr std::uint8_t kPublisher2DocumentSize = 0x5E;
constexpr std::uint8_t kPublisher95DocumentSize = 0x78;
constexpr std::uint8_t kDocumentSize = 0x9E;  // Publisher 97's
// Where the document chunk's page list starts.
constexpr std::uint8_t kPublisher2PageListOffset = 0x54;
constexpr std::uint8_t kPageListOffset = 0x88;
constexpr std::size_t kTableChunkSize = 0x60;

constexpr std::size_t kTextHeaderOffset = 0x40;
constexpr std::size_t kBlockSize = 0x200;  // character property pages sit on these boundaries
constexpr std::size_t kShapeChunkSize = 0x48;
// Shape positions are stored relative to the page centre, shifted by 25 inches.
constexpr std::int64_t kCoordinateShift = 25 * kEmuPerInch;
constexpr std::uint8_t kSolidFill = 2;
constexpr std::uint8_t kBoldFlag = 0x01;
constexpr std::uint8_t kItalicFlag = 0x02;

// Readers treat these chunk ids as master and placeholder pages, so no chunk gets them.
bool isReservedId(unsigned id) {
    return id == 0x108 || id == 0x109 || id == 0x10B || id == 0x10D || id == 0x116 || id == 0x119;
}

std::uint32_t colorReference(Color c) {
    // 0x20 in the top byte marks an RGB value rather than a palette index.
    return 0x20000000u | (std::uint32_t{c.blue} << 16) | (std::uint32_t{c.green} << 8) | c.red;
}

// Border widths are one byte: whole points up to 128, or a code for quarter-point steps above
// 0x81. Picks the code nearest to the wanted width (never 0, which means "no border").
std::uint8_t borderWidthCode(double points) {
    const auto quarterPoints = [](unsigned code) -> unsigned {
        if (code <= 0x80) {
            return code * 4;
        }
        const unsigned k = code - 0x81;
        return k == 0 ? 0 : (k / 3) * 4 + k % 3 + 1;
    };
    const double wanted = points * 4;
    unsigned best = 1;
    for (unsigned code = 1; code <= 0xFF; ++code) {
        if (code == 0x81) {
            continue;
        }
        if (std::abs(quarterPoints(code) - wanted) < std::abs(quarterPoints(best) - wanted)) {
            best = code;
        }
    }
    return static_cast<std::uint8_t>(best);
}

std::uint32_t storedCoordinate(std::int64_t fromPageEdge, std::int64_t pageExtent) {
    const std::int64_t stored = fromPageEdge - pageExtent / 2 + kCoordinateShift;
    if (stored < std::numeric_limits<std::int32_t>::min() ||
        stored > std::numeric_limits<std::int32_t>::max()) {
        throw std::invalid_argument("a shape lies too far outside its page");
    }
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(stored));
}

struct Run {
    std::size_t end = 0;  // offset just past the run, from the start of the text
    TextStyle style;
};

// The part of the text one frame shows, up to `end`; no frame for text past a story's last
// frame (none here, but the file lists it).
struct FrameShare {
    std::optional<ShapeId> frame;
    std::size_t end = 0;
};

struct TextLayout {
    std::string text;
    std::vector<Run> runs;  // styled runs up to the last one that differs from the default
    std::vector<std::uint16_t> textIds;  // per shape: the number of the story a text box shows
    std::vector<FrameShare> shares;      // in text order
    bool linked = false;                 // some story runs through more than one frame
};

// All stories in one block, in the order of their first frames: paragraphs end with CR LF, and a
// form feed ends each story; the n-th story is text number n. A story continued in linked
// frames is stored once, its frames' shares one after the other.
TextLayout layoutText(const Document& document) {
    const std::vector<Shape>& shapes = document.shapes();
    TextLayout layout;
    layout.textIds.assign(shapes.size(), 0);
    std::vector<std::optional<ShapeId>> next(shapes.size());
    for (ShapeId id = 0; id < shapes.size(); ++id) {
        if (shapes[id].continues) {
            next.at(*shapes[id].continues) = id;
            layout.linked = true;
        }
    }
    // Fields are control characters in the text; Publisher 2.0 writes "#" before a page number.
    const std::string pageField = document.layout() == Layout::Publisher2 ? "#\x05" : "\x05";
    const auto withFields = [&](const std::string& utf8) {
        std::string text = toWindows1252(utf8);
        for (const auto& [name, field] :
             {std::pair<std::string, std::string>{"{page}", pageField}, {"{date}", "\x06"}}) {
            for (std::size_t at = text.find(name); at != std::string::npos;
                 at = text.find(name, at + field.size())) {
                text.replace(at, name.size(), field);
            }
        }
        return text;
    };
    const auto addParagraph = [&](const Paragraph& paragraph, bool last) {
        layout.text += withFields(paragraph.text);
        layout.text += last ? "\f" : "\r\n";
        if (!layout.runs.empty() && layout.runs.back().style == paragraph.style) {
            layout.runs.back().end = layout.text.size();
        } else {
            layout.runs.push_back({layout.text.size(), paragraph.style});
        }
    };
    std::uint16_t story = 0;
    for (ShapeId head = 0; head < shapes.size(); ++head) {
        if (shapes[head].kind == ShapeKind::Table) {
            // A table's cells one after the other, each ended by 0x0F.
            layout.textIds[head] = story;
            for (const Paragraph& cell : shapes[head].paragraphs) {
                if (layout.runs.empty() || !(layout.runs.back().style == cell.style)) {
                    layout.runs.push_back({0, cell.style});
                }
                layout.text += withFields(cell.text) + "\r\n\x0f";
                layout.runs.back().end = layout.text.size();
            }
            layout.text += "\r\n\f";
            layout.runs.back().end = layout.text.size();
            layout.shares.push_back({head, layout.text.size()});
            layout.shares.push_back({std::nullopt, layout.text.size()});
            ++story;
            continue;
        }
        if (shapes[head].kind != ShapeKind::TextBox || shapes[head].continues) {
            continue;
        }
        std::size_t paragraphsLeft = 0;
        for (std::optional<ShapeId> frame = head; frame; frame = next[*frame]) {
            paragraphsLeft += shapes[*frame].paragraphs.size();
        }
        const bool empty = paragraphsLeft == 0;
        for (std::optional<ShapeId> frame = head; frame; frame = next[*frame]) {
            layout.textIds[*frame] = story;
            for (const Paragraph& paragraph : shapes[*frame].paragraphs) {
                addParagraph(paragraph, --paragraphsLeft == 0);
            }
            layout.shares.push_back({frame, layout.text.size()});
        }
        if (empty) {
            layout.text += "\f";  // a story without paragraphs
            layout.shares.back().end = layout.text.size();
            if (!layout.runs.empty()) {
                layout.runs.back().end = layout.text.size();
            }
        }
        layout.shares.push_back({std::nullopt, layout.text.size()});
        ++story;
    }
    // Text past the last run gets the default style anyway.
    while (!layout.runs.empty() && layout.runs.back().style == TextStyle{}) {
        layout.runs.pop_back();
    }
    return layout;
}

std::vector<std::uint8_t> characterStyleRecord(const TextStyle& style) {
    const long halfPointsFromDefault = std::lround((style.sizePoints - 10.0) * 2);
    if (halfPointsFromDefault < std::numeric_limits<std::int16_t>::min() ||
        halfPointsFromDefault > std::numeric_limits<std::int16_t>::max() || style.sizePoints <= 0) {
        throw std::invalid_argument("unsupported font size");
    }
    const std::size_t length = style.color ? 16 : style.dateFormat ? 11 : style.underline ? 9 : 6;
    std::vector<std::uint8_t> record(length, 0);
    record[0] =
        static_cast<std::uint8_t>((style.bold ? kBoldFlag : 0) | (style.italic ? kItalicFlag : 0));
    const auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(halfPointsFromDefault));
    record[4] = static_cast<std::uint8_t>(delta);
    record[5] = static_cast<std::uint8_t>(delta >> 8);
    if (length >= 9 && style.underline) {
        record[8] = 1;
    }
    if (length >= 11) {
        record[10] = style.dateFormat;
    }
    if (style.color) {
        const std::uint32_t ref = colorReference(*style.color);
        for (int i = 0; i < 4; ++i) {
            record[12 + i] = static_cast<std::uint8_t>(ref >> (8 * i));
        }
    }
    return record;
}

// One 512-byte page of character properties: the run ends, one style slot per run, the style
// records (a slot is the record's offset in the page divided by two; 0 means the default
// style) and the run count in the last byte.
void writeCharacterPage(ByteWriter& out, const std::vector<Run>& runs, std::size_t textStart) {
    const std::size_t page = out.size();
    out.u32(static_cast<std::uint32_t>(textStart));
    for (const Run& run : runs) {
        out.u32(static_cast<std::uint32_t>(textStart + run.end));
    }
    const std::size_t slots = out.size();
    out.padTo(slots + runs.size());

    std::vector<std::pair<TextStyle, std::uint8_t>> written;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].style == TextStyle{}) {
            continue;
        }
        auto found = std::find_if(written.begin(), written.end(),
                                  [&](const auto& w) { return w.first == runs[i].style; });
        if (found == written.end()) {
            out.alignTo(2);
            const std::vector<std::uint8_t> record = characterStyleRecord(runs[i].style);
            if (out.size() + 1 + record.size() > page + kBlockSize - 1) {
                throw std::invalid_argument(
                    "too many differently styled paragraphs for one document");
            }
            written.emplace_back(runs[i].style, static_cast<std::uint8_t>((out.size() - page) / 2));
            out.u8(static_cast<std::uint8_t>(record.size()));
            out.append(record);
            found = written.end() - 1;
        }
        out.putU8(slots + i, found->second);
    }
    if (out.size() > page + kBlockSize - 1) {
        throw std::invalid_argument("too many differently styled paragraphs for one document");
    }
    out.padTo(page + kBlockSize - 1);
    out.u8(static_cast<std::uint8_t>(runs.size()));
}

struct ChunkEntry {
    std::uint16_t id;
    std::uint16_t parent;
    std::uint32_t offset;
};

std::uint16_t chunkTypeOf(ShapeKind kind) {
    switch (kind) {
        case ShapeKind::TextBox:
            return kTextBoxChunk;
        case ShapeKind::Rectangle:
            return kRectangleChunk;
        case ShapeKind::Ellipse:
            return kEllipseChunk;
        case ShapeKind::Line:
            return kLineChunk;
        case ShapeKind::Picture:
            return kPictureChunk;
        case ShapeKind::Group:
            return kGroupChunk;
        case ShapeKind::Table:
            return kTableChunk;
    }
    return kRectangleChunk;
}

void writeShapeChunk(ByteWriter& out, const Document& document, const Shape& shape,
                     std::uint16_t textId) {
    const std::size_t at = out.size();
    const bool publisher2 = document.layout() == Layout::Publisher2;
    out.padTo(at + (shape.kind == ShapeKind::Table ? kTableChunkSize : kShapeChunkSize));
    out.putU16(at, chunkTypeOf(shape.kind));
    const Box& box = shape.box;
    // Publisher 2.0 keeps no rotation in front of the coordinates.
    const std::size_t coordinates = publisher2 ? 0x04 : 0x06;
    out.putU32(at + coordinates, storedCoordinate(box.left, document.pageWidth()));
    out.putU32(at + coordinates + 4, storedCoordinate(box.top, document.pageHeight()));
    out.putU32(at + coordinates + 8, storedCoordinate(box.left + box.width, document.pageWidth()));
    out.putU32(at + coordinates + 12,
               storedCoordinate(box.top + box.height, document.pageHeight()));
    const bool boxed = shape.kind != ShapeKind::Line && shape.kind != ShapeKind::Ellipse;
    if (publisher2) {
        // Colours and widths in single bytes: the fill as the second of two colours, then the
        // first border; boxes keep their other three borders further on.
        if (shape.fill) {
            out.putU8(at + 0x17, basicColorIndex(*shape.fill));
            out.putU8(at + 0x18, 1);
        }
        if (shape.border) {
            const std::uint8_t color = basicColorIndex(shape.border->color);
            const std::uint8_t width = byteWidthCode(shape.border->widthPoints);
            for (std::size_t side : {0x19, 0x20, 0x22, 0x24}) {
                if (side == 0x19 || boxed) {
                    out.putU8(at + side, color);
                    out.putU8(at + side + 1, width);
                }
            }
        }
    } else if (shape.fill) {
        out.putU32(at + 0x18, colorReference(*shape.fill));
        out.putU8(at + 0x20, kSolidFill);
    }
    if (shape.kind == ShapeKind::Table) {
        // Its text, the text's size, its columns and rows (each followed by four more bytes
        // after Publisher 2.0) and its size.
        std::size_t field = at + (publisher2 ? 0x2E : 0x46);
        out.putU16(field, textId);
        out.putU16(field + 2, 0x12);
        out.putU16(field + 4, static_cast<std::uint16_t>(shape.columns));
        field += publisher2 ? 6 : 10;
        out.putU16(field, static_cast<std::uint16_t>(shape.rows));
        field += publisher2 ? 2 : 6;
        out.putU32(field, static_cast<std::uint32_t>(box.width));
        out.putU32(field + 4, static_cast<std::uint32_t>(box.height));
    }
    if (shape.border && !publisher2) {
        // Left, top, right and bottom border: a width code and a colour each.
        for (std::size_t side : {0x22, 0x2D, 0x33, 0x39}) {
            out.putU8(at + side, borderWidthCode(shape.border->widthPoints));
            out.putU32(at + side + 1, colorReference(shape.border->color));
        }
    }
    if (shape.kind == ShapeKind::Line && shape.lineRisesToRight) {
        out.putU8(at + 0x41, 0x01);  // flipped vertically
    }
    if (shape.kind == ShapeKind::TextBox) {
        out.putU16(at + 0x46, textId);
    }
}

}  // namespace

std::string toWindows1252(const std::string& utf8) {
    // Windows-1252 differs from Latin-1 only in 0x80-0x9F.
    static const std::pair<char32_t, unsigned char> kSpecial[] = {
        {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85},
        {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A},
        {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92},
        {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
        {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C},
        {0x017E, 0x9E}, {0x0178, 0x9F}};
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : lead >> 5 == 0x6  ? 2
                                   : lead >> 4 == 0xE  ? 3
                                   : lead >> 3 == 0x1E ? 4
                                                       : 0;
        if (length == 0 || i + length > utf8.size()) {
            throw std::invalid_argument("text is not valid UTF-8");
        }
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if (next >> 6 != 0x2) {
                throw std::invalid_argument("text is not valid UTF-8");
            }
            code = (code << 6) | (next & 0x3F);
        }
        i += length;
        if (code == '\f' || code == '\r' || code == '\n') {
            throw std::invalid_argument("text cannot contain line or page break characters");
        }
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            out += static_cast<char>(code);
            continue;
        }
        const auto* found = std::find_if(std::begin(kSpecial), std::end(kSpecial),
                                         [&](const auto& s) { return s.first == code; });
        if (found == std::end(kSpecial)) {
            throw std::invalid_argument("text holds a character that Windows-1252 cannot store");
        }
        out += static_cast<char>(found->second);
    }
    return out;
}

std::vector<std::uint8_t> buildContentsStream(const Document& document) {
    const TextLayout text = layoutText(document);
    ByteWriter out;

    // Header block; the offsets of the text header and the chunk table are filled in below.
    out.u8(0xE8);
    out.u8(0xAC);
    out.u8(0x22);
    out.u8(0x00);
    out.padTo(kBlockSize);

    std::size_t characterPage = 0;
    if (!text.runs.empty()) {
        characterPage = out.size() / kBlockSize;
        const std::size_t textStart = out.size() + kBlockSize;
        writeCharacterPage(out, text.runs, textStart);
    }
    const std::size_t textStart = out.size();
    for (char c : text.text) {
        out.u8(static_cast<std::uint8_t>(c));
    }
    const std::size_t textEnd = out.size();

    out.putU32(0x12, static_cast<std::uint32_t>(kTextHeaderOffset));
    out.putU32(kTextHeaderOffset + 14, static_cast<std::uint32_t>(textStart));
    out.putU32(kTextHeaderOffset + 18, static_cast<std::uint32_t>(textEnd));
    const auto firstPage = static_cast<std::uint16_t>(characterPage);
    const auto endPage = static_cast<std::uint16_t>(characterPage == 0 ? 0 : characterPage + 1);
    out.putU16(kTextHeaderOffset + 22, firstPage);
    out.putU16(kTextHeaderOffset + 24, endPage);
    out.putU16(kTextHeaderOffset + 26, endPage);
    out.putU16(kTextHeaderOffset + 28, endPage);

    std::vector<ChunkEntry> chunks;
    unsigned nextId = 1;
    const auto newId = [&]() {
        while (isReservedId(nextId)) {
            ++nextId;
        }
        if (nextId > std::numeric_limits<std::uint16_t>::max()) {
            throw std::invalid_argument("too many pages and shapes for one document");
        }
        return static_cast<std::uint16_t>(nextId++);
    };
    const auto startChunk = [&](std::uint16_t id, std::uint16_t parent) {
        out.alignTo(4);
        chunks.push_back({id, parent, static_cast<std::uint32_t>(out.size())});
    };

    const bool version2 = document.layout() == Layout::Publisher2;
    const std::uint16_t documentId = newId();
    startChunk(documentId, 0);
    const std::size_t documentAt = out.size();
    out.u16(kDocumentChunk);
    // The chunk's size: how readers tell the version.
    out.u8(version2                                   ? kPublisher2DocumentSize
           : document.layout() == Layout::Publisher95 ? kPublisher95DocumentSize
                                                      : kDocumentSize);
    out.padTo(documentAt + 0x12);
    out.u16(0);  // ordinary pages, not a banner
    out.u32(static_cast<std::uint32_t>(document.pageWidth()));
    out.u32(static_cast<std::uint32_t>(document.pageHeight()));
    out.padTo(documentAt + 0x40);
    // A document with a master page lists its pages, as Publisher does: a layout page, the
    // master page, the pages in order and (Publisher 97) one empty page of Publisher's own.
    // The ids are filled in once the pages have them.
    std::size_t pageListAt = 0;
    const std::size_t listed = document.pageCount() + (version2 ? 1 : 2);
    if (document.masterPage()) {
        if (document.layout() == Layout::Publisher95) {
            // Its document chunk ends before where 97 keeps the list.
            throw std::invalid_argument("master pages are written in the 2.0 and 97 layouts only");
        }
        const std::uint8_t dataOffset = version2 ? kPublisher2PageListOffset : kPageListOffset;
        out.putU8(documentAt + 2, version2 ? kPublisher2DocumentSize : kDocumentSize);
        out.putU8(documentAt + 3, dataOffset);
        out.padTo(documentAt + dataOffset);
        out.u16(static_cast<std::uint16_t>(listed));
        out.u16(static_cast<std::uint16_t>(listed));
        out.u16(2);  // bytes per entry
        out.u32(0);
        pageListAt = out.size();
        out.padTo(pageListAt + 2 * listed);
    }

    const auto addPageChunk = [&]() {
        const std::uint16_t id = newId();
        startChunk(id, documentId);
        out.u16(kPageChunk);
        out.padTo(chunks.back().offset + 0x20);
        return id;
    };
    std::vector<std::uint16_t> pageIds;
    for (std::size_t page = 0; page < document.pageCount(); ++page) {
        pageIds.push_back(addPageChunk());
    }
    if (const std::optional<std::size_t> master = document.masterPage()) {
        std::vector<std::uint16_t> list{addPageChunk(), pageIds[*master]};
        for (std::size_t page = 0; page < pageIds.size(); ++page) {
            if (page != *master) {
                list.push_back(pageIds[page]);
            }
        }
        if (!version2) {
            list.push_back(addPageChunk());
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            out.putU16(pageListAt + 2 * i, list[i]);
        }
    }

    std::vector<std::uint16_t> shapeIds;
    shapeIds.reserve(document.shapes().size());
    for (const Shape& shape : document.shapes()) {
        const std::uint16_t textId = text.textIds[shapeIds.size()];
        shapeIds.push_back(newId());
        const std::uint16_t parent = shape.parent.kind == Parent::Kind::Page
                                         ? pageIds.at(shape.parent.index)
                                         : shapeIds.at(shape.parent.index);
        startChunk(shapeIds.back(), parent);
        writeShapeChunk(out, document, shape, textId);
        if (shape.kind == ShapeKind::Picture) {
            startChunk(newId(), shapeIds.back());
            out.u16(kPictureDataChunk);
            out.u16(0);
            out.u32(static_cast<std::uint32_t>(shape.wmf.size()));
            out.append(shape.wmf);
        }
    }

    // Where the text of linked frames is split: positions in the text, and between each two the
    // frame that shows that part (Publisher 2.0 documents always have it: their text boxes'
    // text numbers are not where Publisher 97 keeps them).
    if (text.linked || document.layout() == Layout::Publisher2) {
        const std::uint16_t infoId = newId();
        startChunk(infoId, documentId);
        out.u16(kTextInfoChunk);
        out.padTo(chunks.back().offset + 0x12);
        startChunk(newId(), infoId);
        const std::size_t at = out.size();
        const auto count = static_cast<std::uint16_t>(text.shares.size());
        out.u16(kFrameShareChunk);
        out.u16(0x0404);
        out.u16(count);
        out.u16(count);
        out.u16(static_cast<std::uint16_t>(kFrameShareItemSize));
        out.u16(static_cast<std::uint16_t>(count + 1));
        out.padTo(at + 0x12);
        out.u16(8);
        out.u16(0);
        out.u32(0);
        for (const FrameShare& share : text.shares) {
            out.u32(static_cast<std::uint32_t>(share.end));
        }
        for (const FrameShare& share : text.shares) {
            out.u16(share.frame ? shapeIds.at(*share.frame) : 0);
            out.u16(share.frame ? 1 : 0);
            out.u16(0);
            out.u16(0);
            out.u16(0xFFFF);
        }
    }

    out.alignTo(4);
    out.putU32(0x16, static_cast<std::uint32_t>(out.size()));
    if (chunks.size() > std::numeric_limits<std::uint16_t>::max()) {
        throw std::invalid_argument("too many pages and shapes for one document");
    }
    out.u16(static_cast<std::uint16_t>(chunks.size()));
    for (const ChunkEntry& chunk : chunks) {
        out.u16(0);
        out.u16(chunk.id);
        out.u16(chunk.parent);
        out.u32(chunk.offset);
    }
    return out.take();
}

}  // namespace orrindale::pubwriter
