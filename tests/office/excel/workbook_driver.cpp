/*
 * Saves pages as a workbook by driving an Excel application object through automation, backed by
 * an in-memory clipboard that the application reads. Each page takes the sheet at its 1-based
 * position, reusing the sheets a new workbook already has and adding one when the count runs
 * short. A page with shapes is put on the clipboard and pasted into its sheet. The active workbook
 * is then saved to target and the application quit.
 */
#include "office/excel/workbook_driver.h"

#include <cstdlib>

#include "base/automation.h"
#include "office/excel/excel_server.h"
#include "support/clipboard.h"

namespace orrindale::office::excel::testing {

void saveThroughExcel(const std::vector<ShapeClip>& pages, const std::string& target) {
    MemoryClipboard clipboard;
    automation::Object app(CreateExcelApplication(clipboard));
    automation::Object book = app.object("Workbooks").object("Add");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        automation::Object sheet;
        if (automation::toInt32(book.object("Sheets").get("Count")) >=
            static_cast<std::int32_t>(i + 1)) {
            book.object("Sheets", {static_cast<std::int16_t>(i + 1)}).call("Activate");
            sheet = book.object("ActiveSheet");
        } else {
            sheet = book.object("Sheets").object("Add");
        }
        if (!pages[i].shapes.empty()) {
            // Clearing first leaves only this page's shapes for Paste to pick up. An empty page
            // still takes a sheet, but nothing is pasted into it.
            clipboard.clear();
            clipboard.setShapes(pages[i]);
            sheet.call("Paste");
        }
    }
    app.object("ActiveWorkbook").call("SaveAs", {target});
    app.call("Quit");
}

}  // namespace orrindale::office::excel::testing
