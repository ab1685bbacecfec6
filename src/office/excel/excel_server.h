// `Excel.Application` on Linux: the automation objects the page transfer drives (workbooks,
// sheets, Paste from the clipboard service, SaveAs to a real .xls workbook).
#pragma once

#include "base/automation.h"
#include "support/clipboard.h"

namespace orrindale::office {

// A new Excel application with no workbook open. Paste reads `clipboard`, which must outlive it.
automation::ObjectRef CreateExcelApplication(Clipboard& clipboard);

}  // namespace orrindale::office
