/*
 * Reads a Publisher 1.0 document from its raw bytes into pages of shapes, then paints them through
 * a librevenge drawing interface with the calls and properties libmspub uses for later versions.
 * readDocument checks the signature and takes eight zone offsets from the header. From those it
 * reads the page size, the fonts, the block table and the box texts, and turns each page's child
 * blocks into Shape values in drawing order. PaintPublisher1Document paints the background shapes
 * and then each page's own shapes, one page after another. All reads go through Bytes, whose fault
 * flag stays set once a read fails; fonts, texts and pictures get a separate reader from fresh(),
 * so a fault in them leaves the rest of the document readable.
 */
#include "office/publisher/publisher1_reader.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace orrindale::office {

namespace {

// Lengths in the file are twips; shape corners are measured from the page's centre, moved by
// this much so that they stay positive.
constexpr double kTwipsPerPoint = 20.0;
constexpr int kCornerOrigin = 14904;
// Character and paragraph properties live in pages of this size, as in Word files of the time.
constexpr std::size_t kPropertyPage = 0x200;

// Shape kinds, read from the first 16-bit word of a shape record; kinds 2 and 3 are both read as
// pictures.
constexpr std::uint32_t kTextBox = 0, kPicture = 2, kPictureToo = 3, kLine = 4, kRectangle = 5,
                        kRoundRectangle = 6, kEllipse = 7;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// The eight colours Publisher 1.0 offers.
Rgb paletteColor(unsigned index) {
    static constexpr std::array<Rgb, 8> kPalette = {{{0, 0, 0},
                                                     {255, 255, 255},
                                                     {255, 0, 0},
                                                     {0, 255, 0},
                                                     {0, 0, 255},
                                                     {255, 255, 0},
                                                     {0, 255, 255},
                                                     {255, 0, 255}}};
    // An index of 8 or more gives the zeroed Rgb, which is black, so a stray colour byte never
    // reads past the table.
    return index < kPalette.size() ? kPalette[index] : Rgb{};
}

// Formats a colour as lower-case #rrggbb, so {255, 0, 0} gives #ff0000; the seven characters and
// the terminator fill the buffer exactly.
librevenge::RVNGString hex(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return librevenge::RVNGString(text);
}

// Bounds-checked little-endian reads; a read past the end marks the cursor bad and answers 0.
class Bytes {
  public:
    explicit Bytes(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    std::size_t size() const { return bytes_.size(); }
    // Checking the offset against the size before subtracting keeps the second test from wrapping.
    // A failed read clears ok_ for good, so callers read a run of fields and test ok() once.
    std::uint32_t at(std::size_t offset, int n) {
        if (offset > bytes_.size() || bytes_.size() - offset < static_cast<std::size_t>(n)) {
            ok_ = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v |= std::uint32_t{bytes_[offset + i]} << (8 * i);
        }
        return v;
    }
    std::uint32_t u8(std::size_t offset) { return at(offset, 1); }
    std::uint32_t u16(std::size_t offset) { return at(offset, 2); }
    // Reinterprets the 16 bits as signed, so 0xFFFF gives -1; the block table uses this for
    // parents and data, where a negative value matches no block.
    std::int32_t s16(std::size_t offset) { return static_cast<std::int16_t>(at(offset, 2)); }
    std::uint32_t u32(std::size_t offset) { return at(offset, 4); }
    // Unlike at(), it only asks and never touches the fault flag, so a whole table can be checked
    // before it is read.
    bool holds(std::size_t offset, std::size_t length) const {
        return offset <= bytes_.size() && bytes_.size() - offset >= length;
    }
    // Does no bounds check of its own; callers test holds() or the size first.
    const std::uint8_t* data(std::size_t offset) const { return bytes_.data() + offset; }
    // A reader of the same bytes whose faults stay its own (for parts a document can do without).
    Bytes fresh() const { return Bytes(bytes_); }

  private:
    const std::vector<std::uint8_t>& bytes_;
    bool ok_ = true;
};

// Compared whole, through the defaulted ==, to decide whether a character extends the current run.
// font stays empty unless the description reaches its third byte.
struct CharacterLook {
    bool bold = false, italic = false, underline = false, allCaps = false, smallCaps = false;
    int script = 0;  // raised above (1) or lowered below (-1) the line
    std::optional<unsigned> font;
    double sizePt = 10;  // Publisher's own default
    // An index into the eight-colour palette, not an RGB value.
    unsigned color = 0;
    bool operator==(const CharacterLook&) const = default;
};

struct ParagraphLook {
    // Always one of the four static strings from describeParagraph, passed as fo:text-align as it
    // stands.
    const char* align = "left";
    double spaceBeforePt = 0, spaceAfterPt = 0;
};

// A run of text in one look; `pageNumber` stands for the number of the page it is shown on.
struct Run {
    std::string text;  // Windows-1252, as stored
    CharacterLook look;
    // A page-number run holds no text of its own. paintText writes the number of the page being
    // painted in its place, so background text shows the right number on each page.
    bool pageNumber = false;
};

struct Para {
    ParagraphLook look;
    std::vector<Run> runs;
};

struct Shape {
    std::uint32_t type = kRectangle;
    double left = 0, top = 0, right = 0, bottom = 0;  // points from the page's top-left corner
    std::optional<Rgb> fill;
    std::optional<Rgb> line;
    double lineWidthPt = 0;
    bool lineFalls = true;  // a line from the top-left to the bottom-right corner
    bool arrowAtStart = false, arrowAtEnd = false;
    std::vector<Para> paragraphs;
    // The metafile's bytes; only picture shapes fill it, and it stays empty when the picture could
    // not be read.
    std::vector<std::uint8_t> wmf;
};

// background holds the shapes painted under every page; pages holds each page's own shapes in
// document order.
struct Document {
    double widthPt = 0, heightPt = 0;
    std::vector<std::string> fonts;
    std::vector<Shape> background;
    std::vector<std::vector<Shape>> pages;
};

// offset is a file offset for main blocks, and for shapes too once readDocument adds the parent's.
// data defaults to -1; for a picture shape it names the main block that holds the picture.
// children holds a main block's shapes in table order.
struct Block {
    std::uint32_t id = 0, offset = 0, flags = 0;
    std::int32_t data = -1;
    std::vector<Block> children;
};

// A zone with a small header: count, room, last position, kind, header size.
struct Zone {
    std::size_t data = 0;
    std::uint32_t count = 0;
};

// The count comes from +0 and the header size from +8, and the entries start at the zone plus the
// header size. For example, a zone at 0x400 with a header of 12 has its entries at 0x40C. The zone
// is refused when the header is under 10 bytes or the count's 16-bit entries do not fit.
std::optional<Zone> readZone(Bytes& b, std::size_t at) {
    Zone zone;
    zone.count = b.u16(at);
    const std::uint32_t headerSize = b.u16(at + 8);
    zone.data = at + headerSize;
    if (!b.ok() || headerSize < 10 || !b.holds(zone.data, 2 * std::size_t{zone.count})) {
        return std::nullopt;
    }
    return zone;
}

std::vector<std::string> readFonts(Bytes& b, std::size_t at) {
    std::vector<std::string> fonts;
    const std::optional<Zone> zone = readZone(b, at);
    if (!zone) {
        return fonts;
    }
    // Each entry: a 16-bit id, a family byte, then the name up to a zero byte. The last
    // position only marks the end.
    for (std::uint32_t i = 0; i + 1 < zone->count; ++i) {
        // Entry offsets are relative to the zone's data, and the +3 skips the id and the family
        // byte; an offset of 0x20 puts the name at data + 0x23.
        std::size_t p = zone->data + b.u16(zone->data + 2 * i) + 3;
        std::string name;
        // The name stops at a zero byte, at the end of the file or at 64 characters, whichever
        // comes first, so an unterminated name cannot run on.
        while (p < b.size() && *b.data(p) != 0 && name.size() < 64) {
            name += static_cast<char>(*b.data(p++));
        }
        // Fonts are kept by position, even with an empty name, because character looks refer to
        // them by index.
        fonts.push_back(name);
    }
    return fonts;
}

// A property page lists the file offsets where each look begins and, per look, where its
// description lies in the page (in 16-bit words; 0 for the default look).
template <typename Look, typename Describe>
void readPropertyPages(Bytes& b, std::uint32_t first, std::uint32_t end,
                       std::map<std::uint32_t, Look>& looks, Describe describe) {
    // Page numbers count 0x200-byte pages from the start of the file. At most 256 pages are read,
    // and the first page that runs past the end of the file stops the reading.
    for (std::uint32_t page = first; page < end && page < first + 256; ++page) {
        const std::size_t base = page * kPropertyPage;
        if (!b.holds(base, kPropertyPage)) {
            return;
        }
        // The page's last byte counts its looks. The page holds count + 1 32-bit offsets and then
        // one byte per look, so a count whose tables would not fit skips the page; 101 looks need
        // 510 bytes and pass, while 102 need 515 and are skipped.
        const std::uint32_t count = b.u8(base + kPropertyPage - 1);
        if ((count + 1) * 5 > kPropertyPage) {
            continue;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t begins = b.u32(base + 4 * i);
            const std::uint32_t words = b.u8(base + 4 * (count + 1) + i);
            Look look;
            // A word offset of 0 means the default look. Otherwise the description starts at twice
            // that offset from the page's start, and describe may not read past the page's end.
            if (words != 0 && 2 * words + 1 < kPropertyPage) {
                describe(b, base + 2 * words, base + kPropertyPage, look);
            }
            // Looks are keyed by the file offset where they begin, so a later page's look for the
            // same offset replaces an earlier one.
            looks[begins] = look;
        }
    }
}

void describeCharacters(Bytes& b, std::size_t at, std::size_t end, CharacterLook& look) {
    const std::uint32_t length = b.u8(at);
    // The first byte counts the description bytes that follow. Each field is read only when that
    // length reaches it, so a short description keeps the defaults for every later field.
    if (length == 0 || at + 1 + length > end) {
        return;
    }
    const std::size_t d = at + 1;
    const std::uint32_t flags = b.u8(d);
    look.bold = (flags & 0x1) != 0;
    look.italic = (flags & 0x2) != 0;
    look.smallCaps = (flags & 0x4) != 0;
    look.allCaps = (flags & 0x8) != 0;
    if (length >= 3) {
        look.font = b.u8(d + 2);
    }
    if (length >= 5) {
        // Half points more or less than 10 pt.
        const int change = length >= 6 ? b.s16(d + 4) : static_cast<std::int8_t>(b.u8(d + 4));
        // A change of 4 half points gives 12 pt, and one of -6 gives 7 pt. A 5-byte description
        // holds the change in one signed byte, a longer one in a signed 16-bit word, and the clamp
        // keeps the size between 1 and 999 pt.
        look.sizePt = std::clamp(10 + change / 2.0, 1.0, 999.0);
    }
    if (length >= 7) {
        const auto baseline = static_cast<std::int8_t>(b.u8(d + 6));
        // Only the sign of the baseline shift is kept; paintText draws any raised or lowered text
        // at one fixed position and size.
        look.script = baseline > 0 ? 1 : baseline < 0 ? -1 : 0;
    }
    if (length >= 8) {
        look.color = b.u8(d + 7);
    }
    if (length >= 9) {
        const bool all = (b.u8(d + 8) & 0x80) != 0;
        const bool words = length >= 10 && (b.u8(d + 9) & 0x1) != 0;
        // Either underline bit, the one for all text or the one for words only, gives a single
        // underline.
        look.underline = all || words;
    }
}

void describeParagraph(Bytes& b, std::size_t at, std::size_t end, ParagraphLook& look) {
    const std::uint32_t used = b.u8(at + 1);  // bytes of the description before the tabs
    // A description shorter than 2 bytes, or one running past the page, keeps the default look.
    if (used < 2 || at + 1 + used > end) {
        return;
    }
    if (used >= 3) {
        static constexpr std::array<const char*, 4> kAlign = {"left", "center", "end", "justify"};
        const std::uint32_t align = b.u8(at + 3);
        // Codes 0 to 3 choose the four alignments; any other code falls back to left.
        look.align = align < kAlign.size() ? kAlign[align] : "left";
    }
    if (used >= 13) {
        // Spacing is one byte of twips, so it reaches at most 255 twips, which is 12.75 pt; a byte
        // of 240 gives 12 pt.
        look.spaceBeforePt = b.u8(at + 12) / kTwipsPerPoint;
    }
    if (used >= 15) {
        look.spaceAfterPt = b.u8(at + 14) / kTwipsPerPoint;
    }
}

template <typename Look>
Look lookAt(const std::map<std::uint32_t, Look>& looks, std::uint32_t offset) {
    // upper_bound finds the first look that starts after offset, so the one before it is the look
    // in force. With looks at 0 and 100, offset 50 gets the look at 0, and an offset before the
    // first look gets the default.
    auto it = looks.upper_bound(offset);
    return it == looks.begin() ? Look{} : std::prev(it)->second;
}

// The text of every text box, by the box's block id.
std::map<std::uint32_t, std::vector<Para>> readTexts(Bytes& b, std::size_t at) {
    std::map<std::uint32_t, std::vector<Para>> texts;
    const std::uint32_t textStart = b.u32(at + 14);
    const std::uint32_t textEnd = b.u32(at + 18);
    const std::uint32_t charPages = b.u16(at + 22), paraPages = b.u16(at + 24),
                        pagesEnd = b.u16(at + 26);
    const std::uint32_t limitsAt = b.u32(at + 28 + 8), ownersAt = b.u32(at + 28 + 12);
    // Missing tables, or a text range outside the file, give no texts at all, and every box stays
    // empty.
    if (!b.ok() || textStart > textEnd || textEnd > b.size() || limitsAt == 0 || ownersAt == 0) {
        return texts;
    }
    std::map<std::uint32_t, CharacterLook> characters;
    std::map<std::uint32_t, ParagraphLook> paragraphs;
    // Character looks fill the pages from charPages up to paraPages, and paragraph looks fill
    // those from paraPages up to pagesEnd.
    readPropertyPages(b, charPages, paraPages, characters, describeCharacters);
    readPropertyPages(b, paraPages, pagesEnd, paragraphs, describeParagraph);

    // Where each text ends, then per text two records of which the first names its box.
    const std::uint32_t count = b.u16(limitsAt);
    const std::uint32_t owners = b.u16(ownersAt);
    const std::uint32_t ownerSize = b.u16(ownersAt + 4);
    const std::size_t ownersData = ownersAt + 22 + 4 * std::size_t{owners};
    // Nothing is read unless there are exactly two 10-byte owner records per text and both tables
    // fit in the file; otherwise no box gets text.
    if (!b.ok() || owners != 2 * count || ownerSize != 10 ||
        !b.holds(limitsAt + 22, 4 * std::size_t{count}) ||
        !b.holds(ownersData, 10 * std::size_t{owners})) {
        return texts;
    }
    std::uint32_t begin = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Limits are cumulative ends relative to textStart, so text i runs from the previous end
        // to its own. The owner index steps by 20 because only the first record of each pair names
        // the box.
        const std::uint32_t end = b.u32(limitsAt + 22 + 4 * i);
        const std::uint32_t box = b.u16(ownersData + 20 * i + 4);
        // An end that goes backwards or past the text is skipped without moving begin, so the next
        // text starts where the last good one ended.
        if (end < begin || end > textEnd - textStart) {
            continue;
        }
        std::vector<Para> paras;
        Para para;
        bool open = false;
        // A paragraph takes its look from its first character. A new run starts when the character
        // look changes and on either side of a page number, so the number always stays in a run of
        // its own.
        const auto append = [&](std::uint32_t offset, std::string piece, bool pageNumber) {
            const CharacterLook look = lookAt(characters, offset);
            if (!open) {
                para.look = lookAt(paragraphs, offset);
                open = true;
            }
            if (para.runs.empty() || pageNumber || para.runs.back().pageNumber ||
                !(para.runs.back().look == look)) {
                para.runs.push_back(Run{{}, look, pageNumber});
            }
            para.runs.back().text += piece;
        };
        for (std::uint32_t p = begin; p < end; ++p) {
            const std::uint32_t offset = textStart + p;
            const auto ch = static_cast<unsigned char>(b.u8(offset));
            // A carriage return closes the paragraph, even an empty one, which then takes its look
            // from the return itself; a line feed is dropped.
            if (ch == '\r' || ch == '\n') {
                if (ch == '\r') {
                    if (!open) {
                        para = Para{};
                        para.look = lookAt(paragraphs, offset);
                    }
                    paras.push_back(std::move(para));
                    para = Para{};
                    open = false;
                }
            } else if (ch == '#' && p + 1 < end && b.u8(offset + 1) == 0x05) {
                // A '#' followed by 0x05 stands for the page number; its run gets no text, and the
                // 0x05 is skipped.
                append(offset, {}, true);
                ++p;
            } else if (ch == '\t' || ch == 0x0B || ch >= 0x20) {
                // Tabs and 0x0B stay in the text, and paintText turns them into a tab and a line
                // break.
                append(offset, std::string(1, static_cast<char>(ch)), false);
            }
            // 0x0C ends the box's text; other control bytes have no look of their own.
        }
        // Text after the last return still forms a paragraph.
        if (open) {
            paras.push_back(std::move(para));
        }
        // A second text for the same box replaces the first.
        texts[box] = std::move(paras);
        begin = end;
    }
    return texts;
}

// A picture block: a metafile as it is, or one wrapped in an OLE 1 presentation record.
std::vector<std::uint8_t> readPicture(Bytes& b, const Block& block) {
    const std::size_t at = block.offset;
    // The block's length is the 32-bit word just before it; a block under 10 bytes, or one that
    // runs past the file, is no picture.
    const std::uint32_t length = at >= 4 ? b.u32(at - 4) : 0;
    if (!b.ok() || length < 10 || !b.holds(at, length)) {
        return {};
    }
    const std::uint32_t first = b.u16(at), second = b.u16(at + 2);
    // A block whose first two words fall in these ranges is taken to be a metafile already and is
    // copied whole.
    if (first >= 1 && first <= 2 && second >= 9 && second <= 10) {
        return std::vector<std::uint8_t>(b.data(at), b.data(at) + length);
    }
    // Otherwise the two leading words must mark the OLE 1 presentation record. That record holds
    // three length-prefixed strings, the first of which names the data format.
    if (b.u32(at) != 0x501 || b.u32(at + 4) != 2) {
        return {};
    }
    const std::size_t end = at + length;
    std::size_t p = at + 8;
    std::string format;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t size = b.u32(p);
        p += 4;
        // Each size is checked against what is left of the block; std::min keeps end - p from
        // wrapping once p has passed end.
        if (!b.ok() || size > end - std::min(end, p)) {
            return {};
        }
        if (i == 0 && size > 0) {
            // The stored size counts the trailing zero, hence size - 1.
            format.assign(reinterpret_cast<const char*>(b.data(p)), size - 1);
        }
        p += size;
    }
    const std::uint32_t size = b.u32(p);
    p += 4;
    // A METAFILEPICT: mapping mode, extents and a handle (8 bytes), then the metafile.
    if (!b.ok() || format != "METAFILEPICT" || size < 8 + 18 || size > end - std::min(end, p)) {
        return {};
    }
    // Skips the 8-byte METAFILEPICT header and returns the metafile that follows; the size check
    // above keeps the copy inside the block.
    return std::vector<std::uint8_t>(b.data(p + 8), b.data(p + size));
}

