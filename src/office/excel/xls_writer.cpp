#include "office/excel/xls_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <tuple>

#include "office/excel/blip_store.h"
#include "office/excel/office_art.h"
#include "office/excel/record_stream.h"
#include "office/excel/sheet_layout.h"

namespace orrindale::office::excel {

namespace {

constexpr std::uint16_t kFirstCellXf = 15;
constexpr std::uint16_t kAutoColor = 0x7FFF;
constexpr std::size_t kPaletteSize = 56;
constexpr std::size_t kMaxTextUnits = 32767;
constexpr const char* kTextFont = "Arial";  // text whose run names no font
constexpr double kDigitPx = 8.0;            // a digit of the first font, see FontTable

// Text boxes and cells name fonts by index; index 4 does not exist in the file format.
struct FontKey {
    std::string name;
    std::uint16_t twips;
    bool bold, italic, underline;
    std::uint16_t icv;
    std::uint16_t escapement = 0;  // 0 on the baseline, 1 superscript, 2 subscript
    auto operator<=>(const FontKey&) const = default;
};

class Palette {
  public:
    std::uint16_t index(const std::optional<Color>& color) {
        if (!color) {
            return kAutoColor;
        }
        for (std::size_t i = 0; i < colors_.size(); ++i) {
            if (colors_[i] == *color) {
                return static_cast<std::uint16_t>(8 + i);
            }
        }
        if (colors_.size() < kPaletteSize) {
            colors_.push_back(*color);
            return static_cast<std::uint16_t>(8 + colors_.size() - 1);
        }
        // Full: the nearest colour already there.
        std::size_t best = 0;
        long bestDistance = -1;
        for (std::size_t i = 0; i < colors_.size(); ++i) {
            long dr = colors_[i].r - color->r, dg = colors_[i].g - color->g,
                 db = colors_[i].b - color->b;
            long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return static_cast<std::uint16_t>(8 + best);
    }
    bool empty() const { return colors_.empty(); }
    ByteBuffer record() const {
        ByteBuffer body;
        body.u16(kPaletteSize);
        for (std::size_t i = 0; i < kPaletteSize; ++i) {
            Color c = i < colors_.size() ? colors_[i] : Color{255, 255, 255};
            body.u8(c.r);
            body.u8(c.g);
            body.u8(c.b);
            body.u8(0);
        }
        return body;
    }

  private:
    std::vector<Color> colors_;
};

class FontTable {
  public:
    explicit FontTable(Palette& palette) : palette_(palette) {
        for (int i = 0; i < 4; ++i) {
            fonts_.push_back(defaultFont());
        }
    }
    // Readers measure column widths in digits of the first font. Excel rounds a digit to whole
    // pixels (Arial 10: 7 px = 5.25 pt), LibreOffice does not (5.55 pt), so Arial columns come
    // out 5.6 % wider there. A digit of Courier New 10 is 8 px = 6 pt exactly in every reader.
    static FontKey defaultFont() { return {"Courier New", 200, false, false, false, kAutoColor}; }

    std::uint16_t index(const TextRun& run) {
        const double size = run.sizePt > 0 ? run.sizePt : kDefaultTextSizePt;
        FontKey key{run.font.empty() ? kTextFont : run.font,
                    static_cast<std::uint16_t>(std::clamp(std::lround(size * 20), 20L, 8191L)),
                    run.bold,
                    run.italic,
                    run.underline,
                    palette_.index(run.color),
                    static_cast<std::uint16_t>(run.script)};
        if (key == fonts_[0]) {
            return 0;
        }
        for (std::size_t i = 4; i < fonts_.size(); ++i) {
            if (fonts_[i] == key) {
                return static_cast<std::uint16_t>(i + 1);
            }
        }
        fonts_.push_back(key);
        return static_cast<std::uint16_t>(fonts_.size());
    }

    void write(RecordStream& out) const {
        for (const FontKey& f : fonts_) {
            std::u16string name = toUtf16(f.name).substr(0, 255);
            ByteBuffer body;
            body.u16(f.twips);
            body.u16(f.italic ? 0x0002 : 0);
            body.u16(f.icv);
            body.u16(f.bold ? 700 : 400);
            body.u16(f.escapement);
            body.u8(f.underline ? 1 : 0);
            body.u8(0);  // family
            body.u8(1);  // character set: default
            body.u8(0);
            body.u8(static_cast<std::uint8_t>(name.size()));
            body.u8(1);
            body.utf16(name);
            out.record(rt::kFont, body);
        }
    }

  private:
    Palette& palette_;
    std::vector<FontKey> fonts_;
};

std::uint8_t horizontalAlignment(const std::string& align) {
    if (align == "center") {
        return 2;
    }
    if (align == "right") {
        return 3;
    }
    if (align == "justify") {
        return 4;
    }
    return 1;
}

// Cell formats: the 15 style records every workbook has, the plain cell format, then one per
// font and alignment that table cells use (wrapped, top-aligned).
class XfTable {
  public:
    std::uint16_t cellXf(std::uint16_t font, std::uint8_t align) {
        auto key = std::make_pair(font, align);
        auto it = extra_.find(key);
        if (it != extra_.end()) {
            return it->second;
        }
        auto index = static_cast<std::uint16_t>(kFirstCellXf + 1 + order_.size());
        extra_.emplace(key, index);
        order_.push_back(key);
        return index;
    }

    void write(RecordStream& out) const {
        for (int i = 0; i < 15; ++i) {
            std::uint16_t font = (i == 1 || i == 2) ? 1 : (i == 3 || i == 4) ? 2 : 0;
            xf(out, font, 0xFFF5, 0x20, i == 0 ? 0x00 : 0xF4);
        }
        xf(out, 0, 0x0001, 0x20, 0x00);
        for (const auto& [font, align] : order_) {
            // alignment byte: horizontal, wrap, vertical top
            xf(out, font, 0x0001, static_cast<std::uint8_t>(align | 0x08), 0x18);
        }
    }

