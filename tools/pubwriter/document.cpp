/*
 * Builds the in-memory document by checking each shape and appending it to one flat list in which
 * every shape records its parent page or group. Each public adder packs its arguments into a Shape
 * and passes it to add. add checks that the parent exists, copies the page from the parent, and
 * grows every enclosing group's box. Pages must be added before shapes go on them, and a group
 * before its members, because add only accepts parents that are already present.
 */
#include "document.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace orrindale::pubwriter {

namespace {

// Returns the smallest box covering both: a = {0,0,10,10} and b = {5,20,10,5} give right 15 and
// bottom 25, so the result is {0,0,15,25}.
Box unite(const Box& a, const Box& b) {
    const std::int64_t left = std::min(a.left, b.left);
    const std::int64_t top = std::min(a.top, b.top);
    const std::int64_t right = std::max(a.left + a.width, b.left + b.width);
    const std::int64_t bottom = std::max(a.top + a.height, b.top + b.height);
    return {left, top, right - left, bottom - top};
}

// A shape drawn over a box with an optional fill and border.
Shape boxedShape(ShapeKind kind, Parent parent, Box box, std::optional<Color> fill,
                 std::optional<Border> border) {
    Shape shape;
    shape.kind = kind;
    shape.parent = parent;
    shape.box = box;
    shape.fill = fill;
    shape.border = border;
    return shape;
}

}  // namespace

Document::Document(std::int64_t pageWidth, std::int64_t pageHeight)
    : pageWidth_(pageWidth), pageHeight_(pageHeight) {
    if (pageWidth <= 0 || pageHeight <= 0) {
        throw std::invalid_argument("the page size must be positive");
    }
}

std::size_t Document::addPage() {
    // Post-increment returns the count before adding, so pages are numbered from 0 in the order
    // they are added.
    return pageCount_++;
}

std::size_t Document::addMasterPage() {
    if (masterPage_) {
        throw std::invalid_argument("a document has one master page at most");
    }
    // The master page takes the next page index and counts in pageCount_, so shapes are placed on
    // it like on any other page.
    masterPage_ = pageCount_;
    return pageCount_++;
}

ShapeId Document::add(Shape shape) {
    if (shape.box.width < 0 || shape.box.height < 0) {
        throw std::invalid_argument("a shape cannot have a negative width or height");
    }
    if (shape.parent.kind == Parent::Kind::Page) {
        if (shape.parent.index >= pageCount_) {
            throw std::invalid_argument("a shape was placed on a page that does not exist");
        }
        // Direct children of a page take that page as their own.
        shape.page = shape.parent.index;
    } else {
        if (shape.parent.index >= shapes_.size() ||
            shapes_[shape.parent.index].kind != ShapeKind::Group) {
            throw std::invalid_argument("a shape was placed into something that is not a group");
        }
        // Members copy the page their group got when it was added, so a chain of nested groups of
        // any depth ends on its outermost group's page.
        shape.page = shapes_[shape.parent.index].page;
    }
    // The id is the index before push_back, so an id is always its shape's position in shapes_.
    const ShapeId id = shapes_.size();
    // A new group brings no extent of its own; its box comes only from its sized members.
    const bool sized = shape.kind != ShapeKind::Group;
    // Copied because shape is moved into the vector on the next line.
    const Box box = shape.box;
    shapes_.push_back(std::move(shape));
    // Grow every enclosing group to cover the new member; a loop, not recursion, so any depth
    // works.
    if (sized) {
        Parent parent = shapes_[id].parent;
        while (parent.kind == Parent::Kind::Group) {
            Shape& group = shapes_[parent.index];
            // The first member replaces the group's default zero box instead of uniting with it,
            // so a group whose only member sits at (100,100) does not stretch back to the origin.
            group.box = group.hasMembers ? unite(group.box, box) : box;
            group.hasMembers = true;
            parent = group.parent;
        }
    }
    return id;
}