// The fill of a shape: none, one of its two colours, or one of 21 two-colour 8 x 8 patterns,
// given here as the mix of the two that the pattern shows from a distance (how many of its 64
// dots take the second colour).
std::optional<Rgb> fillOf(unsigned pattern, Rgb first, Rgb second) {
    static constexpr std::array<int, 21> kSecondDots = {48, 32, 16, 8,  4,  2,  32, 28, 24, 16, 16,
                                                        16, 32, 32, 32, 16, 32, 7,  22, 11, 20};
    // Pattern 0, and any code above 23 (the table's 21 entries plus the two plain colours), gives
    // no fill.
    if (pattern == 0 || pattern > 2 + kSecondDots.size()) {
        return std::nullopt;
    }
    if (pattern == 1) {
        return second;
    }
    if (pattern == 2) {
        return first;
    }
    // Patterns 3 to 23 index the table from 0.
    const int dots = kSecondDots[pattern - 3];
    const auto mix = [&](std::uint8_t a, std::uint8_t b) {
        // Weights the second colour by its share of the 64 dots. Pattern 3 has 48 dots, so mixing
        // black with white gives (255 * 48 + 0 * 16) / 64 = 191 in each channel.
        return static_cast<std::uint8_t>((b * dots + a * (64 - dots)) / 64);
    };
    return Rgb{mix(first.r, second.r), mix(first.g, second.g), mix(first.b, second.b)};
}