  private:
    static void xf(RecordStream& out, std::uint16_t font, std::uint16_t flags, std::uint8_t align,
                   std::uint8_t used) {
        ByteBuffer body;
        body.u16(font);
        body.u16(0);  // General number format
        body.u16(flags);
        body.u8(align);
        body.u8(0);
        body.u8(0);
        body.u8(used);
        body.u32(0);  // no borders
        body.u32(0);
        body.u16(0x20C0);  // default pattern colours
        out.record(rt::kXf, body);
    }

    std::map<std::pair<std::uint16_t, std::uint8_t>, std::uint16_t> extra_;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> order_;
};

class StringTable {
  public:
    std::uint32_t index(const std::u16string& s) {
        ++total_;
        auto [it, added] = indices_.emplace(s, static_cast<std::uint32_t>(strings_.size()));
        if (added) {
            strings_.push_back(s);
        }
        return it->second;
    }
    bool empty() const { return strings_.empty(); }

    // SST (continued where it outgrows a record, strings split with a fresh flag byte) and the
    // EXTSST index into it.
    void write(RecordStream& out) const {
        std::size_t perBucket = std::max<std::size_t>(8, (strings_.size() + 127) / 128);
        struct Bucket {
            std::uint32_t streamPos;
            std::uint16_t offset;
        };
        std::vector<Bucket> buckets;
        ByteBuffer cur;
        bool first = true;
        auto flush = [&] {
            out.record(first ? rt::kSst : rt::kContinue, cur);
            first = false;
            cur = ByteBuffer();
        };
        cur.u32(total_);
        cur.u32(static_cast<std::uint32_t>(strings_.size()));
        for (std::size_t i = 0; i < strings_.size(); ++i) {
            const std::u16string& s = strings_[i];
            if (cur.size() + 5 > kMaxRecordBody) {
                flush();
            }
            if (i % perBucket == 0) {
                buckets.push_back({static_cast<std::uint32_t>(out.size()),
                                   static_cast<std::uint16_t>(4 + cur.size())});
            }
            cur.u16(static_cast<std::uint16_t>(s.size()));
            cur.u8(0x01);
            std::size_t at = 0;
            while (at < s.size()) {
                std::size_t room = (kMaxRecordBody - cur.size()) / 2;
                if (room == 0) {
                    flush();
                    cur.u8(0x01);
                    continue;
                }
                std::size_t n = std::min(room, s.size() - at);
                cur.utf16(s.substr(at, n));
                at += n;
            }
        }
        flush();
        ByteBuffer ext;
        ext.u16(static_cast<std::uint16_t>(perBucket));
        for (const Bucket& b : buckets) {
            ext.u32(b.streamPos);
            ext.u16(b.offset);
            ext.u16(0);
        }
        out.record(rt::kExtSst, ext);
    }

