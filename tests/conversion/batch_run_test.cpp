/*
 * Tests BatchRun, which drives a Publisher1 transfer over a list of documents, chooses a distinct
 * workbook name for each, and records, counts and reports every outcome. The calls come in a fixed
 * order per document: DistinctTarget picks the name, then either Skip records it or PrepareSave
 * readies the target and Transfer converts into it. Finish waits for saves that may still be
 * completing. Settled, Results and TakeSettledResults then expose the outcomes, and
 * ConvertedCount, SkippedCount and ReportLines summarise them. With writeSavedFiles, FakeOffice
 * writes real files, so the tests read what each target holds afterwards.
 */
#include "conversion/batch_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/deferred_saves.h"
#include "test_doubles/fake_office.h"
#include "test_doubles/scripted_ui.h"
#include "test_doubles/temp_folder.h"

namespace orrindale {
namespace {

// A skipped document keeps its target name in use, so a later document of the same name is
// numbered. The skip counts as skipped, not converted, and produces no report line.
TEST(BatchRun, ASkippedDocumentsTargetCountsAsWrittenSoTheNextOfItsNameIsNumbered) {
    test::ScriptedUi ui;
    MemoryClipboard clipboard;
    Publisher1 transfer(ui, clipboard);
    BatchRun run(transfer, PathStyle::Posix);
    run.AddSource("/in/a/Report.pub");
    run.AddSource("/in/b/Report.pub");
    EXPECT_EQ(run.DistinctTarget("/out/Report.xls"), "/out/Report.xls");
    run.Skip("/in/a/Report.pub", "/out/Report.xls");
    // "/out/Report.xls" was already handed out and recorded by Skip, so the next request for it is
    // numbered from 2.
    EXPECT_EQ(run.DistinctTarget("/out/Report.xls"), "/out/Report (2).xls");
    EXPECT_TRUE(run.Settled());
    ASSERT_EQ(run.Results().size(), 1u);
    EXPECT_EQ(run.Results()[0].outcome, BatchRun::Outcome::Skipped);
    EXPECT_EQ(run.Results()[0].target, "/out/Report.xls");
    EXPECT_EQ(run.SkippedCount(), 1);
    EXPECT_EQ(run.ConvertedCount(), 0);
    EXPECT_TRUE(run.ReportLines().empty());  // nothing went wrong with it
    EXPECT_TRUE(ui.messages.empty());
}

// TakeSettledResults hands the recorded results over and empties the list. The counts, the report
// lines and the names already used all stay.
TEST(BatchRun, ResultsHandedOverAreForgottenButStillCountedAndReported) {
    test::ScriptedUi ui;
    MemoryClipboard clipboard;
    Publisher1 transfer(ui, clipboard);
    BatchRun run(transfer, PathStyle::Posix);
    run.AddSource("/in/a.pub");
    run.AddSource("/in/b.xls");
    run.Skip("/in/x.pub", "/out/x.xls");
    run.PrepareSave("/in/b.xls");
    run.Transfer("/in/a.pub", "/in/b.xls", true, true);  // refused: it would replace a document
    ASSERT_TRUE(run.Settled());
    // Results come out in the order they were recorded: the skip first, then the refusal.
    const std::vector<BatchRun::DocumentResult> taken = run.TakeSettledResults();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].outcome, BatchRun::Outcome::Skipped);
    EXPECT_EQ(taken[1].outcome, BatchRun::Outcome::Refused);
    EXPECT_TRUE(run.Results().empty());
    // A second take returns nothing, because each result is handed over only once.
    EXPECT_TRUE(run.TakeSettledResults().empty());
    EXPECT_EQ(run.SkippedCount(), 1);
    EXPECT_EQ(run.ConvertedCount(), 0);
    EXPECT_EQ(run.ReportLines(),
              std::vector<std::string>{"/in/a.pub was not converted: its workbook would replace "
                                       "/in/b.xls, one of the documents being converted."});
    // What was handed over still counts as written: the name is numbered.
    EXPECT_EQ(run.DistinctTarget("/out/x.xls"), "/out/x (2).xls");
}

