/*
 * Drives Form1 through FormHarness, which records message boxes, pointer changes, progress
 * updates, stored settings and folder dialogs, with FakeOffice standing in for the office
 * applications and counting their instances and saved workbooks. The start-up tests put values in
 * the store, call Form_Load, and check the restored options, the output folder and the report each
 * failing step produces. The option and browse tests check that each click writes both keys of its
 * pair and what the field keeps. The run tests build documents in a temporary folder, call
 * startOffice before any click, choose a layout with select, click PushButton2 and compare saved
 * workbooks, file contents and the final message. ui.onProcessEvents lets a test act in the middle
 * of a conversion: clicking again, editing the list or dropping files.
 */
#include "ui/form1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/contact.h"
#include "support/paths.h"
#include "test_doubles/fake_office.h"
#include "ui/form1_test_support.h"

namespace orrindale {
namespace {

using test::FakeDocument;
using test::FakeOffice;
using test::FakeOfficeOptions;
using test::FakeShape;
using test::FormHarness;
using test::TempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Messages are compared whole, so these texts must match Form1's exactly; the two Excel texts
// differ because one comes from the installation check and one from the run itself.
const std::string kDone = "Done.";
const std::string kNoFiles = "No files added.";
const std::string kNoFolder = "Folder does not exist. Please select another folder.";
const std::string kNoExcelRun =
    "Excel is not installed on this computer. You need to have it installed to use this feature.";
const std::string kNoExcelCheck =
    "Excel is not installed on this computer. You need to have it installed to use this software "
    "without error.";

// Builds a fake document of count pages, each holding one shape whose text is "p1", "p2" and so
// on; the page count is what a saved workbook reports as sheets, so Pages(2) gives "workbook of 2
// sheets".
FakeDocument Pages(int count) {
    FakeDocument doc;
    for (int i = 1; i <= count; ++i) {
        doc.push_back({FakeShape{1, {}, "p" + std::to_string(i)}});
    }
    return doc;
}

// Reads a whole file as bytes; when the file is missing the copy fails and the result is an empty
// string.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Hidden names a run may have left in a folder (old workbooks moved aside, temporary files).
std::vector<std::string> HiddenLeftovers(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind starting at 0 only looks at the start, so this is a prefix test: ".~a.xls.3.kept"
        // counts and "a.xls" does not.
        if (name.rfind(".~", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// Tests match this with HasSubstr, so only the load path and line number must agree, not the error
// text before them.
std::string LoadReport(int line) {
    return std::string(Form1::kLoadPath) + "at line " + std::to_string(line);
}

// ---------------------------------------------------------------- start-up

struct Startup : ::testing::Test, FormHarness {
    // As a member it is built after the FormHarness base, so it can share the harness clipboard;
    // its default options serve the application checks in Form_Load.
    FakeOffice office{clipboard, {}};
};

TEST_F(Startup, FirstStartWithAnEmptyStoreShowsTheDesignSelectionAndTheDesktop) {
    form.Form_Load();

    // Should a message appear, the streamed text puts the first one in the failure output.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
    EXPECT_EQ(form.caption(), "Orrindale");
    EXPECT_TRUE(form.Option1());
    EXPECT_FALSE(form.Option2());
    EXPECT_TRUE(form.Option5());
    EXPECT_FALSE(form.Option6());
    EXPECT_TRUE(form.Frame1Enabled());
    const std::string desktop = GetDesktopFolder();
    EXPECT_EQ(form.Text1(), desktop);
    // The desktop path ends in '/', so file names can be appended to it directly.
    EXPECT_EQ(desktop.back(), '/');
    EXPECT_EQ(form.columnHeader(), " Publisher File(s)");
    EXPECT_EQ(form.columnWidthTwips(), 7000);
    EXPECT_EQ(form.ListView1.Count(), 0);
    EXPECT_EQ(form.ProgressText(), "Progress Bar");
    EXPECT_EQ(form.ProgressValue(), 0);
    // Restoring the field stores it at once, so the key exists after the first start.
    EXPECT_EQ(stored("Output Folder"), desktop);
    // Restoring the options is not a click: nothing else was written.
    EXPECT_FALSE(stored("Option1").has_value());
    EXPECT_FALSE(ui.ended);
}

// stored pairs are written to the store before Form_Load; reportedLines gives, in order, the line
// each "Type mismatch" report must name, and an empty list means no message at all.
struct RestoreCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> stored;
    bool option1, option2, option5, option6, frame1;
    std::vector<int> reportedLines;
};

class Restore : public Startup, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(Restore, RestoresTheOptionsAsStored) {
    const RestoreCase& c = GetParam();
    for (const auto& [key, value] : c.stored) {
        store(key, value);
    }
    form.Form_Load();

    EXPECT_EQ(form.Option1(), c.option1);
    EXPECT_EQ(form.Option2(), c.option2);
    EXPECT_EQ(form.Option5(), c.option5);
    EXPECT_EQ(form.Option6(), c.option6);
    EXPECT_EQ(form.Frame1Enabled(), c.frame1);
    // Exactly one report per unreadable value, in the order the values are read.
    ASSERT_EQ(ui.messages.size(), c.reportedLines.size());
    for (std::size_t i = 0; i < c.reportedLines.size(); ++i) {
        EXPECT_EQ(ui.messages[i].caption, "Application Error");
        EXPECT_EQ(ui.messages[i].icon, MessageIcon::Warning);
        EXPECT_THAT(ui.messages[i].text, HasSubstr(LoadReport(c.reportedLines[i])));
        EXPECT_THAT(ui.messages[i].text, testing::StartsWith("Type mismatch\r\n"));
    }
}

// Values are read as truth values regardless of case ("true", "FALSE"), and numbers count as true
// unless 0, as "-1" and "2" show. When both keys of a pair are true the later one wins; when both
// are false neither option is set. Frame1 follows Option1 in every case. An unreadable value
// ("yes", "", "x") is reported at its line and leaves that option at its default, so a readable
// Option2 can still win over it.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, Restore,
    ::testing::Values(
        RestoreCase{"SecondSaveOption",
                    {{"Option1", "False"}, {"Option2", "True"}},
                    false,
                    true,
                    true,
                    false,
                    false,
                    {}},
        RestoreCase{
            "BothTrueLaterWins",
            {{"Option1", "True"}, {"Option2", "True"}, {"Option5", "True"}, {"Option6", "true"}},
            false,
            true,
            false,
            true,
            false,
            {}},
        RestoreCase{
            "BothFalseNeither",
            {{"Option1", "False"}, {"Option2", "FALSE"}, {"Option5", "0"}, {"Option6", "0"}},
            false,
            false,
            false,
            false,
            false,
            {}},
        RestoreCase{"NumbersAreTruthValues",
                    {{"Option1", "0"}, {"Option2", "-1"}, {"Option6", "2"}},
                    false,
                    true,
                    false,
                    true,
                    false,
                    {}},
        RestoreCase{"UnreadableOption1KeepsTheDesignSelection",
                    {{"Option1", "yes"}},
                    true,
                    false,
                    true,
                    false,
                    true,
                    {138}},
        RestoreCase{"UnreadableOption1ThenOption2Wins",
                    {{"Option1", "yes"}, {"Option2", "True"}},
                    false,
                    true,
                    true,
                    false,
                    false,
                    {138}},
        RestoreCase{"UnreadableImportOptions",
                    {{"Option5", ""}, {"Option6", "x"}},
                    true,
                    false,
                    true,
                    false,
                    true,
                    {148, 150}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// An empty stored folder is a real value: Form_Load does not replace it with the desktop and
// stores it back unchanged.
TEST_F(Startup, AStoredEmptyOutputFolderStaysEmpty) {
    store("Output Folder", "");
    form.Form_Load();
    EXPECT_EQ(form.Text1(), "");
    EXPECT_EQ(stored("Output Folder"), "");
}

TEST_F(Startup, StepsRunInOrderAndAFailingStepIsReportedWithItsLine) {
    // The cursor file must exist in the program folder for the cursor step to run at all.
    programFolder.file("HAND-M.CUR");
    std::vector<std::string> steps;
    StartupHooks& h = form.startupHooks();
    h.applyWindowSkin = [&] { steps.push_back("skin"); };
    // The title step already sees the caption set; its throw is reported but does not stop the
    // steps after it.
    h.setAppTitle = [&] {
        steps.push_back("title:" + form.caption());
        throw std::runtime_error("no title");
    };
    h.loadCustomPointerImage = [&](const std::string& file) { steps.push_back("cursor:" + file); };
    h.maybeOpenHomePage = [&] { steps.push_back("home"); };
    h.recordSampleList = [&] { steps.push_back("samples"); };  // leaves "Snapshot" empty
    h.checkPublisherInstalled = [&] { steps.push_back("publisher:" + form.Text1()); };
    h.checkExcelInstalled = [&] { steps.push_back("excel"); };

    form.Form_Load();

    // "samples" appears twice because the hook leaves Snapshot empty, so the sample list is
    // reached a second time; the Publisher check already sees Text1 holding the desktop folder.
    EXPECT_THAT(
        steps,
        ElementsAre("skin", "title:Orrindale", "cursor:" + programFolder.path() + "/HAND-M.CUR",
                    "home", "samples", "samples", "publisher:" + GetDesktopFolder(), "excel"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "no title\r\n" + LoadReport(102) +
                                       "\r\rPlease email screenshot of this message to " +
                                       std::string(contact::kSupportEmail));
    // The failing title step does not keep the cursor image from being set.
    EXPECT_EQ(form.customPointerImage(), programFolder.path() + "/HAND-M.CUR");
}

TEST_F(Startup, SampleListIsRecordedOnlyWhileTheSnapshotIsEmpty) {
    int recordings = 0;
    form.startupHooks().recordSampleList = [&] {
        ++recordings;
        store("Snapshot", "abc");
    };
    // Once the first recording stores "abc" under Snapshot, neither a later pass in this load nor
    // a second Form_Load records the list again.
    form.Form_Load();
    EXPECT_EQ(recordings, 1);
    form.Form_Load();
    EXPECT_EQ(recordings, 1);
}

TEST_F(Startup, WithoutACursorFileTheWindowHasNoCustomImage) {
    bool loaded = false;
    form.startupHooks().loadCustomPointerImage = [&](const std::string&) { loaded = true; };
    form.Form_Load();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(form.customPointerImage(), "");
    // Even with no image loaded, hovering a button still switches to Custom mode.
    form.PushButton_MouseMove(4);
    EXPECT_EQ(ui.mode, PointerMode::Custom);
}

TEST_F(Startup, AnUnreadableCursorFileIsReportedAtLine106) {
    programFolder.file("HAND-M.CUR");
    form.startupHooks().loadCustomPointerImage = [](const std::string&) {
        throw std::runtime_error("Invalid picture");
    };
    form.Form_Load();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_THAT(ui.messages[0].text, HasSubstr(LoadReport(106)));
    EXPECT_EQ(form.customPointerImage(), "");
}

TEST(StartupWithoutOffice, NeitherApplicationShowsBothAdvicesAndEndsTheProgram) {
    FormHarness h;
    // The designated initialisers leave documents empty and mark both applications as missing.
    FakeOffice office{h.clipboard,
                      {.documents = {}, .publisherInstalled = false, .excelInstalled = false}};
    h.form.Form_Load();
    // Exactly two messages: the Publisher advice first, then the one holding Error 842001, after
    // which the program has been ended.
    ASSERT_EQ(h.ui.messages.size(), 2u);
    EXPECT_THAT(h.ui.messages[0].text, HasSubstr("Publisher is not installed"));
    EXPECT_THAT(h.ui.messages[1].text, HasSubstr("Error 842001."));
    EXPECT_TRUE(h.ui.ended);
}

TEST(Shutdown, ClosingTheWindowEndsTheProgram) {
    FormHarness h;
    h.form.Form_Unload();
    EXPECT_TRUE(h.ui.ended);
}

// ---------------------------------------------------------------- pointer feedback

struct HoverCase {
    // move calls one mouse-move handler on the form; expected is the mode it must leave from
    // either starting mode.
    const char* name;
    std::function<void(Form1&)> move;
    PointerMode expected;
};

class Hover : public ::testing::TestWithParam<HoverCase> {};

// Each starting mode gets a fresh harness so nothing carries over; while the hourglass shows, the
// handler must neither change the mode nor record any pointer change.
TEST_P(Hover, SetsItsModeUnlessBusy) {
    const HoverCase& c = GetParam();
    for (PointerMode start : {PointerMode::Default, PointerMode::Custom}) {
        FormHarness h;
        h.ui.mode = start;
        c.move(h.form);
        EXPECT_EQ(h.ui.mode, c.expected);
    }
    FormHarness busy;
    busy.ui.mode = PointerMode::Hourglass;
    c.move(busy.form);
    EXPECT_EQ(busy.ui.mode, PointerMode::Hourglass);
    EXPECT_TRUE(busy.ui.pointerChanges.empty());
}

// Buttons of any index ask for Custom, while the window, the frames, the field and the list ask
// for Default.
INSTANTIATE_TEST_SUITE_P(
    Surfaces, Hover,
    ::testing::Values(
        HoverCase{"Window", [](Form1& f) { f.Form_MouseMove(); }, PointerMode::Default},
        HoverCase{"Frame1", [](Form1& f) { f.Frame1_MouseMove(); }, PointerMode::Default},
        HoverCase{"Frame2", [](Form1& f) { f.Frame2_MouseMove(); }, PointerMode::Default},
        HoverCase{"Frame5", [](Form1& f) { f.Frame5_MouseMove(); }, PointerMode::Default},
        HoverCase{"Text1", [](Form1& f) { f.Text1_MouseMove(); }, PointerMode::Default},
        HoverCase{"List", [](Form1& f) { f.ListView1_MouseMove(3, 3); }, PointerMode::Default},
        HoverCase{"Button1", [](Form1& f) { f.PushButton_MouseMove(1); }, PointerMode::Custom},
        HoverCase{"Button2", [](Form1& f) { f.PushButton_MouseMove(2); }, PointerMode::Custom},
        HoverCase{"Button7", [](Form1& f) { f.PushButton_MouseMove(7); }, PointerMode::Custom}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ---------------------------------------------------------------- options

struct Options : ::testing::Test, FormHarness {};

TEST_F(Options, SaveOptionsStoreBothKeysAndSwitchTheFolderGroup) {
    form.setText1("/data/out/");
    // The option is set first and its click handler called after it, so the handler sees the new
    // selection when it stores the pair.
    form.setOption2(true);
    form.Option2_Click();
    // Clicking one save option writes both keys as the strings "False" and "True"; Option2 turns
    // Frame1 off, Option1 turns it back on, and the field's path stays as it was both times.
    EXPECT_EQ(stored("Option1"), "False");
    EXPECT_EQ(stored("Option2"), "True");
    EXPECT_FALSE(form.Frame1Enabled());
    EXPECT_EQ(form.Text1(), "/data/out/");

    form.setOption1(true);
    form.Option1_Click();
    EXPECT_EQ(stored("Option1"), "True");
    EXPECT_EQ(stored("Option2"), "False");
    EXPECT_TRUE(form.Frame1Enabled());
    EXPECT_EQ(form.Text1(), "/data/out/");
}

TEST_F(Options, ImportOptionsStoreBothKeysAndSwitchNothing) {
    form.setOption6(true);
    // The import options also write both keys of their pair, but they leave Frame1 as it is.
    form.Option6_Click();
    EXPECT_EQ(stored("Option5"), "False");
    EXPECT_EQ(stored("Option6"), "True");
    form.setOption5(true);
    form.Option5_Click();
    EXPECT_EQ(stored("Option5"), "True");
    EXPECT_EQ(stored("Option6"), "False");
    EXPECT_TRUE(form.Frame1Enabled());
}

TEST_F(Options, EveryChangeOfTheFieldIsStored) {
    // The field is stored on every change made through setText1, the empty text included.
    form.setText1("/a");
    EXPECT_EQ(stored("Output Folder"), "/a");
    form.setText1("");
    EXPECT_EQ(stored("Output Folder"), "");
}

struct BrowseCase {
    // answer is what the folder dialog returns, "" standing for a cancel; text1 is the field
    // afterwards and lastFolderDot the stored value afterwards.
    const char* name;
    std::string answer;
    std::string text1;
    std::optional<std::string> lastFolderDot;
};

class Browse : public ::testing::TestWithParam<BrowseCase> {};

TEST_P(Browse, PicksTheOutputFolder) {
    const BrowseCase& c = GetParam();
    FormHarness h;
    // The stored LastFolderDot gives the dialog its starting folder.
    h.store("LastFolderDot", "/previous");
    h.form.setText1("/before/");
    h.dialogs.folderAnswers.push_back(c.answer);

    h.form.PushButton7_Click();

    ASSERT_EQ(h.dialogs.folderRequests.size(), 1u);
    EXPECT_EQ(h.dialogs.folderRequests[0].title, "Please select folder:");
    EXPECT_EQ(h.dialogs.folderRequests[0].initialFolder, "/previous");
    EXPECT_EQ(h.form.Text1(), c.text1);
    EXPECT_EQ(h.stored("Output Folder"), c.text1);
    EXPECT_EQ(h.stored("LastFolderDot"), c.lastFolderDot);
    EXPECT_TRUE(h.ui.messages.empty());
}

// The field gets a trailing '/' unless the answer already is "/", while LastFolderDot keeps the
// answer as returned; a cancel leaves the field, "Output Folder" and LastFolderDot unchanged.
INSTANTIATE_TEST_SUITE_P(Answers, Browse,
                         ::testing::Values(BrowseCase{"FolderGetsASeparator", "/home/u/out",
                                                      "/home/u/out/", "/home/u/out"},
                                           BrowseCase{"RootStaysAsReturned", "/", "/", "/"},
                                           BrowseCase{"UnicodeAndBlanks", "/tmp/Bücher und Ω",
                                                      "/tmp/Bücher und Ω/", "/tmp/Bücher und Ω"},
                                           BrowseCase{"CancelChangesNothing", "", "/before/",
                                                      "/previous"}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// ---------------------------------------------------------------- the conversion run

struct Run : ::testing::Test, FormHarness {
    // files holds both the documents and the workbooks; office stays null until startOffice, so
    // each test sets its options first and may change them later through office->options.
    TempFolder files;
    std::unique_ptr<FakeOffice> office;

    void startOffice(FakeOfficeOptions options) {
        options.writeSavedFiles = true;  // the run checks that a saved workbook is there
        office = std::make_unique<FakeOffice>(clipboard, std::move(options));
    }
    // singleWorkbook picks Option5, one workbook for every document, otherwise Option6, one
    // workbook each; toFolder picks Option1, saving in the field's folder, otherwise Option2,
    // saving beside each document.
    void select(bool singleWorkbook, bool toFolder) {
        singleWorkbook ? form.setOption5(true) : form.setOption6(true);
        toFolder ? form.setOption1(true) : form.setOption2(true);
    }
};

// Each click below clears just one failing precondition, so the messages show the order of the
// checks: the list, the import option, the folder, Excel, then Publisher.
TEST_F(Run, PreconditionsAreCheckedInOrderAndEachEndsTheRun) {
    startOffice({.documents = {}, .publisherInstalled = false, .excelInstalled = false});
    form.setText1("/no/such/folder/");

    form.PushButton2_Click();  // empty list
    EXPECT_THAT(ui.texts(), ElementsAre(kNoFiles));
    EXPECT_FALSE(form.IsConverting);

    form.ListView1.Add(files.file("a.pub"));
    ui.messages.clear();
    // Clearing Option5 while Option6 was never set leaves the import pair with no selection.
    form.setOption5(false);  // an import group without a selection
    form.PushButton2_Click();
    EXPECT_THAT(ui.texts(), ElementsAre(Form1::kNoOptionMessage));
    form.setOption5(true);

    ui.messages.clear();
    form.PushButton2_Click();  // Option1 with a folder that does not exist
    EXPECT_THAT(ui.texts(), ElementsAre(kNoFolder));

    ui.messages.clear();
    form.setText1(files.path());
    form.PushButton2_Click();  // no Excel: the check's message, then the run's
    EXPECT_THAT(ui.texts(), ElementsAre(kNoExcelCheck, kNoExcelRun));

    ui.messages.clear();
    // The fake reads its options when it is called, so this change takes effect for the next
    // click.
    office->options.excelInstalled = true;
    form.PushButton2_Click();  // no Publisher: the report for line 112, then Error #2042
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].caption, "Application Error");
    EXPECT_THAT(ui.messages[0].text,
                HasSubstr("in Tessaly2021/08/31.Form1.PushButton2_Click at line 112"));
    EXPECT_EQ(ui.messages[1].text,
              "Error #2042: Could not run Publisher VBA.\r\n\r\nPlease email " +
                  std::string(contact::kSupportEmail) +
                  " with a screenshot of this message if you have any questions.");
    // Unlike the report before it, the Error #2042 message has an empty caption.
    EXPECT_EQ(ui.messages[1].caption, "");
    EXPECT_EQ(form.ProgressText(), "Progress Bar");
    EXPECT_EQ(form.ProgressValue(), 0);
    EXPECT_EQ(ui.mode, PointerMode::Default);

    EXPECT_FALSE(form.IsConverting);
    // After all five refusals nothing was started or saved and the list still holds its one entry.
    EXPECT_EQ(office->publisherInstances, 0);
    EXPECT_TRUE(office->saved.empty());
    EXPECT_EQ(form.ListView1.Count(), 1);
}

// With Option2 the field's folder is never checked, so a missing folder does not stop the run, and
// the workbook lands beside the document as in/Converted.xls.
TEST_F(Run, WithTheSecondSaveOptionAMissingFolderIsNoError) {
    const std::string a = files.file("in/a.pub");
    startOffice({.documents = {{a, Pages(1)}}});
    form.ListView1.Add(a);
    form.setText1("/no/such/folder/");
    select(true, false);
    form.PushButton2_Click();
    EXPECT_THAT(ui.texts(), ElementsAre(kDone));
    EXPECT_EQ(office->saved.count(files.sub("in/Converted.xls")), 1u);
}

struct LayoutCase {
    const char* name;
    // saved maps each expected workbook to its sheet count; excelInstances counts the workbooks
    // created, not the run's Excel check.
    bool singleWorkbook, toFolder;
    // Saved workbook (relative to the temporary folder) -> sheet count.
    std::map<std::string, int> saved;
    int excelInstances;
};

class RunLayout : public Run, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(RunLayout, TwoDocumentsLandWhereTheOptionsSay) {
    const LayoutCase& c = GetParam();
    // "annual.report.pub" keeps its inner dot and becomes "annual.report.xls", while ".hidden",
    // whose only dot leads the name, becomes ".hidden.xls".
    const std::string a = files.file("one/annual.report.pub");
    const std::string b = files.file("two/.hidden");
    const std::string out = files.folder("out");
    // Old results are replaced; where the run saves nothing, they stay.
    for (const char* old : {"out/Converted.xls", "one/Converted.xls", "two/Converted.xls",
                            "out/annual.report.xls", "out/.hidden.xls"}) {
        files.file(old, "old");
    }
    startOffice({.documents = {{a, Pages(2)}, {b, Pages(3)}}});
    form.ListView1.Add(a);
    form.ListView1.Add(b);
    form.setText1(out + "/");  // the doubled separator is repaired
    select(c.singleWorkbook, c.toFolder);

    form.PushButton2_Click();

    EXPECT_THAT(ui.texts(), ElementsAre(kDone));
    std::map<std::string, int> expected;
    for (const auto& [rel, sheets] : c.saved) {
        expected[files.sub(rel)] = sheets;
    }
    EXPECT_EQ(office->saved, expected);
    EXPECT_EQ(office->excelInstances, c.excelInstances + 1);  // + the run's check
    EXPECT_EQ(office->publisherInstances, 1 + 2);             // the test instance + one each
    for (const auto& [rel, sheets] : c.saved) {
        EXPECT_EQ(Contents(files.sub(rel)), "workbook of " + std::to_string(sheets) + " sheets")
            << rel << " was not replaced";
    }
    for (const char* old : {"out/Converted.xls", "one/Converted.xls", "two/Converted.xls",
                            "out/annual.report.xls", "out/.hidden.xls"}) {
        if (c.saved.count(old) == 0) {
            EXPECT_EQ(Contents(files.sub(old)), "old") << old << " was touched";
        }
    }
    EXPECT_THAT(HiddenLeftovers(files.path()), testing::IsEmpty());
    EXPECT_FALSE(form.IsConverting);
    EXPECT_EQ(ui.mode, PointerMode::Default);
    // Two documents give progress 50 and then 100, each with the document's name, and the bar is
    // reset to 0 and "Progress Bar" as the very last update.
    EXPECT_THAT(
        view.progress,
        testing::IsSupersetOf({std::pair<double, std::string>{50, "Processing: annual.report.pub"},
                               std::pair<double, std::string>{100, "Processing: .hidden"},
                               std::pair<double, std::string>{0, "Progress Bar"}}));
    EXPECT_EQ(view.progress.back(), (std::pair<double, std::string>{0, "Progress Bar"}));
}

// A single workbook holds 2 + 3 = 5 sheets and, when not saved to the folder, lands beside the
// last document in two/; one workbook each holds 2 and 3 sheets. Every listed name the run does
// not write keeps its "old" content.
INSTANTIATE_TEST_SUITE_P(
    Combinations, RunLayout,
    ::testing::Values(
        LayoutCase{"SingleWorkbookInTheFolder", true, true, {{"out/Converted.xls", 5}}, 1},
        LayoutCase{
            "SingleWorkbookBesideTheLastDocument", true, false, {{"two/Converted.xls", 5}}, 1},
        LayoutCase{"OneWorkbookEachInTheFolder",
                   false,
                   true,
                   {{"out/annual.report.xls", 2}, {"out/.hidden.xls", 3}},
                   2},
        LayoutCase{"OneWorkbookEachBesideItsDocument",
                   false,
                   false,
                   {{"one/annual.report.xls", 2}, {"two/.hidden.xls", 3}},
                   2}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(Run, ADocumentThatCannotBeOpenedIsListedAsFailed) {
    const std::string a = files.file("a.pub");
    const std::string broken = files.file("broken.pub");
    startOffice({.documents = {{a, Pages(1)}}});
    // broken.pub is not among the fake's documents, so opening it fails; listing it first shows
    // that the run goes on to a.pub.
    form.ListView1.Add(broken);
    form.ListView1.Add(a);
    select(false, false);

    form.PushButton2_Click();

    ASSERT_FALSE(ui.messages.empty());
    // The page transfer reported its failures itself; the run names the document at the end.
    EXPECT_EQ(ui.messages.back().text,
              "Done.\r\n\r\nError #083620:\r\nFollowing files: \r\n\r\n" + broken +
                  "\r\ncould not be open. \r\nPlease email screenshot of this message and some of "
                  "files to " +
                  std::string(contact::kSupportEmail));
    EXPECT_THAT(form.FailedFiles(), ElementsAre(broken));
    // With neither the single workbook nor the folder chosen, a.pub's workbook is a.xls beside it.
    EXPECT_EQ(office->saved.count(files.sub("a.xls")), 1u);

    // The next clean run starts with an empty failure list.
    form.ListView1.Remove(1);
    ui.messages.clear();
    form.PushButton2_Click();
    EXPECT_THAT(ui.texts(), ElementsAre(kDone));
}

TEST_F(Run, ASecondClickDuringTheRunDoesNothing) {
    const std::string a = files.file("a.pub");
    const std::string b = files.file("b.pub");
    startOffice({.documents = {{a, Pages(1)}, {b, Pages(1)}}});
    form.ListView1.Add(a);
    form.ListView1.Add(b);
    select(false, false);
    int clicksDuringRun = 0;
    // onProcessEvents runs each time the run yields to events; here it clicks Start again, three
    // times in all, while IsConverting is set.
    ui.onProcessEvents = [&] {
        if (form.IsConverting && clicksDuringRun < 3) {
            ++clicksDuringRun;
            form.PushButton2_Click();
        }
    };

    form.PushButton2_Click();

    EXPECT_EQ(clicksDuringRun, 3);
    EXPECT_THAT(ui.texts(), ElementsAre(kDone));
    EXPECT_EQ(office->saved.size(), 2u);
    // One Publisher for the test and one per document: the extra clicks started nothing more.
    EXPECT_EQ(office->publisherInstances, 3);
    EXPECT_FALSE(form.IsConverting);
}

TEST_F(Run, TheListRefusesRemovalWhileTheHourglassShows) {
    const std::string a = files.file("a.pub");
    const std::string b = files.file("b.pub");
    startOffice({.documents = {{a, Pages(1)}, {b, Pages(1)}}});
    form.ListView1.Add(a);
    form.ListView1.Add(b);
    select(false, false);
    // While the run is converting, each way of removing an entry, the key press, the double-click
    // and PushButton5, is tried, along with two hovers; the list must end as it began.
    ui.onProcessEvents = [&] {
        if (form.IsConverting) {
            form.ListView1.Select(1);
            form.ListView1_KeyDown(46, 0);
            form.ListView1_DblClick();
            form.PushButton5_Click();
            form.PushButton_MouseMove(2);  // the hourglass survives hovering
            form.Text1_MouseMove();
        }
    };

    form.PushButton2_Click();

    EXPECT_EQ(form.ListView1.Texts(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(office->saved.size(), 2u);
    // Only the run (and the page transfer it calls) switched the pointer: hourglass until the end.
    ASSERT_FALSE(ui.pointerChanges.empty());
    EXPECT_EQ(ui.pointerChanges.back(), PointerMode::Default);
    // With the final switch back to Default taken off, every earlier change must have been to the
    // hourglass.
    ui.pointerChanges.pop_back();
    EXPECT_THAT(ui.pointerChanges, testing::Each(PointerMode::Hourglass));
}

TEST_F(Run, ADocumentAddedDuringASingleWorkbookRunDoesNotKeepItUnsaved) {
    const std::string a = files.file("a.pub");
    const std::string b = files.file("b.pub");
    startOffice({.documents = {{a, Pages(1)}, {b, Pages(2)}}});
    form.ListView1.Add(a);
    select(true, false);
    ui.onProcessEvents = [&] {
        // Count() == 1 only holds until the drop, so b is dropped exactly once.
        if (form.ListView1.Count() == 1) {
            form.ListView1_OLEDragDrop({b});  // dropped while the run goes on
        }
    };

    form.PushButton2_Click();

    // The run converts what was listed when it started, and saves it.
    EXPECT_EQ(office->saved, (std::map<std::string, int>{{files.sub("Converted.xls"), 1}}));
    EXPECT_THAT(ui.texts(), ElementsAre(kDone));
    // The dropped document is in the list after the run but was not part of the workbook.
    EXPECT_EQ(form.ListView1.Count(), 2);
}

TEST_F(Run, EntriesRemovedDuringTheRunAreNotReplacedByTheLastDocument) {
    const std::string a = files.file("a.pub");
    const std::string b = files.file("b.pub");
    const std::string c = files.file("c.pub");
    startOffice({.documents = {{a, Pages(1)}, {b, Pages(1)}, {c, Pages(1)}}});
    for (const auto& p : {a, b, c}) {
        form.ListView1.Add(p);
    }
    select(false, false);
    ui.onProcessEvents = [&] {
        // Another handler cleared the busy mode (as the folder add does at its end) and the
        // user removed the last two entries meanwhile.
        if (form.ListView1.Count() == 3) {
            ui.mode = PointerMode::Default;
            form.ListView1.Select(3);
            form.ListView1_KeyDown(46, 0);
            form.ListView1.Select(2);
            form.ListView1_KeyDown(46, 0);
        }
    };

    form.PushButton2_Click();

    // Only a.xls is saved and Publisher is started once beyond the test instance, so the removed
    // entries are skipped, not filled with the last document.
    EXPECT_EQ(office->saved, (std::map<std::string, int>{{files.sub("a.xls"), 1}}));
    EXPECT_EQ(office->publisherInstances, 1 + 1);
    EXPECT_THAT(ui.texts(), ElementsAre(kDone));
}

TEST_F(Run, ASingleDocumentWithTheSingleWorkbookIsCreatedAndSavedInOneCall) {
    const std::string a = files.file("a.pub");
    startOffice({.documents = {{a, Pages(4)}}});
    form.ListView1.Add(a);
    form.setText1(files.path());
    select(true, true);
    form.PushButton2_Click();
    EXPECT_EQ(office->saved, (std::map<std::string, int>{{files.sub("Converted.xls"), 4}}));
    // One Excel instance for the run's check and one for the workbook, so the workbook for the
    // single document is not created twice.
    EXPECT_EQ(office->excelInstances, 2);
}

// ---------------------------------------------------------------- results and the user's files

struct KeepCase {
    // Each case fixes whether the document opens, whether SaveAs fails, whether an old target
    // exists beforehand and what the target must hold afterwards.
    const char* name;
    bool singleWorkbook;
    bool opens;            // the document can be opened
    bool saveFails;        // SaveAs fails
    bool oldExists;        // a workbook of the target's name is there before the run
    const char* expected;  // what the target holds afterwards; "" for no file
};

class RunKeepsTheOldWorkbook : public Run, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(RunKeepsTheOldWorkbook, UntilANewOneWithConvertedPagesIsSaved) {
    const KeepCase& c = GetParam();
    const std::string a = files.file("in/a.pub");
    // The target is Converted.xls for the single workbook and a.xls otherwise, beside the document
    // because select is called with toFolder false.
    const std::string target = files.sub(c.singleWorkbook ? "in/Converted.xls" : "in/a.xls");
    if (c.oldExists) {
        files.file(c.singleWorkbook ? "in/Converted.xls" : "in/a.xls", "old");
    }
    FakeOfficeOptions options{.writeSavedFiles = true};
    // Leaving the document out of the fake's list makes it fail to open.
    if (c.opens) {
        options.documents = {{a, Pages(2)}};
    }
    startOffice(options);
    if (c.saveFails) {
        // Naming "book.SaveAs" in the fake's failing set makes that call fail.
        office->log->failing.insert("book.SaveAs");
    }
    form.ListView1.Add(a);
    select(c.singleWorkbook, false);

    form.PushButton2_Click();

    if (std::string(c.expected).empty()) {
        EXPECT_FALSE(std::filesystem::exists(target));
    } else {
        EXPECT_EQ(Contents(target), c.expected);
    }
    EXPECT_THAT(HiddenLeftovers(files.path()), testing::IsEmpty());
    EXPECT_FALSE(form.IsConverting);
}

// An old workbook is only replaced by a saved one holding pages: a failed open or save keeps
// "old", and a document that cannot be opened leaves no empty workbook where none existed before.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunKeepsTheOldWorkbook,
    ::testing::Values(
        KeepCase{"ReplacedBySavedPages", false, true, false, true, "workbook of 2 sheets"},
        KeepCase{"KeptWhenTheDocumentCannotBeOpened", false, false, false, true, "old"},
        KeepCase{"NoEmptyWorkbookForADocumentThatCannotBeOpened", false, false, false, false, ""},
        KeepCase{"KeptWhenTheSaveFails", false, true, true, true, "old"},
        KeepCase{"SingleWorkbookReplacedBySavedPages", true, true, false, true,
                 "workbook of 2 sheets"},
        KeepCase{"SingleWorkbookKeptWhenTheSaveFails", true, true, true, true, "old"},
        KeepCase{"SingleWorkbookKeptWhenNoDocumentOpens", true, false, false, true, "old"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// notConverted counts the documents refused because their workbook would replace a listed
// document.
struct SourceCase {
    const char* name;
    bool singleWorkbook, toFolder;
    std::vector<std::string> listed;   // relative to the temporary folder; "out/" is the folder
    std::vector<std::string> written;  // workbooks expected to be written
    int notConverted;
};

class RunNeverReplacesADocument : public Run, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(RunNeverReplacesADocument, ItsTargetIsRefusedAndTheRunGoesOn) {
    const SourceCase& c = GetParam();
    files.folder("out");
    FakeOfficeOptions options{.writeSavedFiles = true};
    std::vector<std::string> listed;
    for (const std::string& rel : c.listed) {
        // Each document's text names its own path, so any overwrite shows up as changed contents.
        listed.push_back(files.file(rel, "document " + rel));
        options.documents[listed.back()] = Pages(1);
    }
    startOffice(options);
    for (const std::string& path : listed) {
        form.ListView1.Add(path);
    }
    form.setText1(files.sub("out"));
    select(c.singleWorkbook, c.toFolder);

    form.PushButton2_Click();

    for (const std::string& rel : c.listed) {
        EXPECT_EQ(Contents(files.sub(rel)), "document " + rel);
    }
    for (const std::string& rel : c.written) {
        EXPECT_EQ(Contents(files.sub(rel)), "workbook of 1 sheets") << rel;
    }
    const std::string& message = ui.messages.back().text;
    EXPECT_EQ(message.rfind("Done.", 0), 0u);
    std::size_t lines = 0;
    // The search restarts one past each hit, so every occurrence is counted once.
    for (std::size_t at = 0;
         (at = message.find("one of the documents being converted", at)) != std::string::npos;
         ++at) {
        ++lines;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(c.notConverted)) << message;
    EXPECT_THAT(form.FailedFiles(), testing::IsEmpty());  // none of them failed to open
    EXPECT_THAT(HiddenLeftovers(files.path()), testing::IsEmpty());
}

// In TheSingleWorkbook the listed out/Converted.xls is itself the one workbook's target, so both
// documents are refused: two notices and nothing written.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunNeverReplacesADocument,
    ::testing::Values(
        // A Publisher document named .xls would be its own workbook.
        SourceCase{"ADocumentNamedLikeItsWorkbook",
                   false,
                   false,
                   {"in/report.xls", "in/b.pub"},
                   {"in/b.xls"},
                   1},
        // Both documents of the folder target out/a.xls, which is the second of them: the
        // first is refused, the second numbered, as every later workbook of a name is.
        SourceCase{"AListedDocumentInTheOutputFolder",
                   false,
                   true,
                   {"in/a.pub", "out/a.xls", "in/c.pub"},
                   {"out/c.xls", "out/a (2).xls"},
                   1},
        SourceCase{"TheSingleWorkbook", true, true, {"in/a.pub", "out/Converted.xls"}, {}, 2}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(Run, ADocumentSpelledThroughALinkIsNotReplaced) {
    // out/a.xls is listed through a link; a.pub's workbook would be out/a.xls.
    const std::string a = files.file("in/a.pub");
    const std::string real = files.file("out/a.xls", "document");
    const std::string link = files.sub("in/link.pub");
    // The link's own name ends in .pub while it points at out/a.xls, so only resolving the link
    // shows that a.pub's workbook would replace a listed document.
    std::filesystem::create_symlink(real, link);
    startOffice({.documents = {{a, Pages(1)}, {link, Pages(1)}}, .writeSavedFiles = true});
    form.ListView1.Add(a);
    form.ListView1.Add(link);
    form.setText1(files.sub("out"));
    select(false, true);

    form.PushButton2_Click();

    EXPECT_EQ(Contents(real), "document");
    // The link's workbook is named after the link, not after its target.
    EXPECT_EQ(Contents(files.sub("out/link.xls")), "workbook of 1 sheets");
    EXPECT_THAT(ui.messages.back().text,
                HasSubstr(a + " was not converted: its workbook would replace " +
                          files.sub("out/a.xls") + ", one of the documents being converted."));
}

TEST_F(Run, DocumentsWithTheSameNameGetNumberedWorkbooksInOneFolder) {
    const std::string a = files.file("one/Report.pub");
    const std::string b = files.file("two/Report.pub");
    const std::string c = files.file("three/Report.pub");
    startOffice(
        {.documents = {{a, Pages(1)}, {b, Pages(2)}, {c, Pages(3)}}, .writeSavedFiles = true});
    for (const auto& p : {a, b, c}) {
        form.ListView1.Add(p);
    }
    form.setText1(files.folder("out"));
    select(false, true);

    // Numbering follows list order, giving (2) and (3) to the later documents of the same name;
    // the second run reuses those names and replaces the files rather than counting on to (4).
    for (int run = 1; run <= 2; ++run) {  // a second run replaces the same three workbooks
        office->saved.clear();
        form.PushButton2_Click();
        EXPECT_EQ(office->saved, (std::map<std::string, int>{{files.sub("out/Report.xls"), 1},
                                                             {files.sub("out/Report (2).xls"), 2},
                                                             {files.sub("out/Report (3).xls"), 3}}))
            << "run " << run;
        EXPECT_EQ(Contents(files.sub("out/Report (3).xls")), "workbook of 3 sheets");
        EXPECT_EQ(ui.messages.back().text, kDone);
    }
    EXPECT_THAT(HiddenLeftovers(files.path()), testing::IsEmpty());
}

TEST_F(Run, AnUnsavedSingleWorkbookConvertsNoneOfItsDocumentsAndSaysWhy) {
    const std::string a = files.file("a.pub");
    const std::string b = files.file("b.pub");
    const std::string c = files.file("c.pub");
    startOffice(
        {.documents = {{a, Pages(1)}, {b, Pages(1)}, {c, Pages(1)}}, .writeSavedFiles = true});
    // With every SaveAs failing, the single workbook can never be saved.
    office->log->failing.insert("book.SaveAs");
    for (const auto& p : {a, b, c}) {
        form.ListView1.Add(p);
    }
    form.setText1(files.path());
    select(true, true);

    form.PushButton2_Click();

    // The transfer's own report names the failing step; the end names every document.
    ASSERT_GE(ui.messages.size(), 2u);
    EXPECT_THAT(ui.messages[0].text, HasSubstr("AppendTargetXL at line 176"));
    // Every document gets the same reason, naming the workbook path and the fake's failure text.
    const std::string why = " was not converted: its workbook " + files.sub("Converted.xls") +
                            " could not be saved: Scripted failure of book.SaveAs.";
    EXPECT_EQ(ui.messages.back().text,
              "Done.\r\n\r\n" + a + why + "\r\n" + b + why + "\r\n" + c + why);
    EXPECT_THAT(form.FailedFiles(), testing::IsEmpty());  // each of them opened
    // No partly saved Converted.xls is left behind.
    EXPECT_FALSE(std::filesystem::exists(files.sub("Converted.xls")));
}

TEST_F(Run, EntriesRemovedAfterTheSaveDecisionStillLeaveTheSingleWorkbookSaved) {
    const std::string a = files.file("a.pub");
    const std::string b = files.file("b.pub");
    const std::string c = files.file("c.pub");
    startOffice(
        {.documents = {{a, Pages(2)}, {b, Pages(1)}, {c, Pages(1)}}, .writeSavedFiles = true});
    for (const auto& p : {a, b, c}) {
        form.ListView1.Add(p);
    }
    form.setText1(files.path());
    select(true, true);
    ui.onProcessEvents = [&] {
        // Inside the first document's transfer (it got "do not save yet"), the folder scan's
        // end clears the hourglass and the user removes the two later entries.
        if (office->publisherInstances == 2 && form.ListView1.Count() == 3) {
            ui.mode = PointerMode::Default;
            form.ListView1.Select(3);
            form.ListView1_KeyDown(46, 0);
            form.ListView1.Select(2);
            form.ListView1_KeyDown(46, 0);
        }
    };

    form.PushButton2_Click();

    ASSERT_EQ(form.ListView1.Count(), 1);
    // The saved workbook holds only a's 2 sheets; entries removed after the save decision do not
    // leave it unsaved.
    EXPECT_EQ(office->saved, (std::map<std::string, int>{{files.sub("Converted.xls"), 2}}));
    EXPECT_EQ(Contents(files.sub("Converted.xls")), "workbook of 2 sheets");
    EXPECT_THAT(ui.texts(), ElementsAre(kDone));
}

// What a killed run left where this run saves is put back when its name is free, and named in
// the message at the end otherwise, as pub2xls does.
TEST_F(Run, LeftoversOfAKilledRunWhereTheRunSavesArePutBackOrNamed) {
    const std::string a = files.file("a.pub");
    startOffice({.documents = {{a, Pages(1)}}, .writeSavedFiles = true});
    form.ListView1.Add(a);
    const std::string out = files.folder("out");
    // Three hidden leftovers: a kept old.xls whose name is free, a kept a.xls whose name this run
    // fills, and a half-written temporary file.
    files.file("out/.~old.xls.1.kept", "old");
    files.file("out/.~a.xls.3.kept", "older a");
    files.file("out/.~workbook-42.tmp", "half");
    form.setText1(out);
    select(false, true);

    form.PushButton2_Click();

    // old.xls is restored and its kept copy is gone, while the other two leftovers stay where they
    // are and are named in the final message.
    EXPECT_EQ(Contents(files.sub("out/old.xls")), "old");
    EXPECT_FALSE(std::filesystem::exists(files.sub("out/.~old.xls.1.kept")));
    EXPECT_EQ(Contents(files.sub("out/a.xls")), "workbook of 1 sheets");
    EXPECT_EQ(
        ui.messages.back().text,
        "Done.\r\n\r\n" + files.sub("out/.~a.xls.3.kept") +
            ": an older workbook an interrupted run kept aside (its name now holds a newer "
            "one).\r\n" +
            files.sub("out/old.xls") + ": put back from " + files.sub("out/.~old.xls.1.kept") +
            ", where an interrupted run had kept it.\r\n" + files.sub("out/.~workbook-42.tmp") +
            ": a workbook left half written by a run that was killed (or being written by "
            "another run).");
}

}  // namespace
}  // namespace orrindale
