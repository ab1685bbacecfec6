/*
 * Lays out a Publisher 1.0 document as one byte buffer through a ByteWriter. After a fixed
 * four-byte start and a header padded to 0x40, it writes zones in this order: document settings,
 * page list, font list, page blocks followed by shape records, the block table, and last the text
 * with its character-property page and text lists. setZone records each zone's start in the
 * header. Fields that are only known later, such as the text bounds, page numbers and list
 * offsets, are patched in place with the put calls. Helpers turn EMU positions into stored twips,
 * colours and widths into single bytes, and paragraph styles into character records. Anything this
 * layout cannot represent throws std::invalid_argument before the buffer is returned.
 */
#include "publisher1_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "contents_stream.h"
#include "support/byte_writer.h"

namespace orrindale::pubwriter {

namespace {

using orrindale::ByteWriter;

// One point is 12700 EMU and one twip is a twentieth of a point, so 12700 / 20 = 635 EMU per twip.
constexpr std::int64_t kEmuPerTwip = 635;
// Shape corners are stored in twips from the page's centre, moved by this much.
constexpr std::int64_t kCornerOrigin = 14904;
// Character properties fill whole 512-byte pages, which the text header refers to by page number
// (offset / 512).
constexpr std::size_t kPropertyPage = 0x200;
constexpr std::size_t kShapeRecordSize = 32;
constexpr std::uint16_t kMainBlock = 0x8100, kShapeBlock = 0x8500;
// The background page is block 1 and real pages count from 2; shape ids follow the last page id.
constexpr std::uint16_t kBackgroundId = 1, kFirstPageId = 2;
constexpr std::uint8_t kBold = 0x01, kItalic = 0x02;
constexpr std::uint8_t kUnderlined = 0x80;
constexpr std::uint16_t kLineFalls = 0x10;  // from the top-left to the bottom-right corner

// Kinds that have no code here leave the switch and reach the throw.
std::uint16_t typeOf(ShapeKind kind) {
    switch (kind) {
        case ShapeKind::TextBox:
            return 0;
        case ShapeKind::Line:
            return 4;
        case ShapeKind::Rectangle:
            return 5;
        case ShapeKind::Ellipse:
            return 7;
        case ShapeKind::Picture:
        case ShapeKind::Group:
        case ShapeKind::Table:
            break;
    }
    throw std::invalid_argument(
        "Publisher 1.0 documents are written without pictures, groups or tables");
}

}  // namespace

// The nearest of black, white, red, green, blue, yellow, cyan and magenta.
std::uint8_t basicColorIndex(Color c) {
    // Picks the entry with the smallest squared RGB distance, and the strict comparison keeps the
    // lower index on ties. For example, grey (128,128,128) is 49152 from black and 48387 from
    // white, so it gives 1.
    static constexpr std::array<std::array<int, 3>, 8> kPalette = {{{0, 0, 0},
                                                                    {255, 255, 255},
                                                                    {255, 0, 0},
                                                                    {0, 255, 0},
                                                                    {0, 0, 255},
                                                                    {255, 255, 0},
                                                                    {0, 255, 255},
                                                                    {255, 0, 255}}};
    std::uint8_t best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < kPalette.size(); ++i) {
        const long dr = c.red - kPalette[i][0], dg = c.green - kPalette[i][1],
                   db = c.blue - kPalette[i][2];
        const long distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = static_cast<std::uint8_t>(i);
            bestDistance = distance;
        }
    }
    return best;
}

std::uint8_t byteWidthCode(double points) {
    // Whole widths from 1 to 127 are stored as is, so 2.0 gives 2. Any other width is stored as
    // quarter points with the top bit set: 0.5 gives 0x82, and 200 clamps to 127 quarters, giving
    // 0xFF.
    if (points == std::floor(points) && points >= 1 && points <= 127) {
        return static_cast<std::uint8_t>(points);
    }
    return static_cast<std::uint8_t>(0x80 | std::clamp<long>(std::lround(points * 4), 1, 127));
}

