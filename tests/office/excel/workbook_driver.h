// Drives Excel.Application the way the page transfer does: a new workbook, one sheet per page,
// each page pasted through the clipboard, then SaveAs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/shapes.h"

namespace orrindale::office::excel::testing {

void saveThroughExcel(const std::vector<ShapeClip>& pages, const std::string& target);

}  // namespace orrindale::office::excel::testing