ShapeId Document::addTextBox(Parent parent, Box box, std::vector<Paragraph> paragraphs,
                             std::optional<Color> fill, std::optional<Border> border) {
    Shape shape = boxedShape(ShapeKind::TextBox, parent, box, fill, border);
    shape.paragraphs = std::move(paragraphs);
    return add(std::move(shape));
}

ShapeId Document::addTable(Parent parent, Box box, std::size_t columns, std::size_t rows,
                           std::vector<Paragraph> cells, std::optional<Color> fill,
                           std::optional<Border> border) {
    if (columns == 0 || rows == 0 || columns > 128 || rows > 128) {
        throw std::invalid_argument("a table has 1 to 128 columns and rows");
    }
    // Fewer texts than cells are allowed; the resize below pads with empty paragraphs so
    // paragraphs always holds exactly columns * rows entries.
    if (cells.size() > columns * rows) {
        throw std::invalid_argument("a table has more cell texts than cells");
    }
    Shape shape = boxedShape(ShapeKind::Table, parent, box, fill, border);
    shape.columns = columns;
    shape.rows = rows;
    shape.paragraphs = std::move(cells);
    shape.paragraphs.resize(columns * rows);
    return add(std::move(shape));
}

ShapeId Document::addLinkedTextBox(ShapeId previous, Parent parent, Box box,
                                   std::vector<Paragraph> paragraphs) {
    if (previous >= shapes_.size() || shapes_[previous].kind != ShapeKind::TextBox) {
        throw std::invalid_argument("a linked text box continues a text box");
    }
    // Scanning every shape keeps each story a single chain: a text box can be continued at most
    // once.
    for (const Shape& shape : shapes_) {
        if (shape.continues == previous) {
            throw std::invalid_argument("that text box is already continued by another");
        }
    }
    Shape shape = boxedShape(ShapeKind::TextBox, parent, box, {}, {});
    shape.paragraphs = std::move(paragraphs);
    shape.continues = previous;
    return add(std::move(shape));
}

ShapeId Document::addRectangle(Parent parent, Box box, std::optional<Color> fill,
                               std::optional<Border> border) {
    return add(boxedShape(ShapeKind::Rectangle, parent, box, fill, border));
}

ShapeId Document::addEllipse(Parent parent, Box box, std::optional<Color> fill,
                             std::optional<Border> border) {
    return add(boxedShape(ShapeKind::Ellipse, parent, box, fill, border));
}

ShapeId Document::addLine(Parent parent, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                          std::int64_t y2, Border stroke) {
    Shape shape;
    shape.kind = ShapeKind::Line;
    shape.parent = parent;
    // From (10,50) to (40,20) this gives the box {10,20,30,30}; x2 > x1 and y2 < y1, so the line
    // rises to the right.
    shape.box = {std::min(x1, x2), std::min(y1, y2), x1 > x2 ? x1 - x2 : x2 - x1,
                 y1 > y2 ? y1 - y2 : y2 - y1};
    // The file stores a line as its bounding box plus a flip: falling lines need none.
    shape.lineRisesToRight = (x2 > x1 && y2 < y1) || (x2 < x1 && y2 > y1);
    shape.border = stroke;
    return add(std::move(shape));
}

ShapeId Document::addPicture(Parent parent, Box box, std::vector<std::uint8_t> wmf,
                             std::optional<Border> border) {
    if (wmf.empty()) {
        throw std::invalid_argument("a picture needs metafile data");
    }
    Shape shape;
    shape.kind = ShapeKind::Picture;
    shape.parent = parent;
    shape.box = box;
    shape.border = border;
    shape.wmf = std::move(wmf);
    return add(std::move(shape));
}

ShapeId Document::addGroup(Parent parent) {
    Shape shape;
    // A group starts with a zero box and hasMembers false; add fills in its box as members arrive.
    shape.kind = ShapeKind::Group;
    shape.parent = parent;
    return add(std::move(shape));
}

}  // namespace orrindale::pubwriter
