/*
 * Turns a sheet's shapes into a worksheet grid. layOutSheet flattens groups with collect, sets
 * tables aside, brings far-off shapes back onto the page, then builds one GridAxis for columns and
 * one for rows from every table edge and the farthest shape edge, so table edges fall on cell
 * boundaries. Each table cell is mapped to the nearest boundaries, placed unless it overlaps an
 * earlier one, and given text, number and style; cells covering several grid cells become merges.
 * Drawn shapes keep their boxes, which SheetLayout::anchor turns into cell positions through
 * GridAxis::locate.
 */
#include "office/excel/sheet_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

namespace orrindale::office::excel {

namespace {

// Edges closer than this snap together instead of making a sliver of a cell.
constexpr double kMinCellPt = 1.0;

// Runs are cleaned and joined, paragraphs separated by one newline: paragraphs "12" and "" give
// "12" plus a newline before the trim and "12" after.
std::string paragraphsText(const std::vector<Paragraph>& paragraphs) {
    std::string out;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        for (const TextRun& run : paragraphs[i].runs) {
            out += cleanText(run.text);
        }
    }
    // Empty paragraphs at the end (libmspub ends many cells with one) show nothing, and would
    // keep a number from being a number.
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// A table's column (or row) sizes; missing sizes share what the box leaves.
std::vector<double> tableSizes(const std::vector<double>& given, std::size_t count, double total) {
    // Given sizes are kept and the missing ones split what is left of the box evenly: box 300,
    // given {100}, three columns gives 100 to each missing one. When 1 pt or less each remains,
    // the default column width is used, for rows too.
    std::vector<double> sizes = given;
    if (sizes.size() < count) {
        double used = std::accumulate(sizes.begin(), sizes.end(), 0.0);
        std::size_t missing = count - sizes.size();
        double each = std::max(total - used, 0.0) / static_cast<double>(missing);
        sizes.resize(count, each > kMinCellPt ? each : kDefaultColumnWidthPt);
    }
    return sizes;
}

// A table shape with the absolute positions of its column and row edges.
struct TableGeometry {
    const Shape* shape;
    std::vector<double> xEdges, yEdges;  // absolute, count + 1 each
};

TableGeometry tableGeometry(const Shape& shape) {
    const Table& table = *shape.table;
    std::size_t cols = table.columnWidths.size(), rows = table.rowHeights.size();
    // The count grows to reach the far end of every cell's span, so a cell beyond the given sizes
    // still has edges; negative ends count as zero.
    for (const TableCell& c : table.cells) {
        cols = std::max(cols, static_cast<std::size_t>(std::max(c.column + c.columnSpan, 0)));
        rows = std::max(rows, static_cast<std::size_t>(std::max(c.row + c.rowSpan, 0)));
    }
    TableGeometry g{&shape, {}, {}};
    // Edges accumulate from the box's corner; a negative size counts as zero so edges never go
    // backwards.
    auto edges = [](double start, const std::vector<double>& sizes) {
        std::vector<double> e{start};
        for (double s : sizes) {
            e.push_back(e.back() + std::max(s, 0.0));
        }
        return e;
    };
    g.xEdges = edges(shape.box.x, tableSizes(table.columnWidths, cols, shape.box.width));
    g.yEdges = edges(shape.box.y, tableSizes(table.rowHeights, rows, shape.box.height));
    return g;
}

// Tables stay whole and are kept by address; groups, and any shape with children, are replaced by
// their leaves, which are copied into drawn.
void collect(const Shape& shape, std::vector<Shape>& drawn, std::vector<const Shape*>& tables) {
    if (shape.table) {
        tables.push_back(&shape);
    } else if (shape.type == ShapeType::Group || !shape.children.empty()) {
        for (const Shape& child : shape.children) {
            collect(child, drawn, tables);
        }
    } else {
        drawn.push_back(shape);
    }
}

double farEdge(double start, double size) {
    return std::max(start, start + size);
}

// Rounds to the nearest integer and clamps into 0..max, so a fraction of exactly 1 becomes 1023
// rather than 1024.
std::uint16_t clampU16(double v, double max) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, static_cast<long>(max)));
}

}  // namespace

