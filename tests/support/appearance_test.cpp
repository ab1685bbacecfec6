/*
 * Tests the appearance helpers. AppTitleFor shortens a name at blanks, and SetAppTitle passes that
 * result to the ui. ApplyWindowSkin colours the window and the label, frame and button controls,
 * then loads the skin file under the folder. IsNormalFile and ReadSkinFile decide what counts as
 * that file. RecordingWindow logs each call in order, so the tests can check both which control
 * indices were coloured and that loading the skin comes last.
 */
#include "support/appearance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "test_doubles/scripted_ui.h"
#include "test_doubles/temp_folder.h"

namespace orrindale {
namespace {

namespace fs = std::filesystem;
using Kind = SkinTarget::ControlKind;

// The loop also bounds every title: it is at most 40 characters, unless a single uncuttable word
// is longer. For example, the 48-character hyphenated word gives a bound of max(40, 48) = 48.
TEST(AppTitle, CutsAtBlanksUntilFortyCharactersOrFewer) {
    struct Case {
        std::string name;
        std::string title;
    };
    const std::vector<Case> cases = {
        // 40 characters, five words: the last word always goes.
        {"Alphabetic Betatron Gammaray Deltawing X", "Alphabetic Betatron Gammaray Deltawing"},
        // 50 characters, last word 6 long: cutting it leaves 43, so one more word goes.
        {"Alphabetical Betatronics Gammarays Delta Ep Zeta12",
         "Alphabetical Betatronics Gammarays Delta"},
        {"Orrindale", "Orrindale"},
        {"Alpha Beta Gamma", "Alpha Beta"},
        // A long single word left after the first cut cannot be cut further.
        {"Supercalifragilisticexpialidocious-and-then-some tail",
         "Supercalifragilisticexpialidocious-and-then-some"},
        {"", ""},
    };
    // These guards check that the first two names have the lengths their comments rely on, so a
    // typo cannot quietly change which cutting case is tested.
    ASSERT_EQ(cases[0].name.size(), 40u);
    ASSERT_EQ(cases[1].name.size(), 50u);
    for (const auto& c : cases) {
        EXPECT_EQ(AppTitleFor(c.name), c.title) << c.name;
        EXPECT_LE(AppTitleFor(c.name).size(), std::max<std::size_t>(40, c.title.size()));
    }
}

// If bytes were counted, the 49 bytes would exceed 40 and force a second cut. Counting 39
// characters keeps the last word.
TEST(AppTitle, CountsCharactersNotBytes) {
    // 39 characters (49 bytes) after the first cut: short enough, so no second cut.
    const std::string name = "Élan Ørsted Ünter Çavuş Ağaçlık Dünyası Öz";
    EXPECT_EQ(AppTitleFor(name), "Élan Ørsted Ünter Çavuş Ağaçlık Dünyası");
}

// SetAppTitle must store the shortened title, not the raw name. A one-word name passes through
// unchanged.
TEST(AppTitle, SetAppTitleHandsTheShortTitleToTheWindowSystem) {
    test::ScriptedUi ui;
    SetAppTitle(ui, "Alpha Beta Gamma");
    EXPECT_EQ(ui.applicationTitle, "Alpha Beta");
    SetAppTitle(ui, "Orrindale");
    EXPECT_EQ(ui.applicationTitle, "Orrindale");
}

// Each override appends to calls, and controlKinds returns whatever the test put in kinds. When
// failSkin is set, loadAndApplySkin throws only after logging, so the attempt still shows in
// calls.
class RecordingWindow : public SkinTarget {
  public:
    std::vector<Kind> kinds;
    std::vector<std::string> calls;
    bool failSkin = false;

