#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// An in-memory Publisher document: pages of one size holding text boxes, rectangles, ellipses,
// lines, pictures and groups. Shapes are kept in one flat list that records each shape's parent
// (a page or a group), the way the file itself stores them, so nesting of any depth costs no
// recursion anywhere in the writer.
namespace orrindale::pubwriter {

constexpr std::int64_t kEmuPerInch = 914400;
constexpr std::int64_t kEmuPerPoint = 12700;

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Color&) const = default;
};

// A rectangle in EMU, measured from the top-left corner of the page.
struct Box {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const Box&) const = default;
};

struct Border {
    double widthPoints = 1.0;
    Color color;
};

struct TextStyle {
    double sizePoints = 10.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<Color> color;
    std::uint8_t dateFormat = 0;  // how the paragraph's date fields are written (0: none)
    bool operator==(const TextStyle&) const = default;
};

// One paragraph of a text box; the text is UTF-8 and must be representable in Windows-1252.
// "{page}" in it is a page number field, "{date}" a date or time field.
struct Paragraph {
    std::string text;
    TextStyle style;
};

enum class ShapeKind { TextBox, Rectangle, Ellipse, Line, Picture, Group, Table };

// The file layout a document is written in: Publisher 97's; Publisher 95's, told from it only by
// its shorter document chunk; Publisher 2.0's, whose shapes have no rotation before their
// coordinates and keep their colours and widths in single bytes; or Publisher 1.0's own format,
// which is no compound file (publisher1_file.h).
enum class Layout { Publisher97, Publisher95, Publisher2, Publisher1 };

using ShapeId = std::size_t;

// Where a new shape goes: straight onto a page, or into a group.
struct Parent {
    enum class Kind { Page, Group };
    Kind kind = Kind::Page;
    std::size_t index = 0;  // page number from 0, or the group's ShapeId

    static Parent page(std::size_t pageIndex) { return {Kind::Page, pageIndex}; }
    static Parent group(ShapeId groupId) { return {Kind::Group, groupId}; }
};

struct Shape {
    ShapeKind kind = ShapeKind::Rectangle;
    Parent parent;
    std::size_t page = 0;  // the page the shape ends up on, also for group members
    Box box;               // for groups: the union of the members, kept up to date
    std::optional<Color> fill;
    std::optional<Border> border;       // for lines: the stroke
    bool lineRisesToRight = false;      // a line from the bottom-left to the top-right of its box
    std::vector<Paragraph> paragraphs;  // tables: one per cell, row by row
    std::size_t columns = 0, rows = 0;  // tables only
    std::vector<std::uint8_t> wmf;
    bool hasMembers = false;  // groups only
    // Text boxes only: the frame whose story this one continues (a linked frame); its
    // paragraphs are its own share of that story.
    std::optional<ShapeId> continues;
};

class Document {
  public:
    Document(std::int64_t pageWidth, std::int64_t pageHeight);

    std::int64_t pageWidth() const { return pageWidth_; }
    std::int64_t pageHeight() const { return pageHeight_; }
    std::size_t pageCount() const { return pageCount_; }
    const std::vector<Shape>& shapes() const { return shapes_; }
    Layout layout() const { return layout_; }
    void setLayout(Layout layout) { layout_ = layout; }

    // Returns the new page's index.
    std::size_t addPage();
    // The master page: a page whose shapes show behind those of every other page, not a page
    // of its own. Returns its index among the pages; a document has one at most.
    std::size_t addMasterPage();
    std::optional<std::size_t> masterPage() const { return masterPage_; }

    ShapeId addTextBox(Parent parent, Box box, std::vector<Paragraph> paragraphs,
                       std::optional<Color> fill = {}, std::optional<Border> border = {});
    // A text box that continues the story of `previous` (a text box with no continuation yet):
    // `paragraphs` is the share of the story this frame shows.
    ShapeId addLinkedTextBox(ShapeId previous, Parent parent, Box box,
                             std::vector<Paragraph> paragraphs);
    // A table of `columns` x `rows` equal cells; `cells` holds their text, row by row (fewer
    // leave the last cells empty).
    ShapeId addTable(Parent parent, Box box, std::size_t columns, std::size_t rows,
                     std::vector<Paragraph> cells, std::optional<Color> fill = {},
                     std::optional<Border> border = {});
    ShapeId addRectangle(Parent parent, Box box, std::optional<Color> fill,
                         std::optional<Border> border);
    ShapeId addEllipse(Parent parent, Box box, std::optional<Color> fill,
                       std::optional<Border> border);
    // A straight line between two points (EMU from the page's top-left corner).
    ShapeId addLine(Parent parent, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                    std::int64_t y2, Border stroke);
    // `wmf` holds a Windows Metafile, placeable header included.
    ShapeId addPicture(Parent parent, Box box, std::vector<std::uint8_t> wmf,
                       std::optional<Border> border = {});
    ShapeId addGroup(Parent parent);

  private:
    ShapeId add(Shape shape);

    std::int64_t pageWidth_;
    std::int64_t pageHeight_;
    std::size_t pageCount_ = 0;
    std::vector<Shape> shapes_;
    std::optional<std::size_t> masterPage_;
    Layout layout_ = Layout::Publisher97;
};

}  // namespace orrindale::pubwriter