// Traces: "12.5" gives 12.5 and "0.5" passes, a lone zero being allowed; "007", "1.", "1.50", "-"
// and "" fail in the digit checks; "1e3" fails because scanning stops short of the end.
std::optional<double> plainNumber(const std::string& text) {
    std::size_t i = 0, digits = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    const std::size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    const std::size_t intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && text[intStart] == '0')) {
        return std::nullopt;
    }
    digits += intDigits;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fracStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        if (i == fracStart || text[i - 1] == '0') {
            return std::nullopt;
        }
        digits += i - fracStart;
    }
    // Fifteen digits is as many as a double keeps exactly; "-0" is refused while "-0.5" passes.
    if (i != text.size() || digits > 15 || text == "-0") {
        return std::nullopt;
    }
    double value = 0;  // locale-free
    // from_chars reads the checked text without the locale's decimal separator.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool bringBack(Shape& shape, double pageWidthPt, double pageHeightPt) {
    if (!farOffPage(shape.box, pageWidthPt, pageHeightPt)) {
        return false;
    }
    const Box& b = shape.box;
    const double w = pageWidthPt > 0 ? pageWidthPt : kFallbackPageWidthPt;
    const double h = pageHeightPt > 0 ? pageHeightPt : kFallbackPageHeightPt;
    // Left and top are the smaller coordinates, so a negative width or height is handled; the
    // offsets b.x - left and b.y - top keep that orientation when scaled.
    const double left = std::min(b.x, b.x + b.width), right = std::max(b.x, b.x + b.width);
    const double top = std::min(b.y, b.y + b.height), bottom = std::max(b.y, b.y + b.height);
    const double width = right - left, height = bottom - top;
    double scale = 1;
    if (width > w) {
        scale = w / width;
    }
    if (height > h) {
        scale = std::min(scale, h / height);
    }
    const double newLeft = std::clamp(left, 0.0, w - width * scale);
    const double newTop = std::clamp(top, 0.0, h - height * scale);
    shape.box.x = newLeft + (b.x - left) * scale;
    shape.box.y = newTop + (b.y - top) * scale;
    shape.box.width = b.width * scale;
    shape.box.height = b.height * scale;
    // Table sizes shrink with the box so the table's edges still match it.
    if (shape.table) {
        for (double& c : shape.table->columnWidths) {
            c *= scale;
        }
        for (double& r : shape.table->rowHeights) {
            r *= scale;
        }
    }
    // A freeform's outline follows its box when written; its text's frame, and children,
    // follow too.
    auto follow = [&](Box& c) {
        c.x = newLeft + (c.x - left) * scale;
        c.y = newTop + (c.y - top) * scale;
        c.width *= scale;
        c.height *= scale;
    };
    if (shape.textFrame) {
        follow(shape.textFrame->box);
    }
    for (Shape& child : shape.children) {
        follow(child.box);
    }
    return true;
}

// Example, default 48: edges {120, 300} with span (120, 300) and extent 300 give sizes 48, 48, 24,
// 180: default cells up to 120, the remainder, then one cell across the span. A repeated edge adds
// nothing.
GridAxis::GridAxis(std::vector<double> edges, const std::vector<std::pair<double, double>>& spans,
                   double extent, double defaultSize, double maxSize, std::size_t maxCells) {
    // Damaged geometry (not-a-number, infinite) places nothing.
    std::erase_if(edges, [](double e) { return !std::isfinite(e); });
    // The extent is itself an edge, so the grid reaches at least that far.
    edges.push_back(std::isfinite(extent) ? extent : 0.0);
    std::sort(edges.begin(), edges.end());
    double pos = 0;
    starts_.push_back(0);
    auto add = [&](double size) {
        sizes_.push_back(size);
        pos += size;
        starts_.push_back(pos);
    };
    auto insideSpan = [&spans](double from, double to) {
        return std::any_of(spans.begin(), spans.end(), [&](const auto& span) {
            return from >= span.first - kMinCellPt && to <= span.second + kMinCellPt;
        });
    };
    for (double edge : edges) {
        bool oneCell = insideSpan(pos, edge);
        // Outside a span, default-size cells are laid while more than one default plus 1 pt
        // remains; what is left goes to the loop below.
        while (!oneCell && edge - pos > defaultSize + kMinCellPt && sizes_.size() < maxCells) {
            add(defaultSize);
        }
        double rest = edge - pos;
        // The remainder is laid in cells no larger than maxSize, so 2000 pt with maxSize 1338
        // becomes 1338 and 662; less than 1 pt is dropped, folding that edge into the last
        // boundary.
        while (rest >= kMinCellPt && sizes_.size() < maxCells) {
            add(std::min(rest, maxSize));
            rest = edge - pos;
        }
    }
    // An axis always has at least one cell, which locate relies on.
    if (sizes_.empty()) {
        add(defaultSize);
    }
}

