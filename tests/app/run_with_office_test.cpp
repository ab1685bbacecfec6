// The window's conversion run against the program's own Publisher and Excel servers: real
// documents in, real workbooks out, read back independently of the writer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "office/excel/workbook_reader.h"
#include "office/servers.h"
#include "ui/form1.h"
#include "ui/form1_test_support.h"

namespace orrindale {
namespace {

namespace fs = std::filesystem;
using test::FormHarness;
using test::TempFolder;
using ::testing::ElementsAre;

// Counts a workbook's sheets with the reader from office::excel's testing namespace. Every
// expected sheet count below is compared against this number.
int SheetCount(const std::string& path) {
    return office::excel::testing::sheetCountOf(path);
}

// One combination of options. The name becomes the test's suffix through the instantiation's name
// lambda. The map written must list every workbook the run makes, because the test compares the
// whole map.
struct LayoutCase {
    const char* name;
    bool singleWorkbook, toFolder;
    std::map<std::string, int> written;  // relative path -> sheets
};

// Adds FormHarness to the gtest fixture; it supplies the form, ui, clipboard and publisher used
// here. files is a temporary folder of its own for each test.
class OfficeRun : public ::testing::Test, public FormHarness {
  protected:
    void SetUp() override {
        // Registered again for every test: the servers share this test's clipboard.
        office::RegisterOfficeServers(clipboard);
        publisher.setSettlePause(0);
    }
    TempFolder files;
    // Copies a fixture to relative under the temporary folder and returns the full path, ready to
    // add to the list. Parent folders are made first because copy_file does not create them.
    // copy_file also throws if the target already exists, so each relative path can be used only
    // once per test.
    std::string copyFixture(const std::string& fixture, const std::string& relative) {
        const fs::path target = fs::path(files.path()) / relative;
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(ORRINDALE_FIXTURE_DIR) / fixture, target);
        return target.string();
    }
};

class RealOffice : public OfficeRun, public ::testing::WithParamInterface<LayoutCase> {};

// Runs two documents from different folders. The expected counts show that one document gives 1
// sheet and the other gives 3. The dot inside the second stem checks that only the last extension
// is replaced.
TEST_P(RealOffice, TwoDocumentsBecomeTheWorkbooksTheOptionsAskFor) {
    const LayoutCase& c = GetParam();
    form.ListView1.Add(copyFixture("one-page.pub", "first/one page.pub"));
    form.ListView1.Add(copyFixture("blank-middle-page.pub", "second/three.pages.pub"));
    form.setText1(files.folder("out") + "/");
    // The expected maps show what the options choose. Option5 gives one Converted.xls and Option6
    // gives one workbook per document. Option1 writes into the Text1 folder and Option2 writes
    // beside the document.
    c.singleWorkbook ? form.setOption5(true) : form.setOption6(true);
    c.toFolder ? form.setOption1(true) : form.setOption2(true);

    form.PushButton2_Click();

    EXPECT_THAT(ui.texts(), ElementsAre("Done."));
    std::map<std::string, int> written;
    // Walks the whole temporary folder, not just out, so a workbook written anywhere unexpected
    // makes the two maps differ.
    for (const auto& entry : fs::recursive_directory_iterator(files.path())) {
        if (entry.path().extension() == ".xls") {
            const std::string rel = fs::relative(entry.path(), files.path()).string();
            written[rel] = SheetCount(entry.path().string());
        }
    }
    EXPECT_EQ(written, c.written);
}

// In the single-workbook cases, Converted.xls holds 1 + 3 = 4 sheets. When it is not written to
// the folder, it lands beside the last document listed (second/). In the one-per-document cases
// each workbook keeps its document's stem.
INSTANTIATE_TEST_SUITE_P(
    Combinations, RealOffice,
    ::testing::Values(
        LayoutCase{"SingleWorkbookInTheFolder", true, true, {{"out/Converted.xls", 4}}},
        LayoutCase{
            "SingleWorkbookBesideTheLastDocument", true, false, {{"second/Converted.xls", 4}}},
        LayoutCase{"OneWorkbookEachInTheFolder",
                   false,
                   true,
                   {{"out/one page.xls", 1}, {"out/three.pages.xls", 3}}},
        LayoutCase{"OneWorkbookEachBesideItsDocument",
                   false,
                   false,
                   {{"first/one page.xls", 1}, {"second/three.pages.xls", 3}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Lists a non-OLE file, a good file and an empty file, in that order. Option6 and Option2 put each
// workbook beside its document, in in/.
TEST_F(OfficeRun, DamagedDocumentsAreNamedAndTheOthersStillConverted) {
    const std::string notOle = copyFixture("not-ole.pub", "in/not-ole.pub");
    const std::string good = copyFixture("one-page.pub", "in/good.pub");
    const std::string empty = copyFixture("empty.pub", "in/empty.pub");
    for (const auto& p : {notOle, good, empty}) {
        form.ListView1.Add(p);
    }
    form.setOption6(true);
    form.setOption2(true);

    form.PushButton2_Click();

    ASSERT_FALSE(ui.messages.empty());
    const std::string done = ui.messages.back().text;
    // The final message puts the error report after "Done." and a blank line.
    EXPECT_THAT(done, ::testing::StartsWith("Done.\r\n\r\nError #083620:"));
    // FailedFiles keeps the list's order and leaves out the document that converted.
    EXPECT_THAT(form.FailedFiles(), ElementsAre(notOle, empty));
    EXPECT_EQ(SheetCount(files.sub("in/good.xls")), 1);
    // The failures were reported as they happened, before the final message.
    EXPECT_GE(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages.front().caption, "Application Error");
}

TEST_F(OfficeRun, SameNamesAreNumberedAndAnOlderWorkbookOutlivesItsDamagedDocument) {
    const std::string a = copyFixture("one-page.pub", "one/Report.pub");
    const std::string b = copyFixture("blank-middle-page.pub", "two/Report.pub");
    const std::string broken = copyFixture("not-ole.pub", "three/Broken.pub");
    const std::string out = files.folder("out");
    files.file("out/Broken.xls", "an older workbook");
    for (const auto& p : {a, b, broken}) {
        form.ListView1.Add(p);
    }
    form.setText1(out);
    form.setOption6(true);
    form.setOption1(true);

    form.PushButton2_Click();

    EXPECT_EQ(SheetCount(files.sub("out/Report.xls")), 1);
    EXPECT_EQ(SheetCount(files.sub("out/Report (2).xls")), 3);
    // Reads back the older file's first line. If the failed conversion had replaced or removed the
    // file, this check would fail.
    std::ifstream older(files.sub("out/Broken.xls"));
    std::string text;
    std::getline(older, text);
    EXPECT_EQ(text, "an older workbook");
    EXPECT_THAT(form.FailedFiles(), ElementsAre(broken));
    std::set<std::string> names;
    // The folder must hold exactly these three names, so nothing partial is left behind by the
    // damaged document.
    for (const auto& entry : fs::directory_iterator(out)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"Broken.xls", "Report (2).xls", "Report.xls"}));
}

}  // namespace
}  // namespace orrindale