    void setWindowBackgroundToFace() override { calls.push_back("window"); }
    std::vector<Kind> controlKinds() const override { return kinds; }
    void setControlBackgroundToFace(std::size_t index) override {
        calls.push_back("control " + std::to_string(index));
    }
    void loadAndApplySkin(const std::string& skinFile) override {
        calls.push_back("skin " + skinFile);
        if (failSkin) {
            throw std::runtime_error("skin refused");
        }
    }
};

class WindowSkin : public ::testing::Test {
  protected:
    // Others sit at indices 0, 3 and 6. Label, OptionButton, Frame and CheckBox sit at 1, 2, 4 and
    // 5, the indices the skin test expects to be coloured.
    void SetUp() override {
        window_.kinds = {Kind::Other, Kind::Label,    Kind::OptionButton, Kind::Other,
                         Kind::Frame, Kind::CheckBox, Kind::Other};
    }
    // Writes the skin file at x/o.cjs under the folder, the path the skin test expects
    // ApplyWindowSkin to load and SkinFilePath to name.
    void installSkin() {
        fs::create_directories(folder_ + "/x");
        std::ofstream(folder_ + "/x/o.cjs") << "QWidget { color: black; }";
    }

    // temp_ is declared before folder_, so it is constructed first and folder_ can be initialised
    // from its path.
    test::TempFolder temp_;
    std::string folder_ = temp_.path();
    RecordingWindow window_;
};

// A directory created at the skin file's path must be treated like no file: no colouring and no
// load attempt.
TEST_F(WindowSkin, WithoutTheSkinFileNothingChanges) {
    ApplyWindowSkin(window_, folder_);
    EXPECT_TRUE(window_.calls.empty());
    // A folder under the file's name is no skin file either.
    fs::create_directories(folder_ + "/x/o.cjs");
    ApplyWindowSkin(window_, folder_);
    EXPECT_TRUE(window_.calls.empty());
}

// The window comes first, then only the four matching controls in index order, and the skin load
// comes last with the full file path. ReadSkinFile must return the file's exact text.
TEST_F(WindowSkin, WithTheSkinFileColoursOnlyLabelsFramesAndButtonsThenLoadsIt) {
    installSkin();
    ApplyWindowSkin(window_, folder_);
    const std::vector<std::string> expected = {"window",    "control 1",
                                               "control 2", "control 4",
                                               "control 5", "skin " + folder_ + "/x/o.cjs"};
    EXPECT_EQ(window_.calls, expected);
    EXPECT_EQ(ReadSkinFile(SkinFilePath(folder_)), "QWidget { color: black; }");
}

// All six calls happen (window, four controls, skin), so the colouring stays in place when loading
// throws. The exception is not swallowed.
TEST_F(WindowSkin, AFailingSkinKeepsTheColoursAndReachesTheCaller) {
    installSkin();
    window_.failSkin = true;
    EXPECT_THROW(ApplyWindowSkin(window_, folder_), std::runtime_error);
    EXPECT_EQ(window_.calls.size(), 6u);
    EXPECT_EQ(window_.calls.front(), "window");
}

// A symlink to a regular file counts as normal. A leading-dot name, a FIFO, a directory and a
// missing path do not. mkfifo makes this test POSIX-only. ReadSkinFile throws on a missing file
// rather than returning empty text.
TEST_F(WindowSkin, HiddenAndSpecialFilesAreNotNormalFiles) {
    installSkin();
    std::ofstream(folder_ + "/.o.cjs") << "x";
    ASSERT_EQ(mkfifo((folder_ + "/pipe").c_str(), 0600), 0);
    fs::create_symlink(folder_ + "/x/o.cjs", folder_ + "/link");
    EXPECT_TRUE(IsNormalFile(folder_ + "/x/o.cjs"));
    EXPECT_TRUE(IsNormalFile(folder_ + "/link"));
    EXPECT_FALSE(IsNormalFile(folder_ + "/.o.cjs"));
    EXPECT_FALSE(IsNormalFile(folder_ + "/pipe"));
    EXPECT_FALSE(IsNormalFile(folder_ + "/x"));
    EXPECT_FALSE(IsNormalFile(folder_ + "/missing"));
    EXPECT_THROW(ReadSkinFile(folder_ + "/missing"), std::runtime_error);
}

}  // namespace
}  // namespace orrindale
