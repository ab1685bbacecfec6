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

}  // namespace
}  // namespace orrindale
