// The skin, title, home page, samples and help as the main window's start-up and buttons use
// them.
#include "ui/support_hooks.h"

#include <gtest/gtest.h>

#include "filelist/sample_files.h"
#include "support/contact.h"
#include "support/error_report.h"
#include "support/online_help.h"
#include "ui/form1_test_support.h"

namespace orrindale {
namespace {

// Counts calls to set the window background and records each skin file loaded. It reports a single
// label control, so the per-control step has something to visit.
class CountingSkin : public SkinTarget {
  public:
    int windowCalls = 0;
    std::vector<std::string> loaded;
    void setWindowBackgroundToFace() override { ++windowCalls; }
    std::vector<ControlKind> controlKinds() const override { return {ControlKind::Label}; }
    void setControlBackgroundToFace(std::size_t) override {}
    void loadAndApplySkin(const std::string& skinFile) override { loaded.push_back(skinFile); }
};

// The fixture is itself a FormHarness, so the form, UI, shell, settings and program folder used by
// start() live as long as the test.
struct SupportHooks : ::testing::Test, test::FormHarness {
    CountingSkin skin;

    // One start of the program: a fresh window over the same settings and program folder.
    void start(test::FormHarness& harness) {
        // Registers the support hooks on this harness's form before Form_Load runs, so the
        // start-up calls them.
        InstallSupportHooks(harness.form, {harness.ui, harness.shell, harness.settings,
                                           harness.programFolder.path(), &skin});
        StartupHooks& hooks = harness.form.startupHooks();
        hooks.maybeOpenHomePage = nullptr;  // left to chance; tested on its own
        // The installed and home-page checks are cleared so that only the hooks under test act
        // during Form_Load.
        hooks.checkPublisherInstalled = nullptr;
        hooks.checkExcelInstalled = nullptr;
        harness.form.Form_Load();
    }
    void start() { start(*this); }
    std::string snapshot() const { return stored("Snapshot").value_or("<none>"); }
};

// The first start stores the sample list scrambled with kSampleListKey. Three files give two '|'
// separators. A later start leaves the stored value unchanged, even though a fourth file has been
// added.
TEST_F(SupportHooks, TheFirstStartRecordsTheSamplesAndLaterStartsDoNot) {
    programFolder.file("Samples/Flyer.pub");
    programFolder.file("Samples/Newsletter.pub");
    programFolder.file("Samples/Price List.pub");
    start();
    const std::string recorded = snapshot();
    const std::string plain = UnscrambleText(recorded, kSampleListKey);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '|'), 2);
    EXPECT_NE(plain.find(programFolder.sub("Samples/Price List.pub")), std::string::npos);

    programFolder.file("Samples/Added later.pub");
    start();
    EXPECT_EQ(snapshot(), recorded);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SupportHooks, AnEmptySampleFolderIsRecordedAgainAtTheNextStart) {
    programFolder.folder("Samples");
    start();
    EXPECT_EQ(snapshot(), "");
    programFolder.file("Samples/Flyer.pub");
    start();
    EXPECT_EQ(UnscrambleText(snapshot(), kSampleListKey), programFolder.sub("Samples/Flyer.pub"));
}

// The skin file x/o.cjs is applied only when it exists: the first start makes no window-background
// call, and the second makes one and loads that file.
TEST_F(SupportHooks, StartUpSetsTheTitleAndWearsTheSkinOnlyWhenInstalled) {
    start();
    EXPECT_EQ(ui.applicationTitle, "Orrindale");
    EXPECT_EQ(skin.windowCalls, 0);
    programFolder.file("x/o.cjs", "QWidget {}");
    start();
    EXPECT_EQ(skin.windowCalls, 1);
    EXPECT_EQ(skin.loaded, std::vector<std::string>{programFolder.sub("x/o.cjs")});
}

TEST_F(SupportHooks, AHomePageThatCannotBeOpenedIsReportedByTheStartUpAtLine108) {
    std::uint32_t seed = 0;
    // Searches for a seed whose draw equals kHomePageDraw, so the home page is always tried in
    // this test.
    while (DrawOneToHundred(seed) != kHomePageDraw) {
        ++seed;
    }
    // failOpen makes the shell fail to open the page, so the error path runs.
    shell.failOpen = true;
    InstallSupportHooks(form, {ui, shell, settings, programFolder.path(), &skin});
    StartupHooks& hooks = form.startupHooks();
    hooks.maybeOpenHomePage = [this, seed] { MaybeOpenHomePage(shell, seed); };
    hooks.checkPublisherInstalled = nullptr;
    hooks.checkExcelInstalled = nullptr;
    form.Form_Load();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Application Error");
    // The expected text is built by the same BuildErrorReportText, from the page address,
    // Form1::kLoadPath and 108.
    EXPECT_EQ(ui.messages[0].text,
              BuildErrorReportText("Could not open " + std::string(contact::kHomePageUrl),
                                   Form1::kLoadPath, 108));
    // The column header is set later in Form_Load, so its value shows the start-up went on after
    // the error message.
    EXPECT_EQ(form.columnHeader(), Form1::kColumnHeader);  // the start-up went on
}

TEST_F(SupportHooks, TheButtonsLoadTheSamplesAndOfferTheManual) {
    programFolder.file("Samples/Flyer.pub");
    start();
    // The answers are used in order: No to opening the sample folder, then Yes to the manual.
    ui.answers = {MessageAnswer::No, MessageAnswer::Yes};
    form.PushButton6_Click();
    EXPECT_EQ(form.ListView1.Texts(),
              std::vector<std::string>{programFolder.sub("Samples/Flyer.pub")});
    form.PushButton4_Click();
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, kOpenSampleFolderQuestion);
    EXPECT_EQ(ui.messages[1].text, kOpenManualQuestion);
    // Only the manual's address was opened, so the No answer kept the sample folder closed.
    EXPECT_EQ(shell.opened, std::vector<std::string>{std::string(contact::kHelpManualUrl)});
}

}  // namespace
}  // namespace orrindale