// Saves whose flush and rename finish on other threads: the fake Excel writes each workbook at
// once, and the test queues what the writer's last step would then report.
struct SavesAhead : ::testing::Test {
    test::TempFolder temp;
    // dir is declared after temp and initialised from it, so temp must already be constructed;
    // swapping the two members would read a folder that does not exist yet.
    std::filesystem::path dir = temp.dir();
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Reads the whole file in binary mode so its contents compare byte for byte with the expected
    // text.
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::ScriptedUi ui;
    MemoryClipboard clipboard;
};

// With saves allowed ahead, Transfer returns before a save finishes, so a.xls's failure is learnt
// only when Finish waits for it. a.xls then ends NotSaved with its old contents, and the error
// text appears in its report line.
TEST_F(SavesAhead, AFailureLearntLaterKeepsTheOldWorkbookAndIsReported) {
    std::ofstream(path("a.xls")) << "old workbook";
    test::FakeOffice office(clipboard, {.documents = {{"/in/a.pub", {{test::FakeShape{}}}},
                                                      {"/in/b.pub", {{test::FakeShape{}}}}},
                                        .writeSavedFiles = true});
    Publisher1 transfer(ui, clipboard);
    transfer.setSettlePause(0);
    DeferredSaves finishing(2);
    BatchRun run(transfer, PathStyle::Posix);
    run.AllowSavesAhead(2);
    // The save of a.xls will end with this error text, which the report line below quotes
    // verbatim.
    finishing.Add(path("a.xls"), [] { return std::string("the disk is full"); });
    for (const char* name : {"a", "b"}) {
        const std::string target = run.DistinctTarget(path(std::string(name) + ".xls"));
        run.PrepareSave(target);
        run.Transfer(std::string("/in/") + name + ".pub", target, true, true);
    }
    // Both saves may still be finishing: nothing is settled or reported yet.
    EXPECT_FALSE(run.Settled());
    EXPECT_TRUE(run.TakeSettledResults().empty());
    // Finish waits for every outstanding save; only after it is every result settled.
    run.Finish();
    ASSERT_TRUE(run.Settled());
    const std::vector<BatchRun::DocumentResult> results = run.TakeSettledResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, BatchRun::Outcome::NotSaved);
    EXPECT_EQ(results[1].outcome, BatchRun::Outcome::Converted);
    EXPECT_EQ(read(path("a.xls")), "old workbook");
    // The fake writes "workbook of 1 sheets" because b.pub has a single page.
    EXPECT_EQ(read(path("b.xls")), "workbook of 1 sheets");
    EXPECT_EQ(run.ReportLines(),
              std::vector<std::string>{"/in/a.pub was not converted: its workbook " +
                                       path("a.xls") + " could not be saved: the disk is full."});
}

