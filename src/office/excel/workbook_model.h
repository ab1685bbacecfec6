// What a workbook holds between Paste and SaveAs: its sheets, in tab order, with the shapes pasted
// on each. Shapes keep their page coordinates (points from the page's top-left corner); the layout
// into columns and rows happens when the workbook is written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/shapes.h"

namespace orrindale::office::excel {

struct SheetModel {
    std::string name;
    std::vector<Shape> shapes;  // every Paste appends
    double pageWidthPt = 0;     // the largest page pasted here
    double pageHeightPt = 0;
};

struct WorkbookModel {
    std::vector<SheetModel> sheets;
    std::size_t activeSheet = 0;
};

}  // namespace orrindale::office::excel