namespace {

std::uint16_t corner(std::int64_t fromEdgeEmu, std::int64_t pageExtentEmu) {
    // Measured from the page centre in twips, then shifted. On an 8.5-inch page (7772400 EMU) the
    // left edge gives (0 - 3886200) / 635 + 14904 = 8784, and the centre gives 14904. The division
    // truncates toward zero.
    const std::int64_t stored = (fromEdgeEmu - pageExtentEmu / 2) / kEmuPerTwip + kCornerOrigin;
    if (stored < 0 || stored > std::numeric_limits<std::uint16_t>::max()) {
        throw std::invalid_argument("a shape lies too far outside its page");
    }
    return static_cast<std::uint16_t>(stored);
}

// Guards every 16-bit field filled from a size or id, throwing with `what` instead of wrapping.
std::uint16_t narrow(std::size_t value, const char* what) {
    if (value > std::numeric_limits<std::uint16_t>::max()) {
        throw std::invalid_argument(what);
    }
    return static_cast<std::uint16_t>(value);
}

struct Run {
    // An offset into the joined text of all text boxes, not a file offset; writeCharacterPage adds
    // textStart.
    std::size_t begin = 0;  // from the start of the text
    TextStyle style;
};

std::vector<std::uint8_t> characterRecord(const TextStyle& style) {
    // The size is stored as a signed change in half points from 10 points: 12 pt gives 4, 9 pt
    // gives -2. Sizes of zero or less are rejected, along with changes that do not fit 16 bits.
    const long change = std::lround((style.sizePoints - 10.0) * 2);
    if (style.sizePoints <= 0 || change < std::numeric_limits<std::int16_t>::min() ||
        change > std::numeric_limits<std::int16_t>::max()) {
        throw std::invalid_argument("unsupported font size");
    }
    std::vector<std::uint8_t> record(9, 0);
    record[0] = static_cast<std::uint8_t>((style.bold ? kBold : 0) | (style.italic ? kItalic : 0));
    // Stored as two's complement, low byte first, so -2 becomes the bytes 0xFE, 0xFF.
    const auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(change));
    record[4] = static_cast<std::uint8_t>(delta);
    record[5] = static_cast<std::uint8_t>(delta >> 8);
    record[7] = style.color ? basicColorIndex(*style.color) : 0;
    record[8] = style.underline ? kUnderlined : 0;
    return record;
}

// One page of character properties: where each run begins (file offsets, then the text's end),
// a slot per run (its record's offset in the page, in words), the records, the run count last.
void writeCharacterPage(ByteWriter& out, const std::vector<Run>& runs, std::size_t textStart,
                        std::size_t textEnd) {
    // The caller pads to a page boundary first, and every slot value is measured from this page
    // start.
    const std::size_t page = out.size();
    for (const Run& run : runs) {
        // Run starts become file offsets by adding `textStart`, and `textEnd` closes the last run,
        // so n runs write n + 1 offsets.
        out.u32(static_cast<std::uint32_t>(textStart + run.begin));
    }
    out.u32(static_cast<std::uint32_t>(textEnd));
    const std::size_t slots = out.size();
    // Reserves one slot byte per run; each slot is filled with putU8 once its record's place is
    // known.
    out.padTo(slots + runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        out.alignTo(2);
        const std::vector<std::uint8_t> record = characterRecord(runs[i].style);
        // A record and its length byte must end before the page's last byte, which holds the run
        // count; otherwise the styles do not fit one page.
        if (out.size() + 1 + record.size() > page + kPropertyPage - 1) {
            throw std::invalid_argument("too many differently styled paragraphs for one document");
        }
        // Stored in words, so offsets up to the page's end fit one byte. With one run, the offsets
        // take 8 bytes and the slot is byte 8; alignment moves to 10, so the slot holds 5.
        out.putU8(slots + i, static_cast<std::uint8_t>((out.size() - page) / 2));
        out.u8(static_cast<std::uint8_t>(record.size()));
        out.append(record);
    }
    out.padTo(page + kPropertyPage - 1);
    // The run count lands on byte 511 of the page, which padTo has just reached.
    out.u8(static_cast<std::uint8_t>(runs.size()));
}

// A list of positions in the text with a record per position.
void writeTextList(ByteWriter& out, const std::vector<std::uint32_t>& positions,
                   std::uint16_t recordSize) {
    // A count over 65535 throws before anything is written.
    const auto count = narrow(positions.size(), "too many text boxes for one document");
    out.u16(count);
    out.u16(count);
    out.u16(recordSize);
    out.zeros(12);
    out.u32(0);
    for (std::uint32_t position : positions) {
        out.u32(position);
    }
}

}  // namespace