// Names depend only on list order, so a rerun that skips existing files gives each source the name
// it had in the first run. Report, report and REPORT compare equal (ASCII case is ignored) and are
// numbered 1, 2, 3 in list order.
TEST_F(SavesAhead, ANameDependsOnTheListAloneSoARerunGivesEachDocumentItsWorkbook) {
    test::FakeOffice office(clipboard, {.documents = {{"/in/1/Report.pub", {{test::FakeShape{}}}},
                                                      {"/in/2/report.pub", {{test::FakeShape{}}}},
                                                      {"/in/3/REPORT.pub", {{test::FakeShape{}}}}},
                                        .writeSavedFiles = true});
    const std::vector<std::string> sources = {"/in/1/Report.pub", "/in/2/report.pub",
                                              "/in/3/REPORT.pub"};
    const std::vector<std::string> names = {path("Report.xls"), path("Report (2).xls"),
                                            path("Report (3).xls")};
    // Run 1: the first save fails when it finishes (a full disk). Its name stays its own.
    {
        Publisher1 transfer(ui, clipboard);
        transfer.setSettlePause(0);
        DeferredSaves finishing(2);
        BatchRun run(transfer, PathStyle::Posix);
        run.AllowSavesAhead(4);
        finishing.Add(path("Report.xls"), [] { return std::string("the disk is full"); });
        std::vector<std::string> targets;
        for (const std::string& source : sources) {
            targets.push_back(run.DistinctTarget(path("Report.xls")));
            run.PrepareSave(targets.back());
            run.Transfer(source, targets.back(), true, true);
        }
        run.Finish();
        EXPECT_EQ(targets, names);
        const std::vector<BatchRun::DocumentResult> results = run.TakeSettledResults();
        ASSERT_EQ(results.size(), 3u);
        EXPECT_EQ(results[0].outcome, BatchRun::Outcome::NotSaved);
        EXPECT_EQ(results[1].outcome, BatchRun::Outcome::Converted);
        // The failed save leaves no file under the first name, yet that name stays tied to the
        // first document.
        EXPECT_FALSE(std::filesystem::exists(names[0]));
    }
    // Run 2 skips what exists: exactly the first document is converted, under its own name.
    office.saved.clear();
    Publisher1 transfer(ui, clipboard);
    transfer.setSettlePause(0);
    BatchRun run(transfer, PathStyle::Posix);
    for (const std::string& source : sources) {
        const std::string target = run.DistinctTarget(path("Report.xls"));
        // "Report (2).xls" and "Report (3).xls" exist from run 1, so sources 2 and 3 are skipped.
        // "Report.xls" is missing, so source 1 is converted. DistinctTarget still numbers the
        // skipped ones, keeping every name in step with run 1.
        if (std::filesystem::exists(target)) {
            run.Skip(source, target);
        } else {
            run.PrepareSave(target);
            run.Transfer(source, target, true, true);
        }
    }
    run.Finish();
    EXPECT_EQ(run.ConvertedCount(), 1);
    EXPECT_EQ(run.SkippedCount(), 2);
    ASSERT_EQ(run.Results().size(), 3u);
    EXPECT_EQ(run.Results()[0].outcome, BatchRun::Outcome::Converted);
    EXPECT_EQ(run.Results()[0].target, names[0]);
    // Exactly one save happened in run 2, and it went to the first name.
    EXPECT_EQ(office.saved.size(), 1u);
    EXPECT_TRUE(office.saved.contains(names[0]));
}

// Whether any hidden file of a save (a workbook set aside, a temporary one) is in `folder`.
bool holdsHiddenFiles(const std::filesystem::path& folder) {
    // Only the folder's own entries are scanned, not its subfolders.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".~")) {
            return true;
        }
    }
    return false;
}

// Runs once with non-atomic and once with atomic replacement. "/in/bad.pub" is not among the
// fake's documents, so it cannot be read. It must end Failed, with bad.xls keeping its old
// contents at every step and no hidden file left behind.
TEST_F(SavesAhead, ADocumentThatCannotBeReadGetsNoWorkbookAndTheOldOneStays) {
    for (const bool atomic : {false, true}) {
        // The old workbook is rewritten and a new FakeOffice built on each pass, so the atomic
        // pass starts from the same state.
        std::ofstream(path("bad.xls")) << "old workbook";
        test::FakeOffice office(clipboard, {.documents = {{"/in/good.pub", {{test::FakeShape{}}}}},
                                            .writeSavedFiles = true});
        Publisher1 transfer(ui, clipboard);
        transfer.setSettlePause(0);
        DeferredSaves finishing(2);
        BatchRun run(transfer, PathStyle::Posix);
        run.SavesReplaceAtomically(atomic);
        run.AllowSavesAhead(4);
        for (const char* name : {"bad", "good"}) {
            const std::string target = run.DistinctTarget(path(std::string(name) + ".xls"));
            run.PrepareSave(target);
            run.Transfer(std::string("/in/") + name + ".pub", target, true, true);
            // At every step, while later saves may still be finishing.
            EXPECT_EQ(read(path("bad.xls")), "old workbook") << atomic;
        }
        // Checked before Finish: no save to bad.xls was ever started.
        EXPECT_FALSE(office.saved.contains(path("bad.xls"))) << atomic;
        run.Finish();
        EXPECT_EQ(read(path("bad.xls")), "old workbook") << atomic;
        EXPECT_EQ(read(path("good.xls")), "workbook of 1 sheets") << atomic;
        // No set-aside or temporary file remains once Finish has returned.
        EXPECT_FALSE(holdsHiddenFiles(dir)) << atomic;
        const std::vector<BatchRun::DocumentResult> results = run.TakeSettledResults();
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0].outcome, BatchRun::Outcome::Failed);
        EXPECT_EQ(results[1].outcome, BatchRun::Outcome::Converted);
    }
}

