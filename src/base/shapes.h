// The shape model both Office servers share: what Publisher's reader rebuilds from a document,
// what Copy puts on the clipboard and what Excel's Paste places on a worksheet.
// Units: points (1/72 inch), measured from the page's top-left corner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Color&) const = default;
};

struct Box {
    double x = 0, y = 0, width = 0, height = 0;  // points
    bool operator==(const Box&) const = default;
};

struct TextRun {
    std::string text;  // UTF-8; "\n" is a line break inside the paragraph, "\t" a tab
    std::string font;  // empty: the reader's default
    double sizePt = 0; // 0: the default size
    bool bold = false, italic = false, underline = false;
    std::optional<Color> color;
    bool operator==(const TextRun&) const = default;
};

struct Paragraph {
    std::vector<TextRun> runs;
    std::string align;  // "", "left", "center", "right", "justify"
    bool operator==(const Paragraph&) const = default;
};

struct Picture {
    std::string mimeType;             // image/png, image/jpeg, image/wmf, image/emf, ...
    std::vector<std::uint8_t> bytes;
    bool operator==(const Picture&) const = default;
};

struct TableCell {
    int row = 0, column = 0;          // 0-based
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

struct Shape {
    ShapeType type = ShapeType::AutoShape;
    Geometry geometry = Geometry::Rectangle;
    Box box;
    double rotation = 0;                   // degrees, clockwise
    std::optional<Color> fill;             // none: not filled
    std::optional<Color> line;             // none: no outline
    double lineWidthPt = 0;
    std::vector<Paragraph> paragraphs;     // text boxes (and autoshapes with text)
    std::optional<Picture> picture;        // pictures
    std::optional<Table> table;            // tables
    std::vector<Shape> children;           // groups
    bool operator==(const Shape&) const = default;
};

// What travels through the clipboard: the shapes of one Copy, and the page they came from.
struct ShapeClip {
    double pageWidthPt = 0, pageHeightPt = 0;
    std::vector<Shape> shapes;
    bool operator==(const ShapeClip&) const = default;
};

// The plain text of the shapes, one paragraph a line, for other programs' paste.
std::string plainText(const ShapeClip& clip);

}  // namespace orrindale::office
