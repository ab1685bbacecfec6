// Lays pasted shapes out on a worksheet: the columns and rows (explicit widths and heights, with
// a table's edges on cell edges), the cells that tables become, and the anchors of drawn shapes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "office/excel/workbook_model.h"

namespace orrindale::office::excel {

// A shape's place in cell terms: column and row of each corner, with the offset inside that cell
// in 1/1024 of the column width and 1/256 of the row height.
struct CellAnchor {
    std::uint16_t col1 = 0, dx1 = 0, row1 = 0, dy1 = 0;
    std::uint16_t col2 = 0, dx2 = 0, row2 = 0, dy2 = 0;
    bool operator==(const CellAnchor&) const = default;
};

// One direction of the grid: consecutive sizes in points.
class GridAxis {
  public:
    // Lays out cells from 0 to `extent`, the given edges falling on cell boundaries. Between two
    // edges inside one of the `spans` (a table) lies a single cell; elsewhere cells take the
    // default size. At most `maxCells` cells.
    GridAxis(std::vector<double> edges, const std::vector<std::pair<double, double>>& spans,
             double extent, double defaultSize, double maxSize, std::size_t maxCells);

    const std::vector<double>& sizes() const { return sizes_; }
    // The cell holding `pos` and the fraction of that cell before it.
    std::pair<std::size_t, double> locate(double pos) const;
    // The index of the cell boundary nearest `pos` (0 = the left or top edge).
    std::size_t nearestBoundary(double pos) const;

  private:
    std::vector<double> sizes_;
    std::vector<double> starts_;  // starts_[i] = position of cell i; one more for the end
};

struct LaidOutCell {
    std::uint16_t row = 0, col = 0;
    std::string text;              // paragraphs separated by "\n"
    std::optional<double> number;  // the text is a plain number: the cell holds that number
    TextRun style;                 // the first run's formatting (its text is empty)
    std::string align;
};

struct MergedRange {
    std::uint16_t row1 = 0, row2 = 0, col1 = 0, col2 = 0;
    bool operator==(const MergedRange&) const = default;
};

struct SheetLayout {
    GridAxis columns;
    GridAxis rows;
    std::vector<LaidOutCell> cells;  // sorted by row, then column
    std::vector<MergedRange> merges;
    std::vector<Shape> drawn;  // shapes drawn as objects, groups resolved into members
    CellAnchor anchor(const Box& box) const;
};

inline constexpr double kDefaultColumnWidthPt = 48.0;  // Excel's default column: 64 pixels
inline constexpr double kDefaultRowHeightPt = 15.0;
inline constexpr std::size_t kMaxColumns = 256;
inline constexpr std::size_t kMaxRows = 65536;

SheetLayout layOutSheet(const SheetModel& sheet);

// The number a cell's text is when it is plainly one, as a paste into a sheet reads it: an
// optional minus, digits without a leading zero, an optional fraction whose last digit is not
// zero, at most 15 digits. Anything else ("007", "1.50", "1e3", " 1") stays text.
std::optional<double> plainNumber(const std::string& text);

// A shape that lies beyond kFarOffPages page sizes, moved (and shrunk to the page, keeping its
// proportions, when larger) onto the page; other shapes unchanged. Answers whether it moved.
bool bringBack(Shape& shape, double pageWidthPt, double pageHeightPt);

}  // namespace orrindale::office::excel
