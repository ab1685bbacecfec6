/*
 * Tests Publisher1::AppendTargetXL, which opens a Publisher document and pastes each page's shapes
 * onto its own worksheet. Its newWorkbook and save flags let several calls fill one workbook.
 * FakeOffice logs every automation call by object and instance number, so the tests check exact
 * call sequences, sheet counts, the 35-sheet limit, retries and the error messages shown through
 * ScriptedUi. LastTransfer and LastTransferFailures report what the latest call achieved.
 */
#include "conversion/publisher1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_doubles/fake_office.h"
#include "test_doubles/scripted_ui.h"

namespace orrindale {
namespace {

using test::FakeDocument;
using test::FakeOffice;
using test::FakeShape;
using ::testing::ElementsAreArray;

// Builds a document of count pages, each holding one type-1 shape named s1, s2 and so on, so the
// log tells the pages apart.
FakeDocument pagesWithOneShape(int count) {
    FakeDocument doc;
    for (int i = 1; i <= count; ++i) {
        doc.push_back({FakeShape{1, {}, std::string("s").append(std::to_string(i))}});
    }
    return doc;
}

struct Transfer : ::testing::Test {
    test::ScriptedUi ui;
    MemoryClipboard clipboard;
    // Every clock reading adds 0.05 to clockNow and returns it, so waits inside the module advance
    // without real time passing.
    Publisher1 module{ui, clipboard, [this] { return clockNow += 0.05; }};
    double clockNow = 1000;

