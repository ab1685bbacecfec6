// Writes a workbook as a BIFF8 `Workbook` stream: globals, then one worksheet per sheet with its
// cells and drawing objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "office/excel/workbook_model.h"

namespace orrindale::office::excel {

std::vector<std::uint8_t> writeWorkbookStream(const WorkbookModel& workbook);

// Sheet `index`, asked for once each in tab order; the reference need stay valid only until the
// next call, so the caller may unpack one sheet at a time.
using SheetSource = std::function<const SheetModel&(std::size_t index)>;
std::vector<std::uint8_t> writeWorkbookStream(std::size_t sheetCount, const SheetSource& sheetAt,
                                              std::size_t activeSheet);
// The same stream in pieces (the globals, then each sheet's records) that add up to it, so a
// caller can pass each on and free it without ever holding the whole stream twice.
std::vector<std::vector<std::uint8_t>> writeWorkbookPieces(std::size_t sheetCount,
                                                           const SheetSource& sheetAt,
                                                           std::size_t activeSheet);

}  // namespace orrindale::office::excel