  private:
    std::uint32_t total_ = 0;
    std::map<std::u16string, std::uint32_t> indices_;
    std::vector<std::u16string> strings_;
};

ByteBuffer bof(std::uint16_t kind) {
    ByteBuffer body;
    body.u16(0x0600);
    body.u16(kind);
    body.u16(0x0DBB);
    body.u16(0x07CC);
    body.u32(0);
    body.u32(0x06);
    return body;
}

std::uint32_t rgb(const Color& c) {
    return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
           static_cast<std::uint32_t>(c.b) << 16;
}

// A drawn object: its OfficeArt shape, its OBJ and, for text, its TXO pieces.
struct DrawnObject {
    art::ShapeRecord shape;
    std::uint16_t objType = 2;
    std::u16string text;
    std::vector<std::pair<std::size_t, std::uint16_t>> runs;  // (first unit, font)
    std::uint8_t align = 1;
    std::uint8_t verticalAlign = 1;  // 1 top, 2 middle, 3 bottom
    std::uint16_t orientation = 0;   // 0 across, 2 turned left (upwards), 3 turned right
    // Text turned by other than a quarter: the shape stands unturned in a group that turns.
    std::optional<art::ShapeRecord> group;
    art::ChildRect groupSpace;
};

// Shape ids an object takes: its own and its group's.
std::uint32_t spidsOf(const DrawnObject& obj) {
    return obj.group ? 2 : 1;
}

struct SheetPlan {
    SheetLayout layout;
    std::vector<DrawnObject> objects;
    struct Cell {
        const LaidOutCell* cell;
        std::uint32_t sst;  // unused for numbers
        std::uint16_t xf;
    };
    std::vector<Cell> cells;  // point into layout.cells
    std::uint16_t drawingId = 0;
    std::uint32_t firstSpid = 0;
};

bool hasText(const Shape& s) {
    for (const Paragraph& p : s.paragraphs) {
        for (const TextRun& r : p.runs) {
            if (!r.text.empty()) {
                return true;
            }
        }
    }
    return false;
}

// A text box holds no space between paragraphs: a gap of at least this many points becomes an
// empty line set in a font whose line is that high (a line takes about 1.15 times its size).
constexpr double kSmallestGapPt = 1.5;
constexpr double kLinePerSize = 1.15;

void addText(const Shape& s, DrawnObject& obj, FontTable& fonts) {
    // Text from `at` on is set in `font`.
    auto setFont = [&obj](std::size_t at, std::uint16_t font) {
        if (obj.runs.empty()) {
            obj.runs.emplace_back(0, font);  // the first run starts the text
        } else if (obj.runs.back().second != font) {
            if (obj.runs.back().first == at) {
                obj.runs.back().second = font;
            } else {
                obj.runs.emplace_back(at, font);
            }
        }
    };
    for (std::size_t i = 0; i < s.paragraphs.size(); ++i) {
        const Paragraph& p = s.paragraphs[i];
        if (i == 0) {
            obj.align = horizontalAlignment(p.align);
        } else {
            obj.text += u'\n';
            const double gap = s.paragraphs[i - 1].spaceAfterPt + p.spaceBeforePt;
            if (gap >= kSmallestGapPt && std::isfinite(gap)) {
                TextRun gapLine;
                gapLine.sizePt = gap / kLinePerSize;
                setFont(obj.text.size(), fonts.index(gapLine));
                obj.text += u'\n';
            }
        }
        for (const TextRun& run : p.runs) {
            std::u16string units = toUtf16(cleanText(run.text));
            if (units.empty()) {
                continue;
            }
            setFont(obj.text.size(), fonts.index(run));
            obj.text += units;
        }
    }
    // Empty paragraphs at the end (libmspub gives one after most texts) would only leave
    // readers a text ending in line feeds.
    while (!obj.text.empty() && obj.text.back() == u'\n') {
        obj.text.pop_back();
    }
    if (!obj.text.empty() && obj.runs.empty()) {
        obj.runs.emplace_back(0, fonts.index(TextRun{}));  // only line breaks
    }
    while (!obj.runs.empty() && obj.runs.back().first >= obj.text.size() && obj.runs.size() > 1) {
        obj.runs.pop_back();
    }
}

// A text box holds at most kMaxTextUnits characters. Longer text goes on in boxes of the same
// size below the first, each cut at a line break where one is near, never inside a character.
std::vector<DrawnObject> splitLongText(DrawnObject obj) {
    std::vector<DrawnObject> out;
    const std::u16string text = std::move(obj.text);
    const auto runs = std::move(obj.runs);
    std::size_t from = 0;
    do {
        std::size_t to = std::min(text.size(), from + kMaxTextUnits);
        std::size_t next = to;
        if (to < text.size()) {
            const std::size_t lineBreak = text.rfind(u'\n', to - 1);
            if (lineBreak != std::u16string::npos && lineBreak > from + kMaxTextUnits / 2) {
                to = lineBreak;
                next = lineBreak + 1;
            } else if (text[to - 1] >= 0xD800 && text[to - 1] < 0xDC00) {
                --to;  // keep a surrogate pair together
                next = to;
            }
        }
        DrawnObject piece = obj;
        piece.text = text.substr(from, to - from);
        piece.runs.clear();
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::size_t end = i + 1 < runs.size() ? runs[i + 1].first : text.size();
            if (end <= from || runs[i].first >= to) {
                continue;
            }
            const std::size_t at = runs[i].first > from ? runs[i].first - from : 0;
            piece.runs.emplace_back(at, runs[i].second);
        }
        if (piece.runs.empty() && !piece.text.empty()) {
            piece.runs.emplace_back(0, 0);
        }
        piece.shape.hasText = true;
        out.push_back(std::move(piece));
        from = next;
    } while (from < text.size());
    return out;
}

// A turn as 0 to 360 degrees clockwise (0 for one that is no number): readers take the
// rotation property as a positive angle, and draw a negative one wrongly.
double clockwiseDegrees(double rotation) {
    if (!std::isfinite(rotation)) {
        return 0;
    }
    const double turn = std::fmod(std::fmod(rotation, 360.0) + 360.0, 360.0);
    return turn >= 360.0 ? 0 : turn;
}

// How a shape with text is turned: by its text's own orientation (3 a quarter clockwise, 2 a
// quarter back, 0 none) in a frame of the turned box's sides, and by what is left of the turn.
struct TextTurn {
    std::uint16_t orientation = 0;
    double frameTurn = 0;  // clockwise, 0 to 360
};

// Readers turn a text by a quarter with its orientation alone. Within 45 degrees of a quarter
// the orientation takes that quarter and the frame the rest, so a turned frame never lies
// between 45 and 135 degrees either way, where readers disagree on the anchor of a group (see
// turnAsGroup); between 135 and 225 the frame takes the whole turn (there is no orientation
// for a half turn).
TextTurn textTurn(double clockwise) {
    constexpr double kTolerance = 0.01;
    const int quarter = static_cast<int>(std::floor((clockwise + 45.0) / 90.0)) % 4;
    if (quarter % 2 == 0) {
        return {0, clockwise};
    }
    double rest = clockwise - quarter * 90.0;  // -45 to 45
    if (std::fabs(rest) < kTolerance) {
        rest = 0;
    }
    return {static_cast<std::uint16_t>(quarter == 1 ? 3 : 2), clockwiseDegrees(rest)};
}

// A text's alignments are given on the screen: a text turned a quarter has its line's start
// at the bottom (upwards) or top (downwards) of the box, and its first line at the left or right.
void turnAlignment(DrawnObject& obj) {
    const std::uint8_t along = obj.align == 4 ? 1 : obj.align;  // 1 start, 2 centre, 3 end
    const std::uint8_t across = obj.verticalAlign;              // 1 first line's side
    auto mirrored = [](std::uint8_t v) { return static_cast<std::uint8_t>(4 - v); };
    if (obj.orientation == 2) {
        obj.align = across;
        obj.verticalAlign = mirrored(along);
    } else {
        obj.align = mirrored(across);
        obj.verticalAlign = along;
    }
}

// Readers turn a shape's text with it when the turn is its group's: LibreOffice turns the text
// of a shape turned by its own rotation once more by that angle (text at 30 degrees drawn at 60).
// So turned text goes unturned into a group of its own, and the group takes the turn and the
// shape's place in the cells. (LibreOffice takes a group's anchor as its unturned box even
// between 45 and 135 degrees, where a shape's is turned by a quarter: textTurn keeps groups out
// of those angles.)
void turnAsGroup(DrawnObject& obj, const Box& unturned) {
    art::ShapeRecord& member = obj.shape;
    art::ShapeRecord group;
    group.shapeType = 0;
    group.flags = art::kFlagGroup | art::kFlagHaveAnchor;
    group.anchor = member.anchor;
    auto turn = std::find_if(member.properties.begin(), member.properties.end(),
                             [](const art::Property& p) { return p.id == art::prop::kRotation; });
    if (turn != member.properties.end()) {
        group.properties.push_back(*turn);
        member.properties.erase(turn);
    }
    // The members' space: the unturned box in hundredths of a point.
    auto hundredths = [](double pt) {
        return static_cast<std::int32_t>(
            std::clamp(std::lround(std::fabs(pt) * 100), 1L, 2000000000L));
    };
    obj.groupSpace = {0, 0, hundredths(unturned.width), hundredths(unturned.height)};
    member.childAnchor = obj.groupSpace;
    member.flags |= art::kFlagChild;
    obj.group = std::move(group);
}

// Office stores a shape turned by 45 to 135 degrees (or 225 to 315) with its anchor box turned
// too, so its frame is the box the turned shape roughly covers.
Box anchorBox(const Shape& s) {
    double turn = std::fmod(std::fmod(s.rotation, 180.0) + 180.0, 180.0);
    Box b = s.box;
    if (turn >= 45 && turn < 135) {
        double cx = b.x + b.width / 2, cy = b.y + b.height / 2;
        return {cx - b.height / 2, cy - b.width / 2, b.height, b.width};
    }
    return b;
}

constexpr double kEmuPerPt = 12700;
constexpr double kMinExtentPt = 0.75;  // one pixel

// Readers drop a shape whose frame has no extent: each side is at least a pixel long, and a
// straight line at least a pixel along its length.
Box withExtent(const Shape& s, Box b) {
    auto grow = [](double& start, double& size) {
        if (std::isfinite(size) && std::fabs(size) < kMinExtentPt) {
            const double grown = std::copysign(kMinExtentPt, size);
            start += (size - grown) / 2;
            size = grown;
        }
    };
    const bool straightLine =
        (s.type == ShapeType::Line || s.geometry == Geometry::Line) && !s.path;
    if (straightLine) {
        if (std::fabs(b.width) < kMinExtentPt && std::fabs(b.height) < kMinExtentPt) {
            grow(b.x, b.width);
        }
        return b;
    }
    grow(b.x, b.width);
    grow(b.y, b.height);
    return b;
}

// The OfficeArt array of a complex property: element count, allocated count, element size.
std::vector<std::uint8_t> msoArray(const ByteBuffer& elements, std::size_t count,
                                   std::uint16_t size) {
    ByteBuffer out;
    out.u16(static_cast<std::uint16_t>(count));
    out.u16(static_cast<std::uint16_t>(count));
    out.u16(size);
    out.append(elements);
    return out.take();
}

// A drawing's crop, as the fractions of it cut off each side (16.16). Publisher's room around a
// picture (a side cut by less than nothing) is not drawn, and a crop that would keep nothing
// is left out, as for a bitmap.
void addCrop(const PictureCrop& crop, std::vector<art::Property>& props) {
    const auto cut = [](double side) { return std::clamp(side, 0.0, 1.0); };
    if (crop.empty() || cut(crop.top) + cut(crop.bottom) >= 1 ||
        cut(crop.left) + cut(crop.right) >= 1) {
        return;
    }
    for (const auto& [id, side] : {std::pair{art::prop::kCropFromTop, crop.top},
                                   std::pair{art::prop::kCropFromBottom, crop.bottom},
                                   std::pair{art::prop::kCropFromLeft, crop.left},
                                   std::pair{art::prop::kCropFromRight, crop.right}}) {
        if (cut(side) > 0) {
            props.push_back({id, static_cast<std::uint32_t>(std::lround(cut(side) * 65536.0))});
        }
    }
}

// A freeform's geometry: vertices in hundredths of a point from the outline's corner, scaled
// to the shape's box (the outline may have been moved or shrunk with it), and the segments.
// Answers false for an outline too long for the format's 16-bit counts.
bool addFreeform(const Shape& s, std::vector<art::Property>& props) {
    const Path& path = *s.path;
    if (!wellFormed(path) || path.points.size() > 0xFFFF) {
        return false;
    }
    const Box from = pathBounds(path);
    const double width = std::fabs(s.box.width), height = std::fabs(s.box.height);
    const double sx = from.width > 0 ? width / from.width : 1;
    const double sy = from.height > 0 ? height / from.height : 1;
    auto unit = [](double v) {
        return static_cast<std::int32_t>(
            std::clamp(std::lround(v * 100), -2000000000L, 2000000000L));
    };
    ByteBuffer vertices;
    for (const PathPoint& p : path.points) {
        vertices.i32(unit((p.x - from.x) * sx));
        vertices.i32(unit((p.y - from.y) * sy));
    }
    ByteBuffer segments;
    std::size_t count = 0;
    for (std::size_t i = 0; i < path.steps.size();) {
        const PathStep step = path.steps[i];
        std::size_t n = 1;
        if (step == PathStep::Line || step == PathStep::Curve) {
            while (i + n < path.steps.size() && path.steps[i + n] == step && n < 0x1FFF) {
                ++n;
            }
        }
        switch (step) {
            case PathStep::Move:
                segments.u16(0x4000);
                break;
            case PathStep::Line:
                segments.u16(static_cast<std::uint16_t>(n));
                break;
            case PathStep::Curve:
                segments.u16(static_cast<std::uint16_t>(0x2000 | n));
                break;
            case PathStep::Close:
                segments.u16(0x6001);
                break;
        }
        ++count;
        i += n;
    }
    segments.u16(0x8000);  // the end
    ++count;
    if (count > 0xFFFF) {
        return false;
    }
    props.push_back({art::prop::kGeoRight, static_cast<std::uint32_t>(std::max(unit(width), 1))});
    props.push_back({art::prop::kGeoBottom, static_cast<std::uint32_t>(std::max(unit(height), 1))});
    props.push_back({art::prop::kShapePath, 4});  // complex, by the segments
    std::vector<std::uint8_t> v = msoArray(vertices, path.points.size(), 8);
    std::vector<std::uint8_t> g = msoArray(segments, count, 2);
    const auto vSize = static_cast<std::uint32_t>(v.size());
    const auto gSize = static_cast<std::uint32_t>(g.size());
    props.push_back({art::prop::kVertices | art::kComplex, vSize, std::move(v)});
    props.push_back({art::prop::kSegmentInfo | art::kComplex, gSize, std::move(g)});
    return true;
}

std::uint32_t dashing(LineDash dash) {
    switch (dash) {
        case LineDash::Solid:
            return 0;
        case LineDash::Dash:
            return 1;
        case LineDash::Dot:
            return 2;
        case LineDash::DashDot:
            return 3;
    }
    return 0;
}

// Readers show text only in the objects made to hold it (text boxes, rectangles, ovals): a
// freeform, a line or a picture keeps its text in a text box of its own laid over it.
bool textGoesApart(const Shape& s) {
    return hasText(s) &&
           (s.picture || s.path || s.type == ShapeType::Line || s.geometry == Geometry::Line);
}

// The text box that carries such a shape's text: its box (the right way round; a turned
// freeform's text its own frame), turn, anchor and insets, nothing drawn.
Shape textFrameOf(const Shape& s) {
    Shape frame;
    frame.type = ShapeType::TextBox;
    frame.box = s.textFrame ? s.textFrame->box : s.box;
    if (frame.box.width < 0) {
        frame.box.x += frame.box.width;
        frame.box.width = -frame.box.width;
    }
    if (frame.box.height < 0) {
        frame.box.y += frame.box.height;
        frame.box.height = -frame.box.height;
    }
    frame.rotation = s.textFrame ? s.textFrame->rotation : s.rotation;
    frame.paragraphs = s.paragraphs;
    frame.textAnchor = s.textAnchor;
    frame.textInsets = s.textInsets;
    return frame;
}

std::vector<DrawnObject> planObjects(const Shape& shape, const SheetLayout& layout,
                                     FontTable& fonts, BlipStore& blips) {
    if (textGoesApart(shape)) {
        Shape outline = shape;
        outline.paragraphs.clear();
        if (outline.picture) {
            outline.type = ShapeType::Picture;  // a picture-filled text frame
        }
        std::vector<DrawnObject> objects = planObjects(outline, layout, fonts, blips);
        for (DrawnObject& text : planObjects(textFrameOf(shape), layout, fonts, blips)) {
            objects.push_back(std::move(text));
        }
        return objects;
    }
    Shape s = shape;
    s.box = withExtent(s, s.box);
    DrawnObject obj;
    art::ShapeRecord& rec = obj.shape;
    rec.anchor = layout.anchor(anchorBox(s));
    if (s.box.width < 0) {
        rec.flags |= art::kFlagFlipH;
    }
    if (s.box.height < 0) {
        rec.flags |= art::kFlagFlipV;
    }
    auto& props = rec.properties;
    // Text turned near a quarter stands by its orientation in a frame that covers the turned
    // box; the frame takes the rest of the turn.
    const TextTurn turn = hasText(s) ? textTurn(clockwiseDegrees(s.rotation))
                                     : TextTurn{0, clockwiseDegrees(s.rotation)};
    const std::uint16_t orientation = turn.orientation;
    if (turn.frameTurn != 0) {
        props.push_back({art::prop::kRotation,
                         static_cast<std::uint32_t>(std::lround(turn.frameTurn * 65536.0))});
    }
    bool isLine = s.type == ShapeType::Line || s.geometry == Geometry::Line;
    std::optional<Color> line = s.line;
    if (s.type == ShapeType::Picture) {
        if (!s.picture) {
            return {};
        }
        std::uint32_t pib = blips.add(*s.picture, s.box);
        if (pib == 0) {
            return {};  // data no reader could show
        }
        rec.shapeType = art::kShapePictureFrame;
        obj.objType = 8;
        props.push_back({art::prop::kPib, pib});
        addCrop(s.picture->crop, props);
    } else if (s.path && addFreeform(s, props)) {
        // Its own outline; an open one (an arc, a polyline) is drawn by its line only.
        rec.shapeType = art::kShapeFreeform;
        rec.flags &= ~(art::kFlagFlipH | art::kFlagFlipV);  // the vertices are as drawn
        obj.objType = 9;
        const bool open = std::none_of(s.path->steps.begin(), s.path->steps.end(),
                                       [](PathStep st) { return st == PathStep::Close; });
        if (open) {
            isLine = true;
            if (!line) {
                line = Color{0, 0, 0};
            }
            props.push_back({art::prop::kFillStyleBooleans, art::kNotFilled});
        }
    } else if (isLine) {
        rec.shapeType = art::kShapeLine;
        obj.objType = 1;
        if (!line) {
            line = Color{0, 0, 0};  // a line is drawn by its outline
        }
    } else if (s.type == ShapeType::TextBox) {
        rec.shapeType = art::kShapeTextBox;
        obj.objType = 6;
    } else if (s.geometry == Geometry::Ellipse) {
        rec.shapeType = art::kShapeEllipse;
        obj.objType = 3;
    } else {
        rec.shapeType = art::kShapeRectangle;  // freeforms keep their frame
        obj.objType = 2;
    }
    if (s.type != ShapeType::Picture && !isLine) {
        if (s.fill) {
            props.push_back({art::prop::kFillColor, rgb(*s.fill)});
            props.push_back({art::prop::kFillStyleBooleans, art::kFilled});
        } else {
            props.push_back({art::prop::kFillStyleBooleans, art::kNotFilled});
        }
    }
    if (line) {
        props.push_back({art::prop::kLineColor, rgb(*line)});
        if (s.lineWidthPt > 0 && std::isfinite(s.lineWidthPt)) {
            props.push_back({art::prop::kLineWidth, static_cast<std::uint32_t>(std::lround(
                                                        std::min(s.lineWidthPt, 1000.0) * 12700))});
        }
        if (s.dash != LineDash::Solid) {
            props.push_back({art::prop::kLineDashing, dashing(s.dash)});
        }
        if (isLine && s.arrowAtStart) {
            props.push_back({art::prop::kLineStartArrowhead, 1});  // a triangle
        }
        if (isLine && s.arrowAtEnd) {
            props.push_back({art::prop::kLineEndArrowhead, 1});
        }
        props.push_back({art::prop::kLineStyleBooleans, art::kLined});
    } else {
        props.push_back({art::prop::kLineStyleBooleans, art::kNotLined});
    }
    if (!isLine && s.type != ShapeType::Picture && hasText(s)) {
        addText(s, obj, fonts);
    }
    // A text box keeps its ClientTextbox and TXO even when empty: strict readers look for them.
    rec.hasText = s.type == ShapeType::TextBox || !obj.text.empty();
    if (rec.hasText) {
        obj.orientation = orientation;
        obj.verticalAlign = s.textAnchor == TextAnchor::Middle   ? 2
                            : s.textAnchor == TextAnchor::Bottom ? 3
                                                                 : 1;
        if (obj.orientation != 0) {
            turnAlignment(obj);
        } else if (s.textAnchor != TextAnchor::Top) {
            props.push_back({art::prop::kAnchorText, static_cast<std::uint32_t>(s.textAnchor)});
        }
        if (s.textInsets) {
            auto emu = [](double pt) {
                return static_cast<std::uint32_t>(
                    std::lround(std::clamp(std::isfinite(pt) ? pt : 0.0, 0.0, 1000.0) * kEmuPerPt));
            };
            props.push_back({art::prop::kTextLeft, emu(s.textInsets->left)});
            props.push_back({art::prop::kTextTop, emu(s.textInsets->top)});
            props.push_back({art::prop::kTextRight, emu(s.textInsets->right)});
            props.push_back({art::prop::kTextBottom, emu(s.textInsets->bottom)});
        }
    }
    if (!obj.text.empty() && turn.frameTurn != 0) {
        turnAsGroup(obj, anchorBox(s));
    }
    if (obj.text.size() <= kMaxTextUnits) {
        std::vector<DrawnObject> one;
        one.push_back(std::move(obj));
        return one;
    }
    std::vector<DrawnObject> pieces = splitLongText(std::move(obj));
    const Box first = anchorBox(s);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        Box below = first;
        below.y += std::fabs(first.height) * static_cast<double>(i);
        (pieces[i].group ? pieces[i].group->anchor : pieces[i].shape.anchor) = layout.anchor(below);
    }
    return pieces;
}

void writeObj(RecordStream& out, const DrawnObject& obj, std::uint16_t id) {
    ByteBuffer body;
    body.u16(0x0015);
    body.u16(0x0012);
    body.u16(obj.objType);
    body.u16(id);
    body.u16(0x6011);
    body.zeros(12);
    if (obj.objType == 0) {
        body.u16(0x0006);  // FtGmo, a group's
        body.u16(2);
        body.u16(0);
    }
    if (obj.objType == 8) {
        body.u16(0x0007);
        body.u16(2);
        body.u16(0xFFFF);
        body.u16(0x0008);
        body.u16(2);
        body.u16(0x0001);
    }
    body.u32(0);  // FtEnd
    out.record(rt::kObj, body);
}

void writeTxo(RecordStream& out, const DrawnObject& obj) {
    ByteBuffer body;
    body.u16(static_cast<std::uint16_t>(obj.align << 1 | obj.verticalAlign << 4 |
                                        0x0200));  // text locked
    body.u16(obj.orientation);
    body.zeros(6);
    body.u16(static_cast<std::uint16_t>(obj.text.size()));
    // An empty text has neither text nor formatting runs after the record.
    body.u16(static_cast<std::uint16_t>(obj.text.empty() ? 0 : 8 * (obj.runs.size() + 1)));
    body.u16(0);
    body.u16(0);  // no formula
    out.record(rt::kTxo, body);
    if (obj.text.empty()) {
        return;
    }
    out.continuedText(obj.text);
    ByteBuffer runs;
    for (const auto& [at, font] : obj.runs) {
        runs.u16(static_cast<std::uint16_t>(at));
        runs.u16(font);
        runs.u32(0);
    }
    runs.u16(static_cast<std::uint16_t>(obj.text.size()));
    runs.u16(0);
    runs.u32(0);
    out.record(rt::kContinue, runs);
}

void writeDrawing(RecordStream& out, const SheetPlan& plan) {
    std::size_t shapesBytes = 0;
    std::uint32_t count = 0;
    for (const DrawnObject& o : plan.objects) {
        const std::size_t bytes = art::shapeBytes(o.shape);
        shapesBytes += o.group ? art::groupBytes(*o.group, bytes) : bytes;
        count += spidsOf(o);
    }
    ByteBuffer first = art::drawingHeader(plan.drawingId, count + 1, plan.firstSpid + count,
                                          plan.firstSpid, shapesBytes);
    std::uint16_t objectId = 0;
    for (std::size_t i = 0; i < plan.objects.size(); ++i) {
        const DrawnObject& o = plan.objects[i];
        ByteBuffer drawing = i == 0 ? std::move(first) : ByteBuffer();
        if (o.group) {
            drawing.append(art::groupOpening(*o.group, o.groupSpace, art::shapeBytes(o.shape)));
            out.record(rt::kMsoDrawing, drawing);
            DrawnObject groupObj;
            groupObj.objType = 0;
            writeObj(out, groupObj, ++objectId);
            drawing = ByteBuffer();
        }
        drawing.append(art::shapeContainer(o.shape));
        out.record(rt::kMsoDrawing, drawing);
        writeObj(out, o, ++objectId);
        if (o.shape.hasText) {
            out.record(rt::kMsoDrawing, art::clientTextbox());
            writeTxo(out, o);
        }
    }
}

void writeSheet(RecordStream& out, const SheetPlan& plan, bool active) {
    const SheetLayout& layout = plan.layout;
    out.record(rt::kBof, bof(0x0010));
    ByteBuffer defRow;
    defRow.u16(0);
    defRow.u16(static_cast<std::uint16_t>(kDefaultRowHeightPt * 20));
    out.record(rt::kDefaultRowHeight, defRow);
    ByteBuffer defCol;
    defCol.u16(8);
    out.record(rt::kDefColWidth, defCol);

    // Column widths in 1/256 of the width of a digit of the first font (8 pixels at 96 dpi).
    const auto& widths = layout.columns.sizes();
    auto units = [](double pt) {
        return static_cast<std::uint16_t>(
            std::clamp(std::lround(pt * 96.0 / 72.0 / kDigitPx * 256.0), 1L, 65280L));
    };
    for (std::size_t c = 0; c < widths.size();) {
        std::size_t last = c;
        while (last + 1 < widths.size() && units(widths[last + 1]) == units(widths[c])) {
            ++last;
        }
        ByteBuffer info;
        info.u16(static_cast<std::uint16_t>(c));
        info.u16(static_cast<std::uint16_t>(last));
        info.u16(units(widths[c]));
        info.u16(kFirstCellXf);
        info.u16(0x0002);  // width set by the user
        info.u16(0);
        out.record(rt::kColInfo, info);
        c = last + 1;
    }

    const auto& heights = layout.rows.sizes();
    ByteBuffer dim;
    if (plan.cells.empty()) {
        dim.zeros(14);
    } else {
        std::uint16_t colMin = 0xFFFF, colMax = 0;
        for (const auto& c : plan.cells) {
            colMin = std::min(colMin, c.cell->col);
            colMax = std::max(colMax, c.cell->col);
        }
        dim.u32(plan.cells.front().cell->row);
        dim.u32(static_cast<std::uint32_t>(plan.cells.back().cell->row) + 1);
        dim.u16(colMin);
        dim.u16(static_cast<std::uint16_t>(colMax + 1));
        dim.u16(0);
    }
    out.record(rt::kDimensions, dim);

    // Rows in blocks of 32: the ROW records, then the cells of those rows.
    std::size_t nextCell = 0;
    for (std::size_t block = 0; block < heights.size(); block += 32) {
        std::size_t end = std::min(block + 32, heights.size());
        for (std::size_t r = block; r < end; ++r) {
            std::uint16_t colMin = 0, colMac = 0;
            for (std::size_t i = nextCell; i < plan.cells.size() && plan.cells[i].cell->row <= r;
                 ++i) {
                if (plan.cells[i].cell->row == r) {
                    if (colMac == 0) {
                        colMin = plan.cells[i].cell->col;
                    }
                    colMac = static_cast<std::uint16_t>(plan.cells[i].cell->col + 1);
                }
            }
            ByteBuffer row;
            row.u16(static_cast<std::uint16_t>(r));
            row.u16(colMin);
            row.u16(colMac);
            row.u16(
                static_cast<std::uint16_t>(std::clamp(std::lround(heights[r] * 20), 1L, 8184L)));
            row.u16(0);
            row.u16(0);
            row.u32(0x000F0140);  // height set explicitly
            out.record(rt::kRow, row);
        }
        while (nextCell < plan.cells.size() && plan.cells[nextCell].cell->row < end) {
            const auto& c = plan.cells[nextCell];
            ByteBuffer cell;
            cell.u16(c.cell->row);
            cell.u16(c.cell->col);
            cell.u16(c.xf);
            if (c.cell->number) {
                const auto bits = std::bit_cast<std::uint64_t>(*c.cell->number);
                cell.u32(static_cast<std::uint32_t>(bits));
                cell.u32(static_cast<std::uint32_t>(bits >> 32));
                out.record(rt::kNumber, cell);
            } else {
                cell.u32(c.sst);
                out.record(rt::kLabelSst, cell);
            }
            ++nextCell;
        }
    }

    if (!plan.objects.empty()) {
        writeDrawing(out, plan);
    }

    ByteBuffer window;
    window.u16(active ? 0x06B6 : 0x00B6);
    window.u16(0);
    window.u16(0);
    window.u32(0x40);
    window.u16(0);
    window.u16(0);
    window.u32(0);
    out.record(rt::kWindow2, window);

    for (std::size_t at = 0; at < layout.merges.size(); at += 1026) {
        std::size_t n = std::min<std::size_t>(1026, layout.merges.size() - at);
        ByteBuffer merged;
        merged.u16(static_cast<std::uint16_t>(n));
        for (std::size_t i = at; i < at + n; ++i) {
            const MergedRange& m = layout.merges[i];
            merged.u16(m.row1);
            merged.u16(m.row2);
            merged.u16(m.col1);
            merged.u16(m.col2);
        }
        out.record(rt::kMergeCells, merged);
    }
    out.record(rt::kEof, ByteBuffer());
}

}  // namespace