std::vector<std::uint8_t> buildPublisher1File(const Document& document) {
    const std::vector<Shape>& shapes = document.shapes();
    // An 8.5-inch page is 7772400 / 635 = 12240 twips. The 16-bit limit of 65535 twips is about
    // 45.5 inches, hence the 45 inches in the message.
    const auto widthTwips = document.pageWidth() / kEmuPerTwip;
    const auto heightTwips = document.pageHeight() / kEmuPerTwip;
    if (widthTwips <= 0 || heightTwips <= 0 ||
        std::max(widthTwips, heightTwips) > std::numeric_limits<std::uint16_t>::max()) {
        throw std::invalid_argument("Publisher 1.0 pages are at most 45 inches wide and high");
    }
    ByteWriter out;
    out.u8(0xE7);
    out.u8(0xAC);
    out.u8(0x2C);
    out.u8(0x00);
    out.padTo(0x40);
    // Zone offsets: text, document, -, pages, blocks, fonts, -, -.
    const auto setZone = [&](int zone) {
        // Each zone starts 2-aligned, and its offset goes to 0x0C + 4 * zone, so zone 5 lands at
        // 0x20. The text zone is placed last because it needs the shape ids assigned while the
        // blocks are written.
        out.alignTo(2);
        out.putU32(0x0C + 4 * zone, static_cast<std::uint32_t>(out.size()));
    };

    setZone(1);
    const std::size_t documentZone = out.size();
    out.u16(0);
    out.u16(0);
    out.u16(kBackgroundId);
    // The page width and height go 20 bytes into this zone, after the background page id.
    out.padTo(documentZone + 20);
    out.u16(static_cast<std::uint16_t>(widthTwips));
    out.u16(static_cast<std::uint16_t>(heightTwips));

    setZone(3);
    // The count is checked here, and each id is checked again below, because the ids run from 2 to
    // pageCount + 1: 65535 pages would need id 65536.
    const auto pageCount = narrow(document.pageCount(), "too many pages for one document");
    out.u16(pageCount);
    out.u16(pageCount);
    out.u16(0);
    out.u16(0);
    out.u16(10);
    for (std::size_t page = 0; page < pageCount; ++page) {
        out.u16(narrow(kFirstPageId + page, "too many pages for one document"));
    }

    setZone(5);
    const std::string font = "Times New Roman";
    out.u16(2);
    out.u16(2);
    // The entry size is 4 + 3 + 15 name bytes + 1 terminator = 23.
    out.u16(static_cast<std::uint16_t>(4 + 3 + font.size() + 1));
    out.u16(2);
    out.u16(10);
    out.u16(4);
    out.u16(static_cast<std::uint16_t>(4 + 3 + font.size() + 1));
    out.u16(0);
    out.u8(0x12);
    for (char c : font) {
        out.u8(static_cast<std::uint8_t>(c));
    }
    out.u8(0);

    // The page blocks (the background page's too), then one record per shape.
    struct Entry {
        std::uint16_t id;
        // -1 for page blocks, which have no parent; it is written as 0xFFFF.
        std::int16_t parent;
        // Page blocks hold their absolute offset in the buffer; shape records hold their offset
        // from their page's block.
        std::uint16_t offset;
        std::uint16_t flags;
    };
    std::vector<Entry> entries;
    std::vector<std::size_t> pageOffsets;
    // Runs pageCount + 1 times: index 0 is the background page (id 1), and index n is page id n +
    // 1. Each gets a 4-aligned 24-byte block.
    for (std::size_t page = 0; page <= pageCount; ++page) {
        out.alignTo(4);
        pageOffsets.push_back(out.size());
        const std::uint16_t id =
            page == 0 ? kBackgroundId : static_cast<std::uint16_t>(kFirstPageId + page - 1);
        entries.push_back({id, -1, narrow(out.size(), "the document is too large"), kMainBlock});
        out.zeros(24);
    }
    std::vector<std::uint16_t> shapeIds;
    for (const Shape& shape : shapes) {
        // Called before the linked-text check, so an unsupported kind throws first.
        const std::uint16_t type = typeOf(shape.kind);
        if (shape.continues) {
            throw std::invalid_argument("Publisher 1.0 documents are written without linked text");
        }
        // Shape ids continue after the page ids: with 2 pages, the first shape is 4.
        const std::uint16_t id =
            narrow(kFirstPageId + pageCount + shapeIds.size(), "too many shapes for one document");
        shapeIds.push_back(id);
        out.alignTo(4);
        const std::size_t at = out.size();
        // parent.index counts real pages from 0, and pageOffsets has the background page first,
        // hence the + 1. at() throws std::out_of_range for a parent past the last page.
        const std::size_t pageAt = pageOffsets.at(shape.parent.index + 1);
        entries.push_back({id, static_cast<std::int16_t>(kFirstPageId + shape.parent.index),
                           narrow(at - pageAt, "the document is too large"), kShapeBlock});
        // The full 32-byte record is reserved first so that the field writes below can patch it in
        // place.
        out.padTo(at + kShapeRecordSize);
        out.putU16(at, type);
        out.putU16(at + 2, id);
        const Box& box = shape.box;
        const std::uint16_t left = corner(box.left, document.pageWidth());
        const std::uint16_t top = corner(box.top, document.pageHeight());
        const std::uint16_t right = corner(box.left + box.width, document.pageWidth());
        const std::uint16_t bottom = corner(box.top + box.height, document.pageHeight());
        // The same four corners (left, top, right, bottom) are stored twice, at record offsets 4
        // and 12.
        for (std::size_t copy : {std::size_t{4}, std::size_t{12}}) {
            out.putU16(at + copy, left);
            out.putU16(at + copy + 2, top);
            out.putU16(at + copy + 4, right);
            out.putU16(at + copy + 6, bottom);
        }
        if (shape.fill) {
            out.putU8(at + 21, basicColorIndex(*shape.fill));
            out.putU8(at + 22, 1);  // filled with the second colour
        }
        if (shape.border) {
            out.putU8(at + 23, basicColorIndex(shape.border->color));
            // The border width is stored in the one-byte form described at byteWidthCode.
            out.putU8(at + 24, byteWidthCode(shape.border->widthPoints));
        }
        out.putU16(at + 25, 0xFFFF);  // no border art
        // Only a line whose endpoints do not rise to the right gets the flag at byte 30.
        if (shape.kind == ShapeKind::Line && !shape.lineRisesToRight) {
            out.putU16(at + 30, kLineFalls);
        }
    }

    setZone(4);
    // The entry count comes first, then the next unused id. For example, 2 pages and 3 shapes give
    // 6 entries and next id 7.
    out.u16(narrow(entries.size(), "too many shapes for one document"));
    out.u16(narrow(kFirstPageId + pageCount + shapeIds.size(), "too many shapes"));
    for (const Entry& entry : entries) {
        out.u16(entry.id);
        out.u16(static_cast<std::uint16_t>(entry.parent));
        out.u16(entry.offset);
        out.u16(0xFFFF);
        out.u16(entry.flags);
    }

    // The text of every text box: paragraphs end with CR LF, a form feed ends the box's text.
    std::string text;
    std::vector<Run> runs;
    std::vector<std::uint32_t> ends;
    std::vector<std::uint16_t> owners;
    // Only text boxes add text; `ends` and `owners` grow together, one entry per text box, in
    // shape order.
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (shapes[i].kind != ShapeKind::TextBox) {
            continue;
        }
        for (const Paragraph& paragraph : shapes[i].paragraphs) {
            // A run starts only where the style changes, even across text boxes, so neighbouring
            // boxes with the same style share one run.
            if (runs.empty() || !(runs.back().style == paragraph.style)) {
                runs.push_back({text.size(), paragraph.style});
            }
            // Offsets count the bytes of the converted text, which is copied one char per byte
            // below.
            text += toWindows1252(paragraph.text) + "\r\n";
        }
        text += '\f';
        ends.push_back(static_cast<std::uint32_t>(text.size()));
        owners.push_back(shapeIds[i]);
    }
    // Checked before any text is written; writeCharacterPage still checks that the records fit one
    // page.
    if (runs.size() > 90) {
        throw std::invalid_argument("too many differently styled paragraphs for one document");
    }
    setZone(0);
    const std::size_t textHeader = out.size();
    // The 48-byte text header is reserved first and patched later with the text bounds, page
    // numbers and list offsets.
    out.padTo(textHeader + 48);
    const std::size_t textStart = out.size();
    for (char c : text) {
        out.u8(static_cast<std::uint8_t>(c));
    }
    const std::size_t textEnd = out.size();
    out.putU32(textHeader + 14, static_cast<std::uint32_t>(textStart));
    out.putU32(textHeader + 18, static_cast<std::uint32_t>(textEnd));
    // Pads to the next 512-byte boundary: text ending at 0x345 is padded to 0x400, making the
    // character page 2.
    out.padTo((out.size() + kPropertyPage - 1) / kPropertyPage * kPropertyPage);
    const auto characterPage = narrow(out.size() / kPropertyPage, "the document is too large");
    if (!runs.empty()) {
        writeCharacterPage(out, runs, textStart, textEnd);
    }
    // With no runs, no page is written and pagesEnd equals characterPage.
    const auto pagesEnd = narrow(out.size() / kPropertyPage, "the document is too large");
    out.putU16(textHeader + 22, characterPage);
    out.putU16(textHeader + 24, pagesEnd);
    out.putU16(textHeader + 26, pagesEnd);

    out.alignTo(4);
    // The first list's offset goes at header byte 36, and the second list's at byte 40.
    out.putU32(textHeader + 28 + 8, static_cast<std::uint32_t>(out.size()));
    // One position per text box, the offset just past its form feed, with record size 0.
    writeTextList(out, ends, 0);
    out.alignTo(4);
    out.putU32(textHeader + 28 + 12, static_cast<std::uint32_t>(out.size()));
    // Each end is listed twice for the second list, whose records are 10 bytes each.
    std::vector<std::uint32_t> twice;
    for (std::uint32_t end : ends) {
        twice.push_back(end);
        twice.push_back(end);
    }
    writeTextList(out, twice, 10);
    // Each text box gets 20 bytes, the size of its two 10-byte records, with its shape id at byte
    // 4.
    for (std::uint16_t owner : owners) {
        const std::size_t at = out.size();
        out.padTo(at + 20);
        out.putU16(at + 4, owner);
    }
    return out.take();
}

}  // namespace orrindale::pubwriter
