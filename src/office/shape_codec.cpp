/*
 * Serialises the shape model to a versioned, little-endian byte form and parses it back. Writer
 * appends fixed-width fields and length-prefixed strings, throwing std::length_error when a size
 * passes 32 bits. Reader consumes the same fields; after the first fault every later read returns
 * zero, so the decoders check its state once at the end instead of after each field. The write and
 * read helpers mirror each other field for field, so a field added to one must be added at the
 * same place in the other. The document form holds a version string and then a sequence of clips,
 * after its own magic.
 */
#include "office/shape_codec.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace orrindale::office {

namespace {

// Every value is written little-endian; doubles as their IEEE-754 bit pattern. The last byte
// is the format's version: an encoding of another version is refused, never misread.
constexpr std::string_view kClipMagic = "OrrShapeClip\x05";
// Distinct from the clip magic, so a clip's bytes are never decoded as a document, or the reverse.
constexpr std::string_view kDocumentMagic = "OrrShapeDoc\x05";

// Smallest encodings, used to refuse counts the remaining bytes cannot hold.
constexpr std::size_t kMinRunBytes = 4 + 4 + 8 + 1 + 1;
// These may sit below an item's real minimum, which only makes count() refuse less; a value above
// the real minimum would refuse valid encodings.
constexpr std::size_t kMinParagraphBytes = 4 + 8 + 8 + 4;
constexpr std::size_t kMinCellBytes = 4 * 4 + 4;
constexpr std::size_t kMinShapeBytes =
    4 + 4 + 8 * 5 + 1 + 1 + 8 + 4 + 1 + 1 + 4 + 4 + 1 + 1 + 4 + 1;
// A clip's page width, page height and shape count.
constexpr std::size_t kMinClipBytes = 8 + 8 + 4;

// Appends encoded fields to one growing string; take() moves it out, so it is called once, at the
// end.
class Writer {
  public:
    void reserve(std::size_t bytes) { out_.reserve(bytes); }
    void raw(std::string_view bytes) { out_ += bytes; }
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    // Takes 64 bits so that values from size() are checked rather than silently truncated; a 5 GiB
    // picture throws instead of writing a wrong length.
    void u32(std::uint64_t v) {
        if (v > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("shape model too large to encode");
        }
        for (int i = 0; i < 4; ++i) {
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    // Negative values pass as their two's-complement bit pattern and stay within the range check;
    // -1 is written as FF FF FF FF.
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    // The exact bit pattern is kept, so NaN and infinities are written as well; the reader refuses
    // them.
    void f64(double v) {
        auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) {
            u8(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
    void flag(bool v) { u8(v ? 1 : 0); }
    // A 32-bit byte length, then the bytes with no terminator; picture data uses this form too.
    void text(std::string_view s) {
        u32(s.size());
        raw(s);
    }
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

// Reading stops at the first fault; every later read answers zero and ok() stays false.
class Reader {
  public:
    // Views the bytes without copying them, so they must outlive the reader.
    explicit Reader(std::string_view in) : in_(in) {}
    bool ok() const { return ok_; }
    // False after a fault even when every byte was consumed. The decoders use it to refuse both
    // faults and trailing bytes.
    bool atEnd() const { return ok_ && pos_ == in_.size(); }
    std::size_t remaining() const { return in_.size() - pos_; }
    void fail() { ok_ = false; }

    // Compares the whole magic, version byte included, and consumes it only on a match.
    bool expect(std::string_view magic) {
        if (remaining() < magic.size() || in_.substr(pos_, magic.size()) != magic) {
            fail();
            return false;
        }
        pos_ += magic.size();
        return true;
    }
    std::uint8_t u8() {
        if (!ok_ || remaining() < 1) {
            fail();
            return 0;
        }
        return static_cast<std::uint8_t>(in_[pos_++]);
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            // Byte i lands at bits 8i. Past the end, each read fails and contributes zero.
            v |= std::uint32_t{u8()} << (8 * i);
        }
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    double f64() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits |= std::uint64_t{u8()} << (8 * i);
        }
        double v = std::bit_cast<double>(bits);
        // NaN and infinities are faults, so every decoded number is finite.
        if (!std::isfinite(v)) {
            fail();
            return 0;
        }
        return v;
    }
    // Any byte above 1 is a fault, and the value returned for it is false.
    bool flag() {
        std::uint8_t v = u8();
        if (v > 1) {
            fail();
        }
        return v == 1;
    }
    // A count of items each at least minBytes long: more than the rest could hold is a fault.
    std::size_t count(std::size_t minBytes) {
        std::uint32_t n = u32();
        // The bound uses the bytes left after the count itself was read. With 100 bytes left and
        // minBytes 24 at most 4 items pass, so a claim of 5 fails before any vector is sized from
        // it.
        if (!ok_ || n > remaining() / minBytes) {
            fail();
            return 0;
        }
        return n;
    }
    std::string text() {
        std::uint32_t n = u32();
        // A length beyond the remaining bytes fails before the string is allocated.
        if (!ok_ || n > remaining()) {
            fail();
            return {};
        }
        std::string s(in_.substr(pos_, n));
        pos_ += n;
        return s;
    }

  private:
    std::string_view in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The channel bytes are written even when the colour is absent, as Color{}, so a colour always
// takes four bytes and readColor always reads them.
void writeColor(Writer& w, const std::optional<Color>& c) {
    w.flag(c.has_value());
    Color v = c.value_or(Color{});
    w.u8(v.r);
    w.u8(v.g);
    w.u8(v.b);
}

std::optional<Color> readColor(Reader& r) {
    bool present = r.flag();
    // Braced initialisation evaluates the three reads left to right, the order in which they were
    // written.
    Color c{r.u8(), r.u8(), r.u8()};
    return present ? std::optional<Color>(c) : std::nullopt;
}

void writeParagraphs(Writer& w, const std::vector<Paragraph>& paragraphs) {
    w.u32(paragraphs.size());
    for (const Paragraph& p : paragraphs) {
        w.text(p.align);
        w.f64(p.spaceBeforePt);
        w.f64(p.spaceAfterPt);
        w.u32(p.runs.size());
        for (const TextRun& run : p.runs) {
            w.text(run.text);
            w.text(run.font);
            w.f64(run.sizePt);
            // Style byte: bit 0 bold, bit 1 italic, bit 2 underline, bits 3 and up the script
            // value. An italic, underlined run with script 1 gives 2 | 4 | 8 = 14.
            w.u8(static_cast<std::uint8_t>((run.bold ? 1 : 0) | (run.italic ? 2 : 0) |
                                           (run.underline ? 4 : 0) |
                                           static_cast<int>(run.script) << 3));
            writeColor(w, run.color);
        }
    }
}

std::vector<Paragraph> readParagraphs(Reader& r) {
    // Sized from a checked count, so it never holds more paragraphs than the remaining bytes could
    // encode.
    std::vector<Paragraph> out(r.count(kMinParagraphBytes));
    for (Paragraph& p : out) {
        p.align = r.text();
        p.spaceBeforePt = r.f64();
        p.spaceAfterPt = r.f64();
        p.runs.resize(r.count(kMinRunBytes));
        for (TextRun& run : p.runs) {
            run.text = r.text();
            run.font = r.text();
            run.sizePt = r.f64();
            std::uint8_t style = r.u8();
            // A script value past Script::Sub fails the reader. Decoding of the run continues, but
            // the decoder's final check discards the result.
            if (style >> 3 > static_cast<int>(Script::Sub)) {
                r.fail();
            }
            run.bold = (style & 1) != 0;
            run.italic = (style & 2) != 0;
            run.underline = (style & 4) != 0;
            run.script = static_cast<Script>(style >> 3);
            run.color = readColor(r);
        }
    }
    return out;
}

// depth is 1 for a clip's top-level shapes, so kMaxShapeNesting levels can be written and a deeper
// one throws. readShape applies the same limit, so everything written can be read back.
void writeShape(Writer& w, const Shape& s, int depth) {
    if (depth > kMaxShapeNesting) {
        throw std::length_error("groups nested too deeply to encode");
    }
    w.i32(static_cast<std::int32_t>(s.type));
    w.i32(static_cast<std::int32_t>(s.geometry));
    w.f64(s.box.x);
    w.f64(s.box.y);
    w.f64(s.box.width);
    w.f64(s.box.height);
    w.f64(s.rotation);
    writeColor(w, s.fill);
    writeColor(w, s.line);
    w.f64(s.lineWidthPt);
    w.i32(static_cast<std::int32_t>(s.dash));
    w.u8(static_cast<std::uint8_t>((s.arrowAtStart ? 1 : 0) | (s.arrowAtEnd ? 2 : 0)));
    w.flag(s.path.has_value());
    if (s.path) {
        // Only paths that wellFormed accepts are written, since readShape refuses any other.
        if (!wellFormed(*s.path)) {
            throw std::length_error("outline steps and points disagree");
        }
        // Steps and points are counted separately; each point is two doubles.
        w.u32(s.path->steps.size());
        for (PathStep step : s.path->steps) {
            w.u8(static_cast<std::uint8_t>(step));
        }
        w.u32(s.path->points.size());
        for (const PathPoint& p : s.path->points) {
            w.f64(p.x);
            w.f64(p.y);
        }
    }
    writeParagraphs(w, s.paragraphs);
    w.i32(static_cast<std::int32_t>(s.textAnchor));
    w.flag(s.textInsets.has_value());
    if (s.textInsets) {
        w.f64(s.textInsets->left);
        w.f64(s.textInsets->top);
        w.f64(s.textInsets->right);
        w.f64(s.textInsets->bottom);
    }
    w.flag(s.textFrame.has_value());
    if (s.textFrame) {
        w.f64(s.textFrame->box.x);
        w.f64(s.textFrame->box.y);
        w.f64(s.textFrame->box.width);
        w.f64(s.textFrame->box.height);
        w.f64(s.textFrame->rotation);
    }
    w.flag(s.picture.has_value());
    if (s.picture) {
        w.text(s.picture->mimeType);
        // Picture bytes travel as a length-prefixed string.
        w.text(std::string_view(reinterpret_cast<const char*>(s.picture->bytes.data()),
                                s.picture->bytes.size()));
        w.f64(s.picture->crop.top);
        w.f64(s.picture->crop.bottom);
        w.f64(s.picture->crop.left);
        w.f64(s.picture->crop.right);
    }
    w.flag(s.table.has_value());
    if (s.table) {
        const Table& t = *s.table;
        w.u32(t.columnWidths.size());
        for (double v : t.columnWidths) {
            w.f64(v);
        }
        w.u32(t.rowHeights.size());
        for (double v : t.rowHeights) {
            w.f64(v);
        }
        w.u32(t.cells.size());
        for (const TableCell& c : t.cells) {
            w.i32(c.row);
            w.i32(c.column);
            w.i32(c.rowSpan);
            w.i32(c.columnSpan);
            writeParagraphs(w, c.paragraphs);
        }
    }
    // Children follow all of their parent's fields, each written one level deeper.
    w.u32(s.children.size());
    for (const Shape& child : s.children) {
        writeShape(w, child, depth + 1);
    }
}

// Accepts only the ShapeType values listed here; any other number read from the bytes makes
// readShape fail.
bool validType(std::int32_t t) {
    switch (static_cast<ShapeType>(t)) {
        case ShapeType::AutoShape:
        case ShapeType::Group:
        case ShapeType::Line:
        case ShapeType::Picture:
        case ShapeType::TextBox:
        case ShapeType::Table:
            return true;
    }
    return false;
}

// Table cells: indexes and spans must be sane numbers (the paste side sizes grids from them).
bool validCell(const TableCell& c) {
    // 2^20 = 1048576 bounds every index and span, so an index plus its span stays below 2^21.
    constexpr int kLimit = 1 << 20;
    return c.row >= 0 && c.column >= 0 && c.row < kLimit && c.column < kLimit && c.rowSpan >= 1 &&
           c.columnSpan >= 1 && c.rowSpan <= kLimit && c.columnSpan <= kLimit;
}

// Fills s from the bytes and returns early at any fault. s is then partly filled, and the
// decoder's final atEnd check discards the whole result.
void readShape(Reader& r, Shape& s, int depth) {
    if (depth > kMaxShapeNesting) {
        r.fail();
        return;
    }
    std::int32_t type = r.i32();
    std::int32_t geometry = r.i32();
    // Enum values are range-checked as raw integers before being cast.
    if (!validType(type) || geometry < 0 ||
        geometry > static_cast<std::int32_t>(Geometry::Freeform)) {
        r.fail();
        return;
    }
    s.type = static_cast<ShapeType>(type);
    s.geometry = static_cast<Geometry>(geometry);
    // Braced initialisation reads x, y, width and height in the order they were written.
    s.box = Box{r.f64(), r.f64(), r.f64(), r.f64()};
    s.rotation = r.f64();
    s.fill = readColor(r);
    s.line = readColor(r);
    s.lineWidthPt = r.f64();
    std::int32_t dash = r.i32();
    if (dash < 0 || dash > static_cast<std::int32_t>(LineDash::DashDot)) {
        r.fail();
        return;
    }
    s.dash = static_cast<LineDash>(dash);
    std::uint8_t arrows = r.u8();
    if (arrows > 3) {
        r.fail();
        return;
    }
    s.arrowAtStart = (arrows & 1) != 0;
    s.arrowAtEnd = (arrows & 2) != 0;
    if (r.flag()) {
        Path path;
        // count(1): each step is one byte.
        path.steps.resize(r.count(1));
        for (PathStep& step : path.steps) {
            std::uint8_t v = r.u8();
            if (v > static_cast<std::uint8_t>(PathStep::Close)) {
                r.fail();
                return;
            }
            step = static_cast<PathStep>(v);
        }
        // count(16): each point is two doubles.
        path.points.resize(r.count(16));
        for (PathPoint& p : path.points) {
            p.x = r.f64();
            p.y = r.f64();
        }
        // A read that has already faulted fails here without calling wellFormed.
        if (!r.ok() || !wellFormed(path)) {
            r.fail();
            return;
        }
        s.path = std::move(path);
    }
    s.paragraphs = readParagraphs(r);
    std::int32_t anchor = r.i32();
    if (anchor < 0 || anchor > static_cast<std::int32_t>(TextAnchor::Bottom)) {
        r.fail();
        return;
    }
    s.textAnchor = static_cast<TextAnchor>(anchor);
    if (r.flag()) {
        Insets in;
        in.left = r.f64();
        in.top = r.f64();
        in.right = r.f64();
        in.bottom = r.f64();
        s.textInsets = in;
    }
    if (r.flag()) {
        TurnedBox frame;
        frame.box = Box{r.f64(), r.f64(), r.f64(), r.f64()};
        frame.rotation = r.f64();
        s.textFrame = frame;
    }
    if (r.flag()) {
        Picture p;
        p.mimeType = r.text();
        std::string bytes = r.text();
        // Read as a string, then copied into the byte vector.
        p.bytes.assign(bytes.begin(), bytes.end());
        p.crop.top = r.f64();
        p.crop.bottom = r.f64();
        p.crop.left = r.f64();
        p.crop.right = r.f64();
        s.picture = std::move(p);
    }
    if (r.flag()) {
        Table t;
        // count(8): each width, and below each height, is one double.
        t.columnWidths.resize(r.count(8));
        for (double& v : t.columnWidths) {
            v = r.f64();
        }
        t.rowHeights.resize(r.count(8));
        for (double& v : t.rowHeights) {
            v = r.f64();
        }
        t.cells.resize(r.count(kMinCellBytes));
        for (TableCell& c : t.cells) {
            c.row = r.i32();
            c.column = r.i32();
            c.rowSpan = r.i32();
            c.columnSpan = r.i32();
            // Checked before the cell's paragraphs are read.
            if (!validCell(c)) {
                r.fail();
                return;
            }
            c.paragraphs = readParagraphs(r);
        }
        s.table = std::move(t);
    }
    // Each child takes at least kMinShapeBytes, which bounds how many children one count can
    // create.
    s.children.resize(r.count(kMinShapeBytes));
    for (Shape& child : s.children) {
        // After a fault the remaining children stay default instead of being walked.
        if (!r.ok()) {
            return;
        }
        readShape(r, child, depth + 1);
    }
}

// About what shapes take encoded: the buffer is sized once instead of grown, where each larger
// buffer was a copy of all the pictures written so far.
std::size_t estimatedBytes(const std::vector<Shape>& shapes) {
    std::size_t bytes = 0;
    for (const Shape& s : shapes) {
        // 128 per shape stands for its fixed fields. Children, picture bytes, path data and runs
        // (48 each plus text and font) are added, but table cells are not. The result only sizes
        // the reserve, so an underestimate just lets the buffer grow later.
        bytes += 128 + estimatedBytes(s.children);
        if (s.picture) {
            bytes += s.picture->mimeType.size() + s.picture->bytes.size();
        }
        if (s.path) {
            bytes += s.path->steps.size() + 16 * s.path->points.size();
        }
        for (const Paragraph& paragraph : s.paragraphs) {
            for (const TextRun& run : paragraph.runs) {
                bytes += 48 + run.text.size() + run.font.size();
            }
        }
    }
    return bytes;
}

void writeClip(Writer& w, const ShapeClip& clip) {
    w.f64(clip.pageWidthPt);
    w.f64(clip.pageHeightPt);
    w.u32(clip.shapes.size());
    for (const Shape& s : clip.shapes) {
        // Top-level shapes start at depth 1.
        writeShape(w, s, 1);
    }
}

ShapeClip readClip(Reader& r) {
    ShapeClip clip;
    clip.pageWidthPt = r.f64();
    clip.pageHeightPt = r.f64();
    clip.shapes.resize(r.count(kMinShapeBytes));
    for (Shape& s : clip.shapes) {
        // Stops at the first fault, leaving the remaining shapes default.
        if (!r.ok()) {
            break;
        }
        readShape(r, s, 1);
    }
    return clip;
}

}  // namespace

std::string EncodeShapeClip(const ShapeClip& clip) {
    Writer w;
    // 32 bytes cover the page size and shape count, with headroom.
    w.reserve(kClipMagic.size() + 32 + estimatedBytes(clip.shapes));
    w.raw(kClipMagic);
    writeClip(w, clip);
    return w.take();
}

std::optional<ShapeClip> DecodeShapeClip(std::string_view bytes) {
    Reader r(bytes);
    if (!r.expect(kClipMagic)) {
        return std::nullopt;
    }
    ShapeClip clip = readClip(r);
    // atEnd is false both after a fault and when bytes follow the clip, so either case yields
    // nothing.
    if (!r.atEnd()) {
        return std::nullopt;
    }
    return clip;
}

std::string EncodeShapeDocument(const ShapeDocument& document) {
    Writer w;
    // 12 covers the version length and page count, with headroom; each page adds 32 besides its
    // shapes.
    std::size_t bytes = kDocumentMagic.size() + 12 + document.version.size();
    for (const ShapeClip& page : document.pages) {
        bytes += 32 + estimatedBytes(page.shapes);
    }
    w.reserve(bytes);
    w.raw(kDocumentMagic);
    // document.notes is not part of the encoding; DecodeShapeDocument leaves it empty.
    w.text(document.version);
    w.u32(document.pages.size());
    for (const ShapeClip& page : document.pages) {
        writeClip(w, page);
    }
    return w.take();
}

std::optional<ShapeDocument> DecodeShapeDocument(std::string_view bytes) {
    Reader r(bytes);
    if (!r.expect(kDocumentMagic)) {
        return std::nullopt;
    }
    ShapeDocument document;
    document.version = r.text();
    // Each page takes at least kMinClipBytes.
    document.pages.resize(r.count(kMinClipBytes));
    for (ShapeClip& page : document.pages) {
        if (!r.ok()) {
            break;
        }
        page = readClip(r);
    }
    // A fault anywhere, or bytes left over, gives nullopt, never a partial document.
    if (!r.atEnd()) {
        return std::nullopt;
    }
    return document;
}

}  // namespace orrindale::office