std::vector<std::uint8_t> writeWorkbookStream(const WorkbookModel& workbook) {
    return writeWorkbookStream(
        workbook.sheets.size(),
        [&](std::size_t i) -> const SheetModel& { return workbook.sheets[i]; },
        workbook.activeSheet);
}

std::vector<std::uint8_t> writeWorkbookStream(std::size_t sheetCount, const SheetSource& sheetAt,
                                              std::size_t activeSheet) {
    std::vector<std::vector<std::uint8_t>> pieces =
        writeWorkbookPieces(sheetCount, sheetAt, activeSheet);
    std::size_t total = 0;
    for (const auto& piece : pieces) {
        total += piece.size();
    }
    std::vector<std::uint8_t> stream;
    stream.reserve(total);
    for (auto& piece : pieces) {
        stream.insert(stream.end(), piece.begin(), piece.end());
        std::vector<std::uint8_t>().swap(piece);
    }
    return stream;
}

std::vector<std::vector<std::uint8_t>> writeWorkbookPieces(std::size_t sheetCount,
                                                           const SheetSource& sheetAt,
                                                           std::size_t activeSheet) {
    Palette palette;
    FontTable fonts(palette);
    XfTable xfs;
    StringTable strings;
    BlipStore blips;

    // Each sheet is planned and written on its own and only its records are kept: the tables
    // they index (fonts, strings, pictures, shape ids) grow in sheet order either way.
    std::vector<std::vector<std::uint8_t>> sheetRecords;
    sheetRecords.reserve(sheetCount);
    std::vector<std::u16string> names;
    names.reserve(sheetCount);
    std::vector<art::Cluster> clusters;
    std::uint32_t shapesSaved = 0, lastSpid = 0;
    std::uint16_t drawings = 0;
    for (std::size_t sheetIndex = 0; sheetIndex < sheetCount; ++sheetIndex) {
        const SheetModel& sheet = sheetAt(sheetIndex);
        names.push_back(toUtf16(sheet.name).substr(0, 31));
        SheetPlan plan{layOutSheet(sheet), {}, {}, 0, 0};
        std::uint32_t objectIds = 0;
        for (const LaidOutCell& cell : plan.layout.cells) {
            std::u16string text = toUtf16(cell.text).substr(0, kMaxTextUnits);
            if (text.empty()) {
                continue;
            }
            std::uint16_t xf = xfs.cellXf(fonts.index(cell.style), horizontalAlignment(cell.align));
            plan.cells.push_back({&cell, cell.number ? 0 : strings.index(text), xf});
        }
        for (const Shape& shape : plan.layout.drawn) {
            for (DrawnObject& obj : planObjects(shape, plan.layout, fonts, blips)) {
                if (objectIds + spidsOf(obj) <= 0xFFFE) {  // object ids are 16-bit
                    objectIds += spidsOf(obj);
                    plan.objects.push_back(std::move(obj));
                }
            }
            if (objectIds >= 0xFFFE) {
                break;
            }
        }
        if (!plan.objects.empty()) {
            // Each drawing takes whole clusters of 1024 shape ids; the patriarch takes the first.
            plan.drawingId = ++drawings;
            plan.firstSpid = static_cast<std::uint32_t>(clusters.size() + 1) * 1024;
            std::uint32_t used = objectIds + 1;
            for (std::uint32_t left = used; left > 0;) {
                std::uint32_t n = std::min<std::uint32_t>(left, 1024);
                clusters.push_back({plan.drawingId, n});
                left -= n;
            }
            std::uint32_t spid = plan.firstSpid;
            for (DrawnObject& obj : plan.objects) {
                if (obj.group) {
                    obj.group->spid = ++spid;
                }
                obj.shape.spid = ++spid;
            }
            lastSpid = plan.firstSpid + used - 1;
            shapesSaved += used;
        }
        RecordStream records;
        writeSheet(records, plan, sheetIndex == activeSheet);
        sheetRecords.push_back(records.take());
    }

    RecordStream out;
    out.record(rt::kBof, bof(0x0005));
    ByteBuffer codePage;
    codePage.u16(1200);  // UTF-16
    out.record(rt::kCodePage, codePage);
    ByteBuffer window;
    window.u16(0);
    window.u16(0);
    window.u16(0x3000);
    window.u16(0x1E00);
    window.u16(0x0038);
    window.u16(static_cast<std::uint16_t>(activeSheet));
    window.u16(0);
    window.u16(1);
    window.u16(0x0258);
    out.record(rt::kWindow1, window);
    ByteBuffer date;
    date.u16(0);
    out.record(rt::kDate1904, date);
    fonts.write(out);
    xfs.write(out);
    ByteBuffer style;
    style.u16(0x8000);  // built-in style on format 0
    style.u8(0);        // Normal
    style.u8(0xFF);
    out.record(rt::kStyle, style);
    if (!palette.empty()) {
        out.record(rt::kPalette, palette.record());
    }
    std::vector<std::size_t> sheetOffsetAt;
    for (const std::u16string& name : names) {
        ByteBuffer body;
        body.u32(0);  // the sheet's BOF offset, filled in below
        body.u8(0);   // visible
        body.u8(0);   // worksheet
        body.u8(static_cast<std::uint8_t>(name.size()));
        body.u8(1);
        body.utf16(name);
        sheetOffsetAt.push_back(out.size() + 4);
        out.record(rt::kBoundSheet, body);
    }
    if (drawings > 0) {
        out.record(rt::kMsoDrawingGroup, art::drawingGroup(lastSpid + 1, clusters, shapesSaved,
                                                           drawings, blips.container()));
    }
    if (!strings.empty()) {
        strings.write(out);
    }
    out.record(rt::kEof, ByteBuffer());

    std::size_t offset = out.size();
    for (std::size_t i = 0; i < sheetRecords.size(); ++i) {
        out.putU32(sheetOffsetAt[i], static_cast<std::uint32_t>(offset));
        offset += sheetRecords[i].size();
    }
    std::vector<std::vector<std::uint8_t>> pieces;
    pieces.reserve(sheetRecords.size() + 1);
    pieces.push_back(out.take());
    for (auto& records : sheetRecords) {
        pieces.push_back(std::move(records));
    }
    return pieces;
}

}  // namespace orrindale::office::excel
