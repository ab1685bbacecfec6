#include "support/online_help.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "support/contact.h"
#include "support/error_report.h"
#include "test_doubles/scripted_ui.h"

namespace orrindale {
namespace {

// Help asks about the manual on every click and gives no advice to lower User Account Control
// (the program runs without elevation).
TEST(OnlineHelp, AnsweringNoAsksOnlyAboutTheManualAndOpensNothing) {
    test::ScriptedUi ui;
    test::RecordingShell shell;
    ui.answers = {MessageAnswer::No, MessageAnswer::No};
    PushButton4_Click(ui, shell);
    PushButton4_Click(ui, shell);
    ASSERT_EQ(ui.messages.size(), 2u);
    for (const auto& question : ui.messages) {
        EXPECT_EQ(question.text.find("User Account Control"), std::string::npos);
        EXPECT_EQ(question.text, "Would you like view the online help manual?");
        EXPECT_EQ(question.buttons, MessageButtons::YesNo);
        EXPECT_EQ(question.icon, MessageIcon::None);
        EXPECT_EQ(question.caption, "");
    }
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_TRUE(shell.started.empty());
}

TEST(OnlineHelp, AnsweringYesOpensTheManualsAddress) {
    test::ScriptedUi ui;
    test::RecordingShell shell;
    ui.answers = {MessageAnswer::Yes};
    PushButton4_Click(ui, shell);
    EXPECT_EQ(ui.messages.size(), 1u);
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], contact::kHelpManualUrl);
}

TEST(OnlineHelp, WhenNothingCanOpenTheManualTheReportNamesItsAddress) {
    test::ScriptedUi ui;
    test::RecordingShell shell;
    shell.failOpen = true;
    ui.answers = {MessageAnswer::Yes};
    PushButton4_Click(ui, shell);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].caption, "Application Error");
    EXPECT_EQ(ui.messages[1].text,
              BuildErrorReportText("Could not open " + std::string(contact::kHelpManualUrl),
                                   kHelpProcedurePath, 104));
}

TEST(HomePage, AHomePageThatCannotBeOpenedIsAFailureNamingTheAddress) {
    std::uint32_t seed = 0;
    while (DrawOneToHundred(seed) != kHomePageDraw) {
        ++seed;
    }
    test::RecordingShell shell;
    shell.failOpen = true;
    try {
        MaybeOpenHomePage(shell, seed);
        ADD_FAILURE() << "the failed open passed unnoticed";
    } catch (const ShellOpenError& e) {
        EXPECT_EQ(e.target(), contact::kHomePageUrl);
        EXPECT_EQ(std::string(e.what()), "Could not open " + std::string(contact::kHomePageUrl));
    }
}

// The handler goes on after a failing step: a question that could not be asked is reported
// and the manual is opened (line 104) as if it had been answered.
TEST(OnlineHelp, AFailingQuestionIsReportedAtLine102AndTheManualStillOpens) {
    test::ScriptedUi ui;
    test::RecordingShell shell;
    ui.onMessage = [](const test::ScriptedUi::Message& m) {
        if (m.buttons == MessageButtons::YesNo) {
            throw std::runtime_error("No window");
        }
    };
    PushButton4_Click(ui, shell);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_NE(ui.messages[1].text.find("PushButton4_Click at line 102"), std::string::npos);
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], contact::kHelpManualUrl);
}

TEST(HomePage, ExactlyTheSeedsThatDrawSevenOpenIt) {
    int opened = 0;
    std::set<int> seen;
    for (std::uint32_t seed = 0; seed < 86400; ++seed) {  // every second of a day
        const int draw = DrawOneToHundred(seed);
        ASSERT_GE(draw, 1);
        ASSERT_LE(draw, 100);
        seen.insert(draw);
        test::RecordingShell shell;
        MaybeOpenHomePage(shell, seed);
        if (draw == 7) {
            ++opened;
            ASSERT_EQ(shell.opened, std::vector<std::string>{std::string(contact::kHomePageUrl)})
                << seed;
        } else {
            ASSERT_TRUE(shell.opened.empty()) << seed;
        }
        ASSERT_TRUE(shell.started.empty());
    }
    EXPECT_EQ(seen.size(), 100u);
    // About one start in a hundred (864 expected over a day).
    EXPECT_GT(opened, 700);
    EXPECT_LT(opened, 1030);
}

// Sets the process's time zone (POSIX form, e.g. "XYZ-5" for five hours east of UTC); an empty
// text restores the system's own.
void UseTimeZone(const std::string& zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone.c_str());
    _tzset();
#else
    if (zone.empty()) {
        unsetenv("TZ");
    } else {
        setenv("TZ", zone.c_str(), 1);
    }
    tzset();
#endif
}

TEST(HomePage, TheSeedIsTheLocalTimeOfDayInSeconds) {
    const char* const old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    // zone | its offset east of UTC, in seconds
    const std::pair<const char*, std::int64_t> zones[] = {
        {"UTC0", 0}, {"XYZ-5", 5 * 3600}, {"ABC+3:30", -(3 * 3600 + 1800)}, {"EFG-13", 13 * 3600}};
    for (const auto& [zone, offset] : zones) {
        UseTimeZone(zone);
        const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
        const std::uint32_t seconds = SecondsSinceMidnight();
        const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
        std::set<std::uint32_t> expected;
        for (std::int64_t t = before; t <= after; ++t) {
            expected.insert(static_cast<std::uint32_t>(((t + offset) % 86400 + 86400) % 86400));
        }
        EXPECT_EQ(expected.count(seconds), 1u) << zone << ": " << seconds;
    }
    UseTimeZone(saved);
}

}  // namespace
}  // namespace orrindale
