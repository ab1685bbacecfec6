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

TEST(BatchRun, ASkippedDocumentsTargetCountsAsWrittenSoTheNextOfItsNameIsNumbered) {
    test::ScriptedUi ui;
    MemoryClipboard clipboard;
    Publisher1 transfer(ui, clipboard);
    BatchRun run(transfer, PathStyle::Posix);
    run.AddSource("/in/a/Report.pub");
    run.AddSource("/in/b/Report.pub");
    EXPECT_EQ(run.DistinctTarget("/out/Report.xls"), "/out/Report.xls");
    run.Skip("/in/a/Report.pub", "/out/Report.xls");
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
    const std::vector<BatchRun::DocumentResult> taken = run.TakeSettledResults();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].outcome, BatchRun::Outcome::Skipped);
    EXPECT_EQ(taken[1].outcome, BatchRun::Outcome::Refused);
    EXPECT_TRUE(run.Results().empty());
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
    std::filesystem::path dir = temp.dir();
    std::string path(const std::string& name) const { return (dir / name).string(); }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::ScriptedUi ui;
    MemoryClipboard clipboard;
};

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
    finishing.Add(path("a.xls"), [] { return std::string("the disk is full"); });
    for (const char* name : {"a", "b"}) {
        const std::string target = run.DistinctTarget(path(std::string(name) + ".xls"));
        run.PrepareSave(target);
        run.Transfer(std::string("/in/") + name + ".pub", target, true, true);
    }
    // Both saves may still be finishing: nothing is settled or reported yet.
    EXPECT_FALSE(run.Settled());
    EXPECT_TRUE(run.TakeSettledResults().empty());
    run.Finish();
    ASSERT_TRUE(run.Settled());
    const std::vector<BatchRun::DocumentResult> results = run.TakeSettledResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, BatchRun::Outcome::NotSaved);
    EXPECT_EQ(results[1].outcome, BatchRun::Outcome::Converted);
    EXPECT_EQ(read(path("a.xls")), "old workbook");
    EXPECT_EQ(read(path("b.xls")), "workbook of 1 sheets");
    EXPECT_EQ(run.ReportLines(),
              std::vector<std::string>{"/in/a.pub was not converted: its workbook " +
                                       path("a.xls") + " could not be saved: the disk is full."});
}

TEST_F(SavesAhead, ANameIsNumberedOnlyAfterTheSaveThatMayHoldItHasFinished) {
    test::FakeOffice office(clipboard, {.documents = {{"/in/1/Report.pub", {{test::FakeShape{}}}},
                                                      {"/in/2/report.pub", {{test::FakeShape{}}}},
                                                      {"/in/3/REPORT.pub", {{test::FakeShape{}}}}},
                                        .writeSavedFiles = true});
    Publisher1 transfer(ui, clipboard);
    transfer.setSettlePause(0);
    DeferredSaves finishing(2);
    BatchRun run(transfer, PathStyle::Posix);
    run.AllowSavesAhead(4);
    // The first save fails when it finishes: its name is free again for the second, as it is
    // when each save is awaited at once. The second's succeeds, so the third is numbered.
    finishing.Add(path("Report.xls"), [] { return std::string("the disk is full"); });
    std::vector<std::string> targets;
    for (const char* source : {"/in/1/Report.pub", "/in/2/report.pub", "/in/3/REPORT.pub"}) {
        const std::string target = run.DistinctTarget(path("Report.xls"));
        targets.push_back(target);
        run.PrepareSave(target);
        run.Transfer(source, target, true, true);
    }
    run.Finish();
    EXPECT_EQ(targets, (std::vector<std::string>{path("Report.xls"), path("Report.xls"),
                                                 path("Report (2).xls")}));
    const std::vector<BatchRun::DocumentResult> results = run.TakeSettledResults();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].outcome, BatchRun::Outcome::NotSaved);
    EXPECT_EQ(results[1].outcome, BatchRun::Outcome::Converted);
    EXPECT_EQ(results[2].outcome, BatchRun::Outcome::Converted);
}

}  // namespace
}  // namespace orrindale
