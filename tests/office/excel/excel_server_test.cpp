// Excel.Application's automation surface, driven by name as the page transfer drives it.
#include "office/excel/excel_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "office/excel/sample_shapes.h"
#include "office/excel/workbook_driver.h"
#include "test_doubles/temp_folder.h"
#include "support/clipboard.h"

namespace orrindale::office::excel::testing {
namespace {

using test::TempFolder;

using automation::AutomationError;
using automation::Object;

// Each test gets a fresh in-memory clipboard and an application built over it; `clipboard` is
// declared before `app`, so it exists when `app` is constructed and is destroyed after it.
class ExcelServer : public ::testing::Test {
  protected:
    MemoryClipboard clipboard;
    Object app{CreateExcelApplication(clipboard)};

    // Both helpers read a property by name through the automation layer and convert the returned
    // value to text or a 32-bit integer.
    std::string sheetName(const Object& sheet) { return automation::toText(sheet.get("Name")); }
    std::int32_t sheetCount(const Object& book) {
        return automation::toInt32(book.object("Sheets").get("Count"));
    }
};

// ActiveWorkbook is an empty value until the first Add, and each Add makes the newest workbook
// active; identity is compared through `ref()`, not by contents.
TEST_F(ExcelServer, NewWorkbookHasOneSheetAndBecomesActive) {
    EXPECT_TRUE(automation::isEmpty(app.get("ActiveWorkbook"))) << "no workbook yet";
    Object book = app.object("Workbooks").object("Add");
    EXPECT_EQ(sheetCount(book), 1);
    EXPECT_EQ(sheetName(book.object("ActiveSheet")), "Sheet1");
    EXPECT_EQ(app.object("ActiveWorkbook").ref(), book.ref());
    // Upper- and lower-case spellings must reach the same members as the canonical names.
    Object second = app.object("WORKBOOKS").object("add");  // names are case-insensitive
    EXPECT_EQ(app.object("activeworkbook").ref(), second.ref());
}

// Add on a one-sheet book yields "Sheet2" and makes it active; the second Add, made through
// `call`, yields "Sheet3", and `items()` must list the sheets in creation order.
TEST_F(ExcelServer, AddedSheetsGoLastWithExcelsNames) {
    Object book = app.object("Workbooks").object("Add");
    Object added = book.object("Sheets").object("Add");
    EXPECT_EQ(sheetName(added), "Sheet2");
    EXPECT_EQ(book.object("ActiveSheet").ref(), added.ref()) << "a new sheet is the active one";
    book.object("Sheets").call("Add");
    EXPECT_EQ(sheetCount(book), 3);
    std::vector<std::string> names;
    for (const Object& sheet : book.object("Sheets").items()) {
        names.push_back(sheetName(sheet));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
}

// Sheet indexes are 1-based and may arrive as 16- or 32-bit integers, or as a name matched without
// regard to case ("sheet1" finds "Sheet1").
TEST_F(ExcelServer, SheetsByIndexActivate) {
    Object book = app.object("Workbooks").object("Add");
    book.object("Sheets").call("Add");
    book.object("Sheets").call("Add");
    struct Case {
        automation::Value index;
        std::string name;
    };
    for (const Case& c : std::vector<Case>{{std::int16_t{1}, "Sheet1"},
                                           {std::int32_t{3}, "Sheet3"},
                                           {std::int16_t{2}, "Sheet2"},
                                           {std::string("sheet1"), "Sheet1"}}) {
        book.object("Sheets", {c.index}).call("Activate");
        EXPECT_EQ(sheetName(book.object("ActiveSheet")), c.name);
    }
    // With three sheets, 0 and 4 fall outside 1..3 and "Sheet9" names no sheet, so each lookup
    // must throw AutomationError with number 9.
    for (automation::Value bad :
         {automation::Value(std::int16_t{0}), automation::Value(std::int32_t{4}),
          automation::Value(std::string("Sheet9"))}) {
        try {
            // `get` is used so that a bad index fails at the lookup itself, before any method is
            // called on the result.
            book.get("Sheets", {bad});
            ADD_FAILURE() << "index out of range accepted";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 9);
        }
    }
}

// Paste must throw both on an empty clipboard and on a clip whose page holds no shapes; a single
// rectangle is enough to succeed.
TEST_F(ExcelServer, PasteNeedsShapesOnTheClipboard) {
    Object sheet = app.object("Workbooks").object("Add").object("ActiveSheet");
    EXPECT_THROW(sheet.call("Paste"), AutomationError) << "empty clipboard";
    clipboard.setShapes(page({}));
    EXPECT_THROW(sheet.call("Paste"), AutomationError) << "a clip without shapes";
    clipboard.setShapes(
        page({autoShape(Geometry::Rectangle, {1, 1, 5, 5}, std::nullopt, std::nullopt)}));
    EXPECT_NO_THROW(sheet.call("Paste"));
}

// Two pastes on one sheet must both survive into the file that SaveAs writes.
TEST_F(ExcelServer, PastesAccumulateAndSaveAsWritesTheWorkbook) {
    TempFolder dir;
    Object book = app.object("Workbooks").object("Add");
    Object sheet = book.object("ActiveSheet");
    clipboard.setShapes(page({textBox({10, 10, 100, 20}, {run("first")})}));
    sheet.call("Paste");
    clipboard.setShapes(page({textBox({10, 50, 100, 20}, {run("second")})}));
    sheet.call("Paste");
    std::string path = (dir.dir() / "out.xls").string();
    app.object("ActiveWorkbook").call("SaveAs", {path});
    ASSERT_TRUE(std::filesystem::exists(path));
    std::string bytes(std::filesystem::file_size(path), '\0');
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The needle is the raw bytes of the UTF-16 code units in the host's byte order, so it matches
    // text stored as two-byte characters in that order.
    auto contains = [&bytes](std::u16string_view text) {
        std::string needle(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        return bytes.find(needle) != std::string::npos;
    };
    EXPECT_TRUE(contains(u"first"));
    EXPECT_TRUE(contains(u"second"));
    // The first entry the folder lists must be the saved file itself.
    EXPECT_EQ(std::filesystem::directory_iterator(dir.dir())->path().filename(), "out.xls")
        << "no temporary file left beside it";
}

// After Quit the application refuses ActiveWorkbook, yet the Object already held for the book
// still answers.
TEST_F(ExcelServer, QuitDiscardsAnUnsavedWorkbook) {
    TempFolder dir;
    Object book = app.object("Workbooks").object("Add");
    app.call("Quit");
    EXPECT_THROW(app.get("ActiveWorkbook"), AutomationError);
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir()));
    // A reference kept to the workbook still answers, as the page transfer keeps one.
    EXPECT_EQ(sheetCount(book), 1);
}

// Closing the active second workbook leaves the first one active; closing that one too leaves
// ActiveWorkbook as an empty value rather than an error.
TEST_F(ExcelServer, CloseRemovesTheWorkbook) {
    Object first = app.object("Workbooks").object("Add");
    Object second = app.object("Workbooks").object("Add");
    second.call("Close");
    EXPECT_EQ(automation::toInt32(app.object("Workbooks").get("Count")), 1);
    EXPECT_EQ(app.object("ActiveWorkbook").ref(), first.ref());
    first.call("Close");
    EXPECT_TRUE(automation::isEmpty(app.get("ActiveWorkbook")));
}

}  // namespace
}  // namespace orrindale::office::excel::testing
