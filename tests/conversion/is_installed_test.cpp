/*
 * Tests the start-up checks for Publisher and Excel, and ExcelAvailable, against a FakeOffice
 * whose installed applications are chosen per case. Each missing application brings its own advice
 * in an OK message with an empty caption, and only a missing Excel ends the program.
 */
#include "conversion/is_installed.h"

#include <gtest/gtest.h>

#include "conversion/publisher1.h"
#include "test_doubles/fake_office.h"
#include "test_doubles/office_advice.h"
#include "test_doubles/scripted_ui.h"

namespace orrindale {
namespace {

using test::kExcelAdvice;
using test::kPublisherAdvice;

struct Case {
    bool publisher, excel;
    std::vector<std::string> messages;
    bool ended;
};

TEST(AvailabilityChecks, StartUpShowsTheAdviceForWhatIsMissing) {
    const std::vector<Case> cases = {
        {true, true, {}, false},
        {false, true, {kPublisherAdvice}, false},
        {true, false, {kExcelAdvice}, true},
        {false, false, {kPublisherAdvice, kExcelAdvice}, true},
    };
    for (const Case& c : cases) {
        MemoryClipboard clipboard;
        test::FakeOffice office(clipboard,
                                {.publisherInstalled = c.publisher, .excelInstalled = c.excel});
        test::ScriptedUi ui;
        CheckPublisherInstalled(ui);
        CheckExcelInstalled(ui);
        EXPECT_EQ(ui.texts(), c.messages) << c.publisher << c.excel;
        EXPECT_EQ(ui.ended, c.ended);
        for (const auto& m : ui.messages) {
            EXPECT_EQ(m.caption, "");  // the application title
            EXPECT_EQ(m.buttons, MessageButtons::Ok);
        }
        // Excel's check creates exactly one Excel instance when it is installed, and none when it
        // is not.
        EXPECT_EQ(office.excelInstances, c.excel ? 1 : 0);
    }
}

TEST(AvailabilityChecks, ExcelAvailableIsFalseWithItsMessageWhenExcelIsGone) {
    MemoryClipboard clipboard;
    test::ScriptedUi ui;
    Publisher1 module(ui, clipboard);
    {
        // This scope ends before a FakeOffice without Excel is built, so the same module must
        // notice the change on its next call.
        test::FakeOffice office(clipboard, {});
        EXPECT_TRUE(module.ExcelAvailable());
        EXPECT_TRUE(ui.messages.empty());
    }
    test::FakeOffice office(clipboard, {.excelInstalled = false});
    EXPECT_FALSE(module.ExcelAvailable());
    EXPECT_EQ(ui.texts(), std::vector<std::string>{test::kExcelMissing});
}

}  // namespace
}  // namespace orrindale