    std::vector<std::string> calls(FakeOffice& office) const { return office.log->calls; }
};

// With both flags set, one call does the whole job: open, new workbook, one sheet per page, copy
// and paste, SaveAs, quit Excel, close the document and quit Publisher.
TEST_F(Transfer, OneDocumentWithBothFlagsMakesTheExactCallSequence) {
    FakeOffice office(clipboard, {.documents = {{"/in/a.pub", {{FakeShape{1, {}, "A"}}}}}});
    module.AppendTargetXL("/in/a.pub", "/out/a.xls", true, true);

    EXPECT_THAT(office.log->calls, ElementsAreArray<std::string>({
                                       "pub.ActiveDocument",
                                       "doc.ViewTwoPageSpread=False",  // 106
                                       "pub.Open(/in/a.pub)",          // 108
                                       "xl.Workbooks",
                                       "books.add",  // 118
                                       "pub.ActiveDocument",
                                       "doc.Pages",
                                       "pages.[enumerate]",  // 126
                                       "book1.sheets",
                                       "sheets1.count",  // 128
                                       "book1.sheets(1)",
                                       "Sheet1.Activate",    // 130
                                       "book1.Activesheet",  // 132
                                       "page1.Shapes",
                                       "shapes1.count",  // 136
                                       "page1.Shapes",
                                       "shapes1.[enumerate]",  // 138
                                       "shape1.A.Type",        // 140
                                       "page1.Shapes",
                                       "shapes1.Range",
                                       "range1.Copy",   // 152
                                       "Sheet1.Paste",  // 156
                                       "xl.Activeworkbook",
                                       "book1.SaveAs(/out/a.xls)",  // 176
                                       "xl.Quit",                   // 178
                                       "pub.ActiveDocument",
                                       "doc.Close",  // 182
                                       "pub.Quit",   // 186
                                   }));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(office.saved.at("/out/a.xls"), 1);
    EXPECT_EQ(module.TargetSheetCount, 1);
    EXPECT_TRUE(module.TargetXLApp.empty());
    EXPECT_FALSE(module.TargetXLBook.empty());     // still refers to the saved workbook
    EXPECT_FALSE(clipboard.shapes().has_value());  // cleared at the end
    EXPECT_EQ(ui.mode, PointerMode::Hourglass);    // the run, not the transfer, resets it
    EXPECT_EQ(module.LastTransferFailures(), 0);
}

// The first call starts the workbook but neither saves nor quits Excel. The second adds no
// workbook; it adds three sheets after the first two and pastes into Sheet3 to Sheet5, for 5
// sheets saved. Publisher is started once per call.
TEST_F(Transfer, SecondDocumentAppendsAfterTheFirstInOneWorkbook) {
    FakeOffice office(clipboard, {.documents = {{"/a.pub", pagesWithOneShape(2)},
                                                {"/b.pub", pagesWithOneShape(3)}}});
    module.AppendTargetXL("/a.pub", "", true, false);
    EXPECT_FALSE(module.TargetXLApp.empty());  // Excel stays up for the next call
    EXPECT_EQ(office.excelInstances, 1);
    office.log->clear();
    module.AppendTargetXL("/b.pub", "/out/Converted.xls", false, true);

    EXPECT_EQ(office.excelInstances, 1);
    EXPECT_EQ(office.publisherInstances, 2);
    EXPECT_EQ(module.TargetSheetCount, 5);
    EXPECT_EQ(office.saved.at("/out/Converted.xls"), 5);
    const auto& c = office.log->calls;
    EXPECT_EQ(std::count(c.begin(), c.end(), "books.add"), 0);
    // The new pages go to sheets added after the first document's two.
    EXPECT_EQ(std::count(c.begin(), c.end(), "sheets1.add"), 3);
    EXPECT_EQ(std::count(c.begin(), c.end(), "Sheet3.Paste"), 1);
    EXPECT_EQ(std::count(c.begin(), c.end(), "Sheet5.Paste"), 1);
}

// A workbook holds at most 35 sheets, so pages 36 to 40 are never read and no message is shown.
TEST_F(Transfer, AFortyPageDocumentTransfersItsFirstThirtyFivePages) {
    FakeOffice office(clipboard, {.documents = {{"/forty.pub", pagesWithOneShape(40)}}});
    module.AppendTargetXL("/forty.pub", "/out/forty.xls", true, true);
    EXPECT_EQ(module.TargetSheetCount, 35);
    EXPECT_EQ(office.saved.at("/out/forty.xls"), 35);
    const auto& c = office.log->calls;
    EXPECT_EQ(std::count(c.begin(), c.end(), "Sheet35.Paste"), 1);
    EXPECT_EQ(std::count(c.begin(), c.end(), "page36.Shapes"), 0);
    EXPECT_TRUE(ui.messages.empty());
}

// Once the first document has filled 35 sheets, the second adds only one more, giving 36.
TEST_F(Transfer, BeyondThirtyFiveEachFurtherDocumentGivesOnlyItsFirstPage) {
    FakeOffice office(clipboard, {.documents = {{"/forty.pub", pagesWithOneShape(40)},
                                                {"/three.pub", pagesWithOneShape(3)}}});
    module.AppendTargetXL("/forty.pub", "", true, false);
    module.AppendTargetXL("/three.pub", "/out/Converted.xls", false, true);
    EXPECT_EQ(module.TargetSheetCount, 36);
    EXPECT_EQ(office.saved.at("/out/Converted.xls"), 36);
}

// A new workbook that already holds three sheets uses them for pages 1 to 3 before adding two
// sheets for pages 4 and 5.
TEST_F(Transfer, ANewWorkbookWithThreeSheetsFillsThemBeforeAddingMore) {
    FakeOffice office(
        clipboard, {.documents = {{"/five.pub", pagesWithOneShape(5)}}, .sheetsInNewWorkbook = 3});
    module.AppendTargetXL("/five.pub", "/out/five.xls", true, true);
    const auto& c = office.log->calls;
    for (const char* expected :
         {"Sheet1.Activate", "Sheet2.Activate", "Sheet3.Activate", "Sheet1.Paste", "Sheet2.Paste",
          "Sheet3.Paste", "Sheet4.Paste", "Sheet5.Paste"}) {
        EXPECT_EQ(std::count(c.begin(), c.end(), expected), 1) << expected;
    }
    EXPECT_EQ(std::count(c.begin(), c.end(), "sheets1.add"), 2);
    EXPECT_EQ(office.saved.at("/out/five.xls"), 5);
}

// The empty second page still takes Sheet2, but it makes no Copy and no Paste, so the clipboard is
// never touched for it.
TEST_F(Transfer, APageWithoutShapesTakesASheetButNeverTouchesTheClipboard) {
    FakeDocument doc = {{FakeShape{1, {}, "A"}}, {}, {FakeShape{1, {}, "C"}}};
    FakeOffice office(clipboard, {.documents = {{"/gap.pub", doc}}});
    module.AppendTargetXL("/gap.pub", "/out/gap.xls", true, true);
    const auto& c = office.log->calls;
    EXPECT_EQ(std::count(c.begin(), c.end(), "range2.Copy"), 0);
    EXPECT_EQ(std::count(c.begin(), c.end(), "Sheet2.Paste"), 0);
    EXPECT_EQ(std::count(c.begin(), c.end(), "Sheet3.Paste"), 1);
    EXPECT_EQ(office.saved.at("/out/gap.xls"), 3);
    EXPECT_EQ(module.TargetSheetCount, 3);
}

// Only the top-level group (type 6) is ungrouped. The inner group is neither ungrouped nor has its
// type read, so no second pass runs.
TEST_F(Transfer, GroupsAreUngroupedOnceWithoutASecondPass) {
    FakeShape inner{6, {FakeShape{1, {}, "x"}, FakeShape{1, {}, "y"}}, "inner"};
    FakeShape outer{6, {FakeShape{1, {}, "r"}, inner}, "outer"};
    FakeOffice office(clipboard, {.documents = {{"/g.pub", {{outer, FakeShape{1, {}, "lone"}}}}}});
    module.AppendTargetXL("/g.pub", "/out/g.xls", true, true);
    const auto& c = office.log->calls;
    EXPECT_EQ(std::count(c.begin(), c.end(), "shape1.outer.Ungroup"), 1);
    EXPECT_EQ(std::count(c.begin(), c.end(), "shape1.inner.Ungroup"), 0);
    EXPECT_EQ(std::count(c.begin(), c.end(), "shape1.inner.Type"), 0);
    // The copy carries the outer group's members (the inner group still whole) and the lone shape.
    ASSERT_TRUE(ui.messages.empty());
}

// A failed Open gives one Application Error message, then the blank document yields no pages.
// Saving, quitting Excel and quitting Publisher still run, and LastTransferFailures counts the one
// failure.
TEST_F(Transfer, OpenFailingIsReportedAtLine108AndTheLaterStepsStillRun) {
    FakeOffice office(clipboard, {});
    module.AppendTargetXL("/missing.pub", "/out/m.xls", true, true);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages[0].text,
              "Publisher cannot open /missing.pub\r\n"
              "in Tessaly2021/08/31.Publisher1.AppendTargetXL at line 108\r\r"
              "Please email screenshot of this message to support@kestrelby.example");
    EXPECT_EQ(ui.messages[0].caption, "Application Error");
    // The blank document has no pages: nothing else fails, the empty workbook is still saved.
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(office.saved.count("/out/m.xls"), 1u);
    const auto& c = office.log->calls;
    EXPECT_EQ(std::count(c.begin(), c.end(), "pub.Quit"), 1);
    EXPECT_EQ(module.LastTransferFailures(), 1);
}

// The second document has 8 pages, but only the 5 sheets left under the 35-sheet limit are filled,
// so pages is 8 and sheets is 5.
TEST_F(Transfer, TheOutcomeCountsTheDocumentsPagesAndTheSheetsTheyFilled) {
    FakeOffice office(clipboard, {.documents = {{"/a.pub", pagesWithOneShape(30)},
                                                {"/b.pub", pagesWithOneShape(8)}}});
    module.AppendTargetXL("/a.pub", "", true, false);
    EXPECT_TRUE(module.LastTransfer().opened);
    EXPECT_EQ(module.LastTransfer().pages, 30);
    EXPECT_EQ(module.LastTransfer().sheets, 30);
    // The second document fills the workbook's last five sheets; its other pages find none.
    module.AppendTargetXL("/b.pub", "/out/c.xls", false, true);
    EXPECT_EQ(module.LastTransfer().pages, 8);
    EXPECT_EQ(module.LastTransfer().sheets, 5);
    EXPECT_EQ(office.saved.at("/out/c.xls"), 35);
    // A document that cannot be opened has no pages to count.
    module.AppendTargetXL("/missing.pub", "/out/m.xls", true, true);
    EXPECT_FALSE(module.LastTransfer().opened);
    EXPECT_EQ(module.LastTransfer().pages, 0);
    EXPECT_EQ(module.LastTransfer().sheets, 0);
}

TEST_F(Transfer, EveryFailingStepIsReportedWithItsOwnLine) {
    FakeOffice office(clipboard, {.excelInstalled = false});
    module.AppendTargetXL("/missing.pub", "/out/m.xls", true, true);
    std::vector<std::string> lines;
    for (const auto& m : ui.messages) {
        auto at = m.text.find("at line ");
        // The marker "at line " is 8 characters long, so the substring runs from just past it to
        // the next carriage return and keeps only the number.
        lines.push_back(m.text.substr(at + 8, m.text.find('\r', at) - at - 8));
    }
    // Open, Excel creation, Workbooks on no Excel, then the page loop over the blank document
    // runs no page; SaveAs and Quit fail on the missing Excel.
    EXPECT_THAT(lines, ElementsAreArray<std::string>({"108", "114", "118", "176", "178"}));
}

// Every Copy fails, so each page is tried exactly 1000 times. No message is shown, and the
// workbook is still saved with both sheets.
TEST_F(Transfer, CopyFailingAThousandTimesIsSilentAndTheTransferGoesOn) {
    FakeOffice office(clipboard, {.documents = {{"/a.pub", pagesWithOneShape(2)}}});
    office.log->failing.insert("range.Copy");
    module.AppendTargetXL("/a.pub", "/out/a.xls", true, true);
    const auto& c = office.log->calls;
    EXPECT_EQ(std::count(c.begin(), c.end(), "range1.Copy"), 1000);
    EXPECT_EQ(std::count(c.begin(), c.end(), "range2.Copy"), 1000);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(office.saved.at("/out/a.xls"), 2);
}

TEST_F(Transfer, ASucceedingRetryIsNotRepeated) {
    FakeOffice office(clipboard, {.documents = {{"/a.pub", pagesWithOneShape(1)}}});
    // Paste fails three times and then succeeds, giving four calls in all, with no further attempt
    // after the success.
    office.log->failuresLeft["sheet.Paste"] = 3;
    module.AppendTargetXL("/a.pub", "/out/a.xls", true, true);
    const auto& c = office.log->calls;
    EXPECT_EQ(std::count(c.begin(), c.end(), "Sheet1.Paste"), 4);
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace orrindale