// With sizes 48, 48, 24, 180: 60 gives cell 1 at 0.25; 300 or beyond gives the last cell at 1.0;
// zero, negatives and not-a-number give cell 0 at 0.
std::pair<std::size_t, double> GridAxis::locate(double pos) const {
    if (!(pos > 0)) {  // also not-a-number
        return {0, 0.0};
    }
    auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
    std::size_t i = static_cast<std::size_t>(it - starts_.begin()) - 1;
    if (i >= sizes_.size()) {
        return {sizes_.size() - 1, 1.0};
    }
    return {i, (pos - starts_[i]) / sizes_[i]};
}

// Returns a boundary index from 0 to the cell count. With starts 0, 48, 96, 120, 300, position 100
// gives 2 (96 is 4 away, 120 is 20); exactly halfway goes to the later boundary, and anything past
// the end gives the last.
std::size_t GridAxis::nearestBoundary(double pos) const {
    if (!std::isfinite(pos)) {
        return 0;
    }
    auto it = std::lower_bound(starts_.begin(), starts_.end(), pos);
    if (it == starts_.end()) {
        return starts_.size() - 1;
    }
    if (it != starts_.begin() && pos - *(it - 1) < *it - pos) {
        --it;
    }
    return static_cast<std::size_t>(it - starts_.begin());
}

// Corners come from the box's smaller and larger coordinates, so a negative width still anchors
// from its left; fractions scale to 1/1024 of the column and 1/256 of the row, so 0.25 gives 256
// and 64.
CellAnchor SheetLayout::anchor(const Box& box) const {
    double left = std::min(box.x, box.x + box.width), top = std::min(box.y, box.y + box.height);
    double right = farEdge(box.x, box.width), bottom = farEdge(box.y, box.height);
    auto [c1, fx1] = columns.locate(left);
    auto [r1, fy1] = rows.locate(top);
    auto [c2, fx2] = columns.locate(right);
    auto [r2, fy2] = rows.locate(bottom);
    CellAnchor a;
    a.col1 = static_cast<std::uint16_t>(c1);
    a.dx1 = clampU16(fx1 * 1024, 1023);
    a.row1 = static_cast<std::uint16_t>(r1);
    a.dy1 = clampU16(fy1 * 256, 255);
    a.col2 = static_cast<std::uint16_t>(c2);
    a.dx2 = clampU16(fx2 * 1024, 1023);
    a.row2 = static_cast<std::uint16_t>(r2);
    a.dy2 = clampU16(fy2 * 256, 255);
    return a;
}

