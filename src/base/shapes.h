// The shape model both Office servers share: what Publisher's reader rebuilds from a document,
// what Copy puts on the clipboard and what Excel's Paste places on a worksheet.
// Units: points (1/72 inch), measured from the page's top-left corner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orrindale::office {

// Office's shape type numbers (MsoShapeType), as a shape's `Type` answers them.
enum class ShapeType : std::int32_t {
    AutoShape = 1,
    Group = 6,
    Line = 9,
    Picture = 13,
    TextBox = 17,
    Table = 19,
};

// The outline an autoshape or line draws.
enum class Geometry : std::int32_t { Rectangle = 0, Ellipse = 1, Line = 2, Freeform = 3 };

// Where a text box's text sits between its top and bottom edges.
enum class TextAnchor : std::int32_t { Top = 0, Middle = 1, Bottom = 2 };

// How an outline is dashed.
enum class LineDash : std::int32_t { Solid = 0, Dash = 1, Dot = 2, DashDot = 3 };

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Color&) const = default;
};

struct Box {
    double x = 0, y = 0, width = 0, height = 0;  // points
    bool operator==(const Box&) const = default;
};

// Space between a text box's edges and its text, in points.
struct Insets {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Insets&) const = default;
};

// An outline as drawn, in page points: sub-paths of straight and cubic Bezier segments.
enum class PathStep : std::uint8_t { Move = 0, Line = 1, Curve = 2, Close = 3 };

struct PathPoint {
    double x = 0, y = 0;
    bool operator==(const PathPoint&) const = default;
};

struct Path {
    std::vector<PathStep> steps;    // the first is a Move
    std::vector<PathPoint> points;  // Move and Line take one each, Curve three, Close none
    bool operator==(const Path&) const = default;
};

// The points a step takes.
std::size_t pointsTaken(PathStep step);
// Steps and points agree, every sub-path starts with a Move, every point is a finite number.
bool wellFormed(const Path& path);

// The box a path covers, its curves followed closely (not their control points).
Box pathBounds(const Path& path);

// The size of text whose run gives none: Publisher's own default. Publisher 3.0 and 97
// documents store a size only for runs formatted by hand, and those the user did not resize
// carry 10 pt (lmt-3.0-essaiv3: 23 of 24, lmt-8.0-test97: 4 of 4, lmt-8.0-essai97: 16 of 28).
inline constexpr double kDefaultTextSizePt = 10.0;

// Where a run sits on its line.
enum class Script : std::uint8_t { Baseline = 0, Super = 1, Sub = 2 };

struct TextRun {
    std::string text;   // UTF-8, as shown (capitals set in capitals); "\n" is a line break
                        // inside the paragraph, "\t" a tab
    std::string font;   // empty: the reader's default
    double sizePt = 0;  // 0: kDefaultTextSizePt
    bool bold = false, italic = false, underline = false;
    Script script = Script::Baseline;
    std::optional<Color> color;
    bool operator==(const TextRun&) const = default;
};

struct Paragraph {
    std::vector<TextRun> runs;
    std::string align;  // "", "left", "center", "right", "justify"
    double spaceBeforePt = 0, spaceAfterPt = 0;
    bool operator==(const Paragraph&) const = default;
};

// The part of a picture cut off each side, as a fraction of its width or height (Publisher's
// picture crop).
struct PictureCrop {
    double top = 0, bottom = 0, left = 0, right = 0;
    bool empty() const { return top <= 0 && bottom <= 0 && left <= 0 && right <= 0; }
    bool operator==(const PictureCrop&) const = default;
};

struct Picture {
    std::string mimeType;  // image/png, image/jpeg, image/wmf, image/emf, ...
    std::vector<std::uint8_t> bytes;
    PictureCrop crop;  // a drawing (WMF, EMF) keeps its crop to the end; a bitmap arrives cut
    bool operator==(const Picture&) const = default;
};

struct TableCell {
    int row = 0, column = 0;  // 0-based
    int rowSpan = 1, columnSpan = 1;
    std::vector<Paragraph> paragraphs;
    bool operator==(const TableCell&) const = default;
};

struct Table {
    std::vector<double> columnWidths;  // points
    std::vector<double> rowHeights;    // points
    std::vector<TableCell> cells;      // covered cells are not listed
    bool operator==(const Table&) const = default;
};

// A frame turned about its centre.
struct TurnedBox {
    Box box;
    double rotation = 0;  // degrees, clockwise
    bool operator==(const TurnedBox&) const = default;
};

struct Shape {
    ShapeType type = ShapeType::AutoShape;
    Geometry geometry = Geometry::Rectangle;
    Box box;
    double rotation = 0;        // degrees, clockwise
    std::optional<Color> fill;  // none: not filled
    std::optional<Color> line;  // none: no outline
    double lineWidthPt = 0;
    LineDash dash = LineDash::Solid;
    bool arrowAtStart = false, arrowAtEnd = false;  // lines and open outlines
    std::optional<Path> path;           // freeforms (and open outlines): the outline drawn
    std::vector<Paragraph> paragraphs;  // text boxes (and autoshapes with text)
    TextAnchor textAnchor = TextAnchor::Top;
    std::optional<Insets> textInsets;  // none: the reader's default margins
    // A turned freeform's text: its outline is drawn turned (in `path`, `box` its bounds), its
    // text keeps its own frame and turn. None: the text lies in `box`, turned by `rotation`.
    std::optional<TurnedBox> textFrame;
    std::optional<Picture> picture;  // pictures
    std::optional<Table> table;      // tables
    std::vector<Shape> children;     // groups
    bool operator==(const Shape&) const = default;
};

// What travels through the clipboard: the shapes of one Copy, and the page they came from.
struct ShapeClip {
    double pageWidthPt = 0, pageHeightPt = 0;
    std::vector<Shape> shapes;
    bool operator==(const ShapeClip&) const = default;
};

// Shapes farther from the page than this many page sizes (Publisher 2.0 files give some) would
// stretch a sheet over hundreds of empty rows and columns: a workbook brings them onto the page.
inline constexpr double kFarOffPages = 10.0;
// The page assumed where a clip gives no page size.
inline constexpr double kFallbackPageWidthPt = 384.0, kFallbackPageHeightPt = 600.0;

// Whether a box lies beyond kFarOffPages page sizes from the page. A box that is no number at
// all lies nowhere, not far off.
bool farOffPage(const Box& box, double pageWidthPt, double pageHeightPt);
// The shapes of a clip that lie so far off, group members counted one by one.
std::size_t shapesFarOffPage(const ShapeClip& clip);

// The plain text of the shapes, one paragraph a line, for other programs' paste.
std::string plainText(const ShapeClip& clip);

// Text as readers want it: carriage returns and other control characters left out (a tab and a
// line feed stay), bytes that are not UTF-8 left out. Field codes, which the reader passes as
// control characters without the text they show, go with them.
std::string cleanText(std::string_view text);

}  // namespace orrindale::office