std::optional<Shape> readShape(Bytes& b, const Block& block, const Document& document,
                               const std::map<std::uint32_t, Block>& blocks,
                               std::map<std::uint32_t, std::vector<Para>>& texts) {
    const std::size_t at = block.offset;
    // A shape record must hold 32 bytes, and every field is read at a fixed offset inside it.
    if (!b.holds(at, 32)) {
        return std::nullopt;
    }
    Shape s;
    s.type = b.u16(at);
    const auto x = [&](std::size_t o) {
        // Corner words are twips from the page's centre, shifted by kCornerOrigin. On a 612 pt
        // wide page, a word of 12904 gives (12904 - 14904) / 20 + 306 = 206 pt.
        return (static_cast<int>(b.u16(o)) - kCornerOrigin) / kTwipsPerPoint + document.widthPt / 2;
    };
    const auto y = [&](std::size_t o) {
        return (static_cast<int>(b.u16(o)) - kCornerOrigin) / kTwipsPerPoint +
               document.heightPt / 2;
    };
    s.left = x(at + 4);
    s.top = y(at + 6);
    s.right = x(at + 8);
    s.bottom = y(at + 10);
    const Rgb first = paletteColor(b.u8(at + 20)), second = paletteColor(b.u8(at + 21));
    const std::uint32_t pattern = b.u8(at + 22);
    const Rgb lineColor = paletteColor(b.u8(at + 23));
    const std::uint32_t width = b.u8(at + 24);
    const std::uint32_t flags = b.u16(at + 30);
    // With bit 0x80 set, the low 7 bits count quarter points; otherwise the byte counts whole
    // points. So 0x86 gives 1.5 pt and 3 gives 3 pt, and a width of zero means the shape has no
    // line.
    s.lineWidthPt = (width & 0x80) != 0 ? (width & 0x7f) / 4.0 : width;
    if (s.lineWidthPt > 0) {
        s.line = lineColor;
    }
    switch (s.type) {
        case kTextBox:
            s.fill = fillOf(pattern, first, second);
            if (auto it = texts.find(block.id); it != texts.end()) {
                s.paragraphs = std::move(it->second);
                // The text is moved out of the map and erased, so each text goes to one box at
                // most.
                texts.erase(it);
            }
            break;
        case kPicture:
        case kPictureToo:
            // block.data names the main block that holds the picture; a negative value names none.
            if (auto it = blocks.find(static_cast<std::uint32_t>(block.data));
                block.data >= 0 && it != blocks.end()) {
                // The picture gets its own reader, so a bad picture only leaves wmf empty and does
                // not fail the document.
                Bytes picture = b.fresh();
                s.wmf = readPicture(picture, it->second);
            }
            break;
        case kLine:
            // The flags give which diagonal the line takes and which ends carry arrows. The
            // corners are ordered below, so the line's direction survives only in lineFalls.
            s.lineFalls = (flags & 0x10) != 0;
            s.arrowAtEnd = (flags & 0x20) != 0;
            s.arrowAtStart = (flags & 0x40) != 0;
            break;
        case kRectangle:
        case kRoundRectangle:
        case kEllipse:
            s.fill = fillOf(pattern, first, second);
            break;
        default:
            return std::nullopt;  // a kind this reader does not know
    }
    // Corners are ordered so that width and height come out non-negative for boxProps and
    // drawOutline.
    if (s.left > s.right) {
        std::swap(s.left, s.right);
    }
    if (s.top > s.bottom) {
        std::swap(s.top, s.bottom);
    }
    // This shape is read through the document's shared reader, so a fault here also makes
    // readDocument fail at its final check.
    if (!b.ok()) {
        return std::nullopt;
    }
    return s;
}