// A document with zero pages ends Empty. No save is made, so the old workbook stays and the report
// line says it has no pages.
TEST_F(SavesAhead, ADocumentWithoutPagesIsReportedAsEmptyAndGetsNoWorkbook) {
    std::ofstream(path("none.xls")) << "old workbook";
    test::FakeOffice office(clipboard,
                            {.documents = {{"/in/none.pub", {}}}, .writeSavedFiles = true});
    Publisher1 transfer(ui, clipboard);
    transfer.setSettlePause(0);
    BatchRun run(transfer, PathStyle::Posix);
    run.PrepareSave(path("none.xls"));
    run.Transfer("/in/none.pub", path("none.xls"), true, true);
    run.Finish();
    EXPECT_TRUE(office.saved.empty());
    EXPECT_EQ(read(path("none.xls")), "old workbook");
    ASSERT_EQ(run.Results().size(), 1u);
    EXPECT_EQ(run.Results()[0].outcome, BatchRun::Outcome::Empty);
    EXPECT_EQ(run.ConvertedCount(), 0);
    EXPECT_EQ(run.ReportLines(),
              std::vector<std::string>{"/in/none.pub was not converted: it has no pages."});
}

// With atomic replacement, PrepareSave leaves the old workbook where it is, and only the finished
// save replaces it. A folder occupying a target name is refused.
TEST_F(SavesAhead, WithAtomicSavesTheOldWorkbookIsNeverMovedAside) {
    std::ofstream(path("a.xls")) << "old workbook";
    test::FakeOffice office(
        clipboard, {.documents = {{"/in/a.pub", {{test::FakeShape{}}}}}, .writeSavedFiles = true});
    Publisher1 transfer(ui, clipboard);
    transfer.setSettlePause(0);
    BatchRun run(transfer, PathStyle::Posix);
    run.SavesReplaceAtomically(true);
    run.PrepareSave(path("a.xls"));
    EXPECT_EQ(read(path("a.xls")), "old workbook");
    // A workbook moved aside would appear here as a hidden ".~" file; its absence shows
    // PrepareSave left the target untouched.
    EXPECT_FALSE(holdsHiddenFiles(dir));
    run.Transfer("/in/a.pub", path("a.xls"), true, true);
    run.Finish();
    EXPECT_EQ(read(path("a.xls")), "workbook of 1 sheets");
    EXPECT_EQ(run.ConvertedCount(), 1);
    // A folder in the way is refused before anything is read.
    std::filesystem::create_directory(path("b.xls"));
    run.PrepareSave(path("b.xls"));
    run.Transfer("/in/a.pub", path("b.xls"), true, true);
    // Results().back() is the outcome of this second document, the latest one recorded.
    EXPECT_EQ(run.Results().back().outcome, BatchRun::Outcome::Refused);
}

}  // namespace
}  // namespace orrindale