SheetLayout layOutSheet(const SheetModel& sheet) {
    std::vector<Shape> drawn;
    std::vector<const Shape*> tableShapes;
    for (const Shape& shape : sheet.shapes) {
        collect(shape, drawn, tableShapes);
    }
    // Far-off coordinates (Publisher 2.0 files give some) would add hundreds of empty rows and
    // columns: such shapes come back onto the page. Tables are copied to be moved.
    std::vector<Shape> movedTables;
    // The reserve keeps movedTables from reallocating, so the pointers into it stored in
    // tableShapes stay valid; only tables that moved point at copies.
    movedTables.reserve(tableShapes.size());
    for (const Shape*& t : tableShapes) {
        Shape copy = *t;
        if (bringBack(copy, sheet.pageWidthPt, sheet.pageHeightPt)) {
            movedTables.push_back(std::move(copy));
            t = &movedTables.back();
        }
    }
    // Drawn shapes are already copies, so they are moved in place.
    for (Shape& s : drawn) {
        bringBack(s, sheet.pageWidthPt, sheet.pageHeightPt);
    }
    std::vector<TableGeometry> tables;
    std::vector<double> xEdges, yEdges;
    std::vector<std::pair<double, double>> xSpans, ySpans;
    // The grid reaches at least the page, extended by the far edge of every table and drawn shape.
    double width = sheet.pageWidthPt, height = sheet.pageHeightPt;
    for (const Shape* t : tableShapes) {
        tables.push_back(tableGeometry(*t));
        const TableGeometry& g = tables.back();
        xEdges.insert(xEdges.end(), g.xEdges.begin(), g.xEdges.end());
        yEdges.insert(yEdges.end(), g.yEdges.begin(), g.yEdges.end());
        // Each table's whole extent becomes a span, so the axis makes one cell between its edges
        // instead of default-size cells.
        xSpans.emplace_back(g.xEdges.front(), g.xEdges.back());
        ySpans.emplace_back(g.yEdges.front(), g.yEdges.back());
        width = std::max(width, g.xEdges.back());
        height = std::max(height, g.yEdges.back());
    }
    for (const Shape& s : drawn) {
        width = std::max(width, farEdge(s.box.x, s.box.width));
        height = std::max(height, farEdge(s.box.y, s.box.height));
    }
    // Column widths are stored in 1/256 of a character: at most 255 characters (2040 pixels).
    SheetLayout layout{GridAxis(xEdges, xSpans, width, kDefaultColumnWidthPt, 1338.0, kMaxColumns),
                       GridAxis(yEdges, ySpans, height, kDefaultRowHeightPt, 409.0, kMaxRows),
                       {},
                       {},
                       std::move(drawn)};

    // Cells of every table; a cell that would overlap one already placed (tables on top of each
    // other) is left out, since overlapping merged ranges make a broken sheet.
    std::set<std::pair<std::size_t, std::size_t>> taken;
    // Earlier tables, and earlier cells within a table, win any overlap.
    for (const TableGeometry& g : tables) {
        for (const TableCell& cell : g.shape->table->cells) {
            if (cell.row < 0 || cell.column < 0) {
                continue;
            }
            // A span index past the table's edges falls on its last edge.
            auto edge = [](const std::vector<double>& e, int i) {
                return e[std::min(static_cast<std::size_t>(i), e.size() - 1)];
            };
            // Table edges are among the axis edges, so these normally land on exact boundaries;
            // where an edge was dropped as a sliver, the nearest boundary stands in.
            std::size_t c1 = layout.columns.nearestBoundary(edge(g.xEdges, cell.column));
            std::size_t c2 = layout.columns.nearestBoundary(
                edge(g.xEdges, cell.column + std::max(cell.columnSpan, 1)));
            std::size_t r1 = layout.rows.nearestBoundary(edge(g.yEdges, cell.row));
            std::size_t r2 =
                layout.rows.nearestBoundary(edge(g.yEdges, cell.row + std::max(cell.rowSpan, 1)));
            // A cell always covers at least one column and one row, even when its edges meet at
            // one boundary.
            c2 = std::max(c2, c1 + 1);
            r2 = std::max(r2, r1 + 1);
            if (c1 >= kMaxColumns || r1 >= kMaxRows) {
                continue;
            }
            // Ends are clamped to the cells the axis has, which maxCells may have capped.
            c2 = std::min(c2, layout.columns.sizes().size());
            r2 = std::min(r2, layout.rows.sizes().size());
            bool free = true;
            for (std::size_t r = r1; r < r2 && free; ++r) {
                for (std::size_t c = c1; c < c2 && free; ++c) {
                    free = !taken.count({r, c});
                }
            }
            if (!free) {
                continue;
            }
            for (std::size_t r = r1; r < r2; ++r) {
                for (std::size_t c = c1; c < c2; ++c) {
                    taken.insert({r, c});
                }
            }
            LaidOutCell out;
            out.row = static_cast<std::uint16_t>(r1);
            out.col = static_cast<std::uint16_t>(c1);
            out.text = paragraphsText(cell.paragraphs);
            // A number only when the whole text is plain, so "12" becomes a number and "12 kg"
            // stays text.
            out.number = plainNumber(out.text);
            // Style and alignment come from the first paragraph with any run.
            for (const Paragraph& p : cell.paragraphs) {
                if (!p.runs.empty()) {
                    out.style = p.runs.front();
                    out.style.text.clear();
                    out.align = p.align;
                    break;
                }
            }
            layout.cells.push_back(std::move(out));
            // Only cells covering more than one grid cell become a merge, whose last row and
            // column are inclusive.
            if (c2 - c1 > 1 || r2 - r1 > 1) {
                layout.merges.push_back(
                    {static_cast<std::uint16_t>(r1), static_cast<std::uint16_t>(r2 - 1),
                     static_cast<std::uint16_t>(c1), static_cast<std::uint16_t>(c2 - 1)});
            }
        }
    }
    // Cells are ordered by row, then column, as SheetLayout's cells are kept.
    std::sort(layout.cells.begin(), layout.cells.end(), [](const auto& a, const auto& b) {
        return std::tie(a.row, a.col) < std::tie(b.row, b.col);
    });
    return layout;
}

}  // namespace orrindale::office::excel
