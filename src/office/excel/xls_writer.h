// Writes a workbook as a BIFF8 `Workbook` stream: globals, then one worksheet per sheet with its
// cells and drawing objects.
#pragma once

#include <cstdint>
#include <vector>

#include "office/excel/workbook_model.h"

namespace orrindale::office::excel {

std::vector<std::uint8_t> writeWorkbookStream(const WorkbookModel& workbook);

}  // namespace orrindale::office::excel
