#include "conversion/batch_run.h"

#include <gtest/gtest.h>

#include "test_doubles/scripted_ui.h"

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

}  // namespace
}  // namespace orrindale