// Tests the high byte of the flags. Main blocks need bits 0x80 and 0x01 set and 0x02, 0x04 and
// 0x08 clear, so 0x8100 is main; shape blocks need 0x80, 0x04 and 0x01 set, as in 0x8500. No block
// can therefore be both.
bool isMainBlock(std::uint32_t flags) {
    return ((flags >> 8) & 0x8f) == 0x81;
}
bool isShapeBlock(std::uint32_t flags) {
    return ((flags >> 8) & 0x85) == 0x85;
}

std::optional<Document> readDocument(const std::vector<std::uint8_t>& bytes) {
    Bytes b(bytes);
    if (!IsPublisher1Document(bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    // Offsets of the zones: text, document, -, pages, blocks, fonts, border art, -.
    std::array<std::uint32_t, 8> zones{};
    // Eight 32-bit zone offsets start at 0x0c and end at 0x2c, which is the size
    // IsPublisher1Document requires.
    for (std::size_t i = 0; i < zones.size(); ++i) {
        zones[i] = b.u32(0x0c + 4 * i);
    }
    // The document, pages and blocks zones are required; the text and fonts zones may be 0 and are
    // then skipped.
    if (!b.ok() || zones[1] == 0 || zones[3] == 0 || zones[4] == 0) {
        return std::nullopt;
    }
    Document document;
    // The document zone: the ids of four special blocks (the second is the background page),
    // then the page size.
    const std::uint32_t backgroundId = b.u16(zones[1] + 4);
    // The page size is stored in twips, so 12240 gives 612 pt.
    document.widthPt = b.u16(zones[1] + 20) / kTwipsPerPoint;
    document.heightPt = b.u16(zones[1] + 22) / kTwipsPerPoint;
    // A page without width or height is refused.
    if (!b.ok() || document.widthPt <= 0 || document.heightPt <= 0) {
        return std::nullopt;
    }
    const std::optional<Zone> pageZone = readZone(b, zones[3]);
    if (!pageZone || pageZone->count == 0) {
        return std::nullopt;
    }
    if (zones[5] != 0) {
        Bytes fonts = b.fresh();
        document.fonts = readFonts(fonts, zones[5]);
    }

    // The block table: pages and pictures are main blocks at file offsets; shapes belong to a
    // main block, at offsets from its own, in the order they are drawn.
    const std::uint32_t blockCount = b.u16(zones[4]);
    // Each block entry is 10 bytes: id, parent, offset, data and flags, each a 16-bit word.
    if (!b.ok() || !b.holds(zones[4] + 4, 10 * std::size_t{blockCount})) {
        return std::nullopt;
    }
    std::map<std::uint32_t, Block> mains;
    std::vector<std::pair<std::int32_t, Block>> children;
    for (std::uint32_t i = 0; i < blockCount; ++i) {
        const std::size_t e = zones[4] + 4 + 10 * std::size_t{i};
        Block block;
        block.id = b.u16(e);
        const std::int32_t parent = b.s16(e + 2);
        block.offset = b.u16(e + 4);
        block.data = b.s16(e + 6);
        block.flags = b.u16(e + 8);
        // Main blocks are kept by id, and emplace leaves the first entry in place when an id
        // repeats.
        if (isMainBlock(block.flags)) {
            mains.emplace(block.id, block);
        } else {
            children.emplace_back(parent, block);
        }
    }
    // Children are attached only after every main block is known, so a shape may come before its
    // page in the table. Its offset becomes absolute by adding the page's. Children whose parent
    // is negative or is no main block, or whose flags are not those of a shape, are dropped.
    for (auto& [parent, block] : children) {
        auto it = mains.find(static_cast<std::uint32_t>(parent));
        if (parent >= 0 && it != mains.end() && isShapeBlock(block.flags)) {
            block.offset += it->second.offset;
            it->second.children.push_back(block);
        }
    }

    std::map<std::uint32_t, std::vector<Para>> texts;
    if (zones[0] != 0) {
        Bytes text = b.fresh();
        texts = readTexts(text, zones[0]);
    }
    // A page id with no main block gives an empty page, which is still painted.
    const auto shapesOf = [&](std::uint32_t pageId) {
        std::vector<Shape> shapes;
        auto it = mains.find(pageId);
        if (it == mains.end()) {
            return shapes;
        }
        for (const Block& child : it->second.children) {
            // Shapes of unknown kinds are left out, and the page keeps the rest.
            if (std::optional<Shape> s = readShape(b, child, document, mains, texts)) {
                shapes.push_back(std::move(*s));
            }
        }
        return shapes;
    };
    std::set<std::uint32_t> seen;
    for (std::uint32_t i = 0; i < pageZone->count; ++i) {
        const std::uint32_t id = b.u16(pageZone->data + 2 * i);
        // The background is painted under every page and so is no page of its own; a repeated id
        // is painted once.
        if (id == backgroundId || !seen.insert(id).second) {
            continue;  // each page once
        }
        document.pages.push_back(shapesOf(id));
    }
    document.background = shapesOf(backgroundId);
    // The document is refused if any read on the shared reader faulted, or if no page is left.
    if (!b.ok() || document.pages.empty()) {
        return std::nullopt;
    }
    return document;
}

// Painting, with the calls and properties libmspub uses for later versions.

librevenge::RVNGPropertyList boxProps(const Shape& s) {
    librevenge::RVNGPropertyList props;
    props.insert("svg:x", s.left, librevenge::RVNG_POINT);
    props.insert("svg:y", s.top, librevenge::RVNG_POINT);
    props.insert("svg:width", s.right - s.left, librevenge::RVNG_POINT);
    props.insert("svg:height", s.bottom - s.top, librevenge::RVNG_POINT);
    return props;
}

// Each point becomes one property list in svg:points, in the order given.
librevenge::RVNGPropertyList pointsProps(std::initializer_list<std::pair<double, double>> xys) {
    librevenge::RVNGPropertyListVector points;
    for (const auto& [x, y] : xys) {
        librevenge::RVNGPropertyList point;
        point.insert("svg:x", x, librevenge::RVNG_POINT);
        point.insert("svg:y", y, librevenge::RVNG_POINT);
        points.append(point);
    }
    librevenge::RVNGPropertyList props;
    props.insert("svg:points", points);
    return props;
}

void drawOutline(const Shape& s, librevenge::RVNGDrawingInterface& painter) {
    // Ellipses are given by centre and radii; every other kind is drawn as the four-corner polygon
    // of its box.
    if (s.type == kEllipse) {
        librevenge::RVNGPropertyList props;
        props.insert("svg:cx", (s.left + s.right) / 2, librevenge::RVNG_POINT);
        props.insert("svg:cy", (s.top + s.bottom) / 2, librevenge::RVNG_POINT);
        props.insert("svg:rx", (s.right - s.left) / 2, librevenge::RVNG_POINT);
        props.insert("svg:ry", (s.bottom - s.top) / 2, librevenge::RVNG_POINT);
        painter.drawEllipse(props);
        return;
    }
    painter.drawPolygon(
        pointsProps({{s.left, s.top}, {s.right, s.top}, {s.right, s.bottom}, {s.left, s.bottom}}));
}

librevenge::RVNGPropertyList strokeStyle(const Shape& s, bool filled) {
    librevenge::RVNGPropertyList style;
    style.insert("draw:stroke", "solid");
    // Dereferences line, so it must only be called for shapes that have one.
    style.insert("svg:stroke-color", hex(*s.line));
    style.insert("svg:stroke-width", s.lineWidthPt, librevenge::RVNG_POINT);
    if (!filled) {
        style.insert("draw:fill", "none");
    }
    return style;
}

std::string utf8Of(const std::string& windows1252) {
    std::string out;
    // The run text stays in Windows-1252 up to here, and ICU's windows-1252 converter turns it
    // into UTF-8.
    icu::UnicodeString(windows1252.data(), static_cast<std::int32_t>(windows1252.size()),
                       "windows-1252")
        .toUTF8String(out);
    return out;
}

void paintText(const Shape& s, const Document& document, int pageNumber,
               librevenge::RVNGDrawingInterface& painter) {
    painter.startTextObject(boxProps(s));
    for (const Para& para : s.paragraphs) {
        librevenge::RVNGPropertyList paragraph;
        paragraph.insert("fo:text-align", para.look.align);
        if (para.look.spaceBeforePt > 0) {
            paragraph.insert("fo:margin-top", para.look.spaceBeforePt, librevenge::RVNG_POINT);
        }
        if (para.look.spaceAfterPt > 0) {
            paragraph.insert("fo:margin-bottom", para.look.spaceAfterPt, librevenge::RVNG_POINT);
        }
        painter.openParagraph(paragraph);
        for (const Run& run : para.runs) {
            const CharacterLook& look = run.look;
            librevenge::RVNGPropertyList span;
            // A font index that the font table does not reach is left out of the span.
            if (look.font && *look.font < document.fonts.size()) {
                span.insert("style:font-name", document.fonts[*look.font].c_str());
            }
            span.insert("fo:font-size", look.sizePt, librevenge::RVNG_POINT);
            if (look.bold) {
                span.insert("fo:font-weight", "bold");
            }
            if (look.italic) {
                span.insert("fo:font-style", "italic");
            }
            if (look.underline) {
                span.insert("style:text-underline-type", "single");
            }
            if (look.allCaps) {
                // All caps wins over small caps when both bits are set.
                span.insert("fo:text-transform", "uppercase");
            } else if (look.smallCaps) {
                span.insert("fo:font-variant", "small-caps");
            }
            if (look.script != 0) {
                span.insert("style:text-position", look.script > 0 ? "super 58%" : "sub 58%");
            }
            span.insert("fo:color", hex(paletteColor(look.color)));
            painter.openSpan(span);
            if (run.pageNumber) {
                // The number is written in decimal before any text the run holds, and a
                // page-number run holds none.
                painter.insertText(std::to_string(pageNumber).c_str());
            }
            std::string pending;
            // Text is gathered and converted in pieces, with a flush before each tab or line break
            // so the order of text and breaks holds.
            const auto flush = [&] {
                if (!pending.empty()) {
                    painter.insertText(utf8Of(pending).c_str());
                    pending.clear();
                }
            };
            for (const char c : run.text) {
                if (c == '\t') {
                    flush();
                    painter.insertTab();
                } else if (c == 0x0B) {
                    flush();
                    painter.insertLineBreak();
                } else {
                    pending += c;
                }
            }
            flush();
            painter.closeSpan();
        }
        painter.closeParagraph();
    }
    painter.endTextObject();
}

void paintShape(const Shape& s, const Document& document, int pageNumber,
                librevenge::RVNGDrawingInterface& painter) {
    if (s.type == kLine) {
        // A line with zero width draws nothing.
        if (!s.line) {
            return;
        }
        librevenge::RVNGPropertyList style = strokeStyle(s, false);
        if (s.arrowAtStart) {
            style.insert("draw:marker-start-path", "m10 0-10 30h20z");
        }
        if (s.arrowAtEnd) {
            style.insert("draw:marker-end-path", "m10 0-10 30h20z");
        }
        painter.setStyle(style);
        // lineFalls picks which diagonal of the box joins the two ends: top-left to bottom-right,
        // or bottom-left to top-right.
        painter.drawPolyline(pointsProps(
            {{s.left, s.lineFalls ? s.top : s.bottom}, {s.right, s.lineFalls ? s.bottom : s.top}}));
        return;
    }
    const bool picture = s.type == kPicture || s.type == kPictureToo;
    // A picture with a metafile counts as filled, and the image is drawn as the bitmap fill of its
    // box.
    const bool filled = s.fill.has_value() || (picture && !s.wmf.empty());
    const bool text = s.type == kTextBox;
    // Counts the pieces the shape draws: fill, outline and text. A text box counts its text even
    // when it has no paragraphs.
    const int parts = int{filled} + int{s.line.has_value()} + int{text};
    if (parts == 0 && picture) {
        // A picture that could not be read still shows where it was.
        librevenge::RVNGPropertyList style;
        style.insert("draw:stroke", "solid");
        style.insert("svg:stroke-color", "#808080");
        style.insert("svg:stroke-width", 0.5, librevenge::RVNG_POINT);
        style.insert("draw:fill", "none");
        painter.setStyle(style);
        drawOutline(s, painter);
        return;
    }
    if (parts >= 2) {
        // Two or more pieces are grouped in one layer, so the fill, outline and text stay together
        // as one shape.
        painter.startLayer(librevenge::RVNGPropertyList());
    }
    if (filled) {
        librevenge::RVNGPropertyList style;
        if (picture && !s.wmf.empty()) {
            style.insert("draw:fill", "bitmap");
            style.insert("librevenge:mime-type", "image/wmf");
            const librevenge::RVNGBinaryData data(s.wmf.data(), s.wmf.size());
            style.insert("draw:fill-image", data.getBase64Data());
        } else {
            style.insert("draw:fill", "solid");
            style.insert("draw:fill-color", hex(*s.fill));
        }
        // The fill has no stroke; the line, when set, is drawn over it as a separate outline, and
        // the text comes last, on top.
        style.insert("draw:stroke", "none");
        painter.setStyle(style);
        drawOutline(s, painter);
    }
    if (s.line) {
        painter.setStyle(strokeStyle(s, false));
        drawOutline(s, painter);
    }
    if (text) {
        painter.setStyle(librevenge::RVNGPropertyList());
        paintText(s, document, pageNumber, painter);
    }
    if (parts >= 2) {
        painter.endLayer();
    }
}

}  // namespace

bool IsPublisher1Document(const unsigned char* bytes, std::size_t size) {
    // Needs the four signature bytes and at least 0x2c bytes, the end of the zone offsets that
    // readDocument reads.
    return size >= 0x2c && bytes[0] == 0xE7 && bytes[1] == 0xAC && bytes[2] == 0x2C &&
           bytes[3] == 0x00;
}

bool PaintPublisher1Document(const std::vector<std::uint8_t>& bytes,
                             librevenge::RVNGDrawingInterface& painter) {
    // The whole document is read first, so an unreadable one returns false before the painter
    // receives any call.
    const std::optional<Document> document = readDocument(bytes);
    if (!document) {
        return false;
    }
    painter.startDocument(librevenge::RVNGPropertyList());
    librevenge::RVNGPropertyList size;
    size.insert("svg:width", document->widthPt, librevenge::RVNG_POINT);
    size.insert("svg:height", document->heightPt, librevenge::RVNG_POINT);
    int pageNumber = 0;
    for (const std::vector<Shape>& page : document->pages) {
        ++pageNumber;
        // Every page gets the document's single page size.
        painter.startPage(size);
        // Background shapes are painted first, under the page's own, and are given this page's
        // number for any page-number run.
        for (const Shape& s : document->background) {
            paintShape(s, *document, pageNumber, painter);
        }
        for (const Shape& s : page) {
            paintShape(s, *document, pageNumber, painter);
        }
        painter.endPage();
    }
    painter.endDocument();
    return true;
}

}  // namespace orrindale::office
