// What saving a workbook is on every system: the record stream, in the program's own compound
// file, put in place by the system's safe save (xls_file.cpp, xls_file_windows.cpp).
#include "office/excel/compound_file.h"
#include "office/excel/xls_file.h"
#include "office/excel/xls_writer.h"

namespace orrindale::office::excel {

void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    writeFileAtomically(path, bytes.data(), bytes.size());
}

void saveWorkbook(const WorkbookModel& workbook, const std::string& path) {
    saveWorkbook(
        workbook.sheets.size(),
        [&](std::size_t i) -> const SheetModel& { return workbook.sheets[i]; },
        workbook.activeSheet, path);
}

void saveWorkbook(std::size_t sheetCount, const SheetSource& sheetAt, std::size_t activeSheet,
                  const std::string& path) {
    std::vector<std::vector<std::uint8_t>> pieces =
        writeWorkbookPieces(sheetCount, sheetAt, activeSheet);
    writeFileAtomically(path, compoundFile(pieces));
}

}  // namespace orrindale::office::excel
