#include "office/excel/workbook_driver.h"

#include <cstdlib>

#include "base/automation.h"
#include "office/excel/excel_server.h"
#include "support/clipboard.h"

namespace orrindale::office::excel::testing {

TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orrindale-xls-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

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
            clipboard.clear();
            clipboard.setShapes(pages[i]);
            sheet.call("Paste");
        }
    }
    app.object("ActiveWorkbook").call("SaveAs", {target});
    app.call("Quit");
}

}  // namespace orrindale::office::excel::testing
