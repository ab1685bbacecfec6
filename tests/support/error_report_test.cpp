/*
 * Tests the error report text and Trap. BuildErrorReportText puts the description, CRLF, the
 * caller's procedure text, "at line" and the number, two bare CRs and a fixed closing request.
 * Trap runs numbered steps, catches any exception, shows it through the ui as a Warning with Ok,
 * and lets the following steps run.
 */
#include "support/error_report.h"

#include <gtest/gtest.h>

#include "base/automation.h"
#include "test_doubles/scripted_ui.h"

namespace orrindale {
namespace {

// The procedure text brings its own trailing blank before "at line". Only the first break is CRLF:
// the second is two bare CRs.
TEST(ErrorReport, TextIsExactByteForByte) {
    EXPECT_EQ(BuildErrorReportText("File not found",
                                   "in Tessaly2021/08/31.Publisher1.AppendTargetXL ", 108),
              "File not found\r\nin Tessaly2021/08/31.Publisher1.AppendTargetXL at line 108"
              "\r\rPlease email screenshot of this message to support@kestrelby.example");
}

// An empty description still gets its CRLF, so the report opens with the break.
TEST(ErrorReport, EmptyDescriptionStartsWithCrLf) {
    std::string text = BuildErrorReportText("", "in Tessaly2021/08/31.Form1.Form_Load ", 136);
    EXPECT_EQ(text.rfind("\r\nin Tessaly2021/08/31.Form1.Form_Load at line 136\r\r", 0), 0u);
}

// Both an AutomationError and a plain std::runtime_error are caught. The steps at 104 and 108
// still run after failures, and each report carries its own line number.
TEST(Trap, ReportsEachFailureWithItsLineAndGoesOn) {
    test::ScriptedUi ui;
    ui.expectMessages(2);
    Trap trap(ui, "in Tessaly2021/08/31.Form1.PushButton2_Click ");
    std::vector<int> ran;
    trap.run(100, [&] { ran.push_back(100); });
    trap.run(102, [&] { throw automation::AutomationError("first"); });
    trap.run(104, [&] { ran.push_back(104); });
    trap.run(106, [&] { throw std::runtime_error("second"); });
    trap.run(108, [&] { ran.push_back(108); });
    EXPECT_EQ(ran, (std::vector<int>{100, 104, 108}));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].caption, "Application Error");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(ui.messages[0].buttons, MessageButtons::Ok);
    EXPECT_NE(ui.messages[0].text.find(
                  "first\r\nin Tessaly2021/08/31.Form1.PushButton2_Click at line 102"),
              std::string::npos);
    EXPECT_NE(ui.messages[1].text.find("second\r\n"), std::string::npos);
    EXPECT_NE(ui.messages[1].text.find("at line 106\r\r"), std::string::npos);
}

// A test that throws reports the failure and counts as true. A loop whose item list throws yields
// one empty Object, so its body runs once. The second report names the loop's line.
TEST(Trap, FailingTestCountsAsHeldAndFailingLoopRunsBodyOnce) {
    test::ScriptedUi ui;
    ui.expectMessages(2);
    Trap trap(ui, "in X.Y.Z ");
    EXPECT_TRUE(trap.test(104, []() -> bool { throw std::runtime_error("count"); }));
    auto items = trap.loop<automation::Object>(126, []() -> std::vector<automation::Object> {
        throw automation::AutomationError("no pages");
    });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].empty());
    EXPECT_NE(ui.messages[1].text.find("at line 126"), std::string::npos);
}

}  // namespace
}  // namespace orrindale
