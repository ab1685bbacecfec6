/*
 * Tests the functions that decide where workbooks go and under what name. BuildTargetPath combines
 * layout, save location, folder and source; FlagsFor tells a transfer when to start a workbook and
 * when to save it; NumberedTargetPath inserts " (n)" before the extension. WorkbookNames hands out
 * each name once, comparing folders after resolution and ASCII case-insensitively. Windows and
 * Posix styles are both covered, including UNC shares, dotted names and a name that is only an
 * extension.
 */
#include "conversion/batch_targets.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_doubles/temp_folder.h"

namespace orrindale {
namespace {

constexpr auto W = PathStyle::Windows;
constexpr auto P = PathStyle::Posix;

struct Case {
    ImportOption import;
    SaveOption save;
    PathStyle style;
    std::string folder, source, expected;  // expected after the separators are collapsed
};

// A single workbook is always named Converted.xls, placed in the chosen folder or beside the
// source. Per-document workbooks take the source's stem with .xls. A folder given with or without
// a trailing separator yields one separator once FixDoubleBackslashes has run.
TEST(BatchTargets, FourLayoutAndSaveCombinationsInBothPathStyles) {
    using I = ImportOption;
    using S = SaveOption;
    const std::vector<Case> cases = {
        {I::SingleWorkbook, S::ChosenFolder, W, R"(C:\Out\)", R"(D:\in\a.pub)",
         R"(C:\Out\Converted.xls)"},
        {I::SingleWorkbook, S::BesideSource, W, R"(C:\Out\)", R"(D:\in\a.pub)",
         R"(D:\in\Converted.xls)"},
        {I::WorkbookPerDocument, S::ChosenFolder, W, R"(C:\Out)", R"(D:\in\a.pub)",
         R"(C:\Out\a.xls)"},
        {I::WorkbookPerDocument, S::BesideSource, W, "", R"(D:\in\a.pub)", R"(D:\in\a.xls)"},
        {I::WorkbookPerDocument, S::BesideSource, W, "", R"(\\srv\share\b.pub)",
         R"(\\srv\share\b.xls)"},
        {I::WorkbookPerDocument, S::ChosenFolder, W, R"(\\srv\out\)", R"(C:\a.pub)",
         R"(\\srv\out\a.xls)"},
        {I::WorkbookPerDocument, S::ChosenFolder, P, "/out/", "/in/annual.report.pub",
         "/out/annual.report.xls"},
        {I::WorkbookPerDocument, S::BesideSource, P, "", "/in/.pub", "/in/.pub.xls"},
        {I::SingleWorkbook, S::BesideSource, P, "", "/in/x y/Ünïcode.pub", "/in/x y/Converted.xls"},
        {I::WorkbookPerDocument, S::ChosenFolder, P, "/", "/in/a.pub", "/a.xls"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixDoubleBackslashes(
                      BuildTargetPath(c.import, c.save, c.folder, c.source, c.style), c.style),
                  c.expected)
            << c.source;
    }
}

// For a single workbook, document i of n starts one only when i is 1 and saves only when i equals
// n: 1 of 3 starts without saving, 2 of 3 does neither, 3 of 3 saves. For one workbook per
// document, every call does both.
TEST(BatchTargets, SingleWorkbookStartsWithTheFirstAndSavesWithTheLast) {
    EXPECT_TRUE(FlagsFor(ImportOption::SingleWorkbook, 1, 1).newWorkbook);
    EXPECT_TRUE(FlagsFor(ImportOption::SingleWorkbook, 1, 1).save);
    EXPECT_TRUE(FlagsFor(ImportOption::SingleWorkbook, 1, 3).newWorkbook);
    EXPECT_FALSE(FlagsFor(ImportOption::SingleWorkbook, 1, 3).save);
    EXPECT_FALSE(FlagsFor(ImportOption::SingleWorkbook, 2, 3).newWorkbook);
    EXPECT_FALSE(FlagsFor(ImportOption::SingleWorkbook, 2, 3).save);
    EXPECT_TRUE(FlagsFor(ImportOption::SingleWorkbook, 3, 3).save);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(FlagsFor(ImportOption::WorkbookPerDocument, i, 3).newWorkbook);
        EXPECT_TRUE(FlagsFor(ImportOption::WorkbookPerDocument, i, 3).save);
    }
}

// The number goes before the final extension only: "annual.report (3).xls", while a dotted folder
// such as my.dir is untouched.
TEST(BatchTargets, LaterWorkbooksOfTheSameNameAreNumbered) {
    struct Numbered {
        std::string target;
        int n;
        PathStyle style;
        std::string expected;
    };
    const std::vector<Numbered> cases = {
        {"/out/Report.xls", 2, P, "/out/Report (2).xls"},
        {"/out/annual.report.xls", 3, P, "/out/annual.report (3).xls"},
        {"/out/.pub.xls", 2, P, "/out/.pub (2).xls"},
        {"/my.dir/Converted.xls", 12, P, "/my.dir/Converted (12).xls"},
        {R"(C:\Out\Report.xls)", 2, W, R"(C:\Out\Report (2).xls)"},
        {R"(\\srv\share\a.xls)", 2, W, R"(\\srv\share\a (2).xls)"},
    };
    for (const Numbered& c : cases) {
        EXPECT_EQ(NumberedTargetPath(c.target, c.n, c.style), c.expected) << c.target;
    }
}

TEST(WorkbookNames, EachNameIsDecidedByTheListAloneAndGivenOnce) {
    struct Step {
        std::string target;
        bool take;  // false: only asked for
        std::string expected;
    };
    // Letter case of ASCII is ignored, as shared folders compare names; a document's own name
    // (excluded) is never given to a numbered workbook.
    const std::vector<Step> steps = {
        {"/out/Report.xls", true, "/out/Report.xls"},
        {"/out/report.xls", false, "/out/report (2).xls"},
        {"/out/report.xls", true, "/out/report (2).xls"},
        {"/out/Report (3).xls", true, "/out/Report (3).xls"},
        {"/out/REPORT.xls", true, "/out/REPORT (4).xls"},
        {"/out/Report (3).xls", true, "/out/Report (3) (2).xls"},
        {"/other/Report.xls", true, "/other/Report.xls"},
        {"/out/./sub/../Report.xls", true, "/out/./sub/../Report (6).xls"},
        {"/out/a.xls", true, "/out/a.xls"},
        {"/out/a.xls", true, "/out/a (3).xls"},
    };
    // "Report (5)" is reserved up front. Report and report take 1 and 2, "Report (3)" is free,
    // REPORT gets 4, and asking for "Report (3)" again numbers it as its own base. "./sub/.." is
    // the same folder, so the next free number is 6, returned in the spelling asked for. "a (2)"
    // is excluded, so the second a gets 3.
    WorkbookNames names(PathStyle::Posix);
    names.Reserve("/out/Report (5).xls");
    const auto excluded = [](const std::string& path) { return path == "/out/a (2).xls"; };
    for (const Step& step : steps) {
        EXPECT_EQ(step.take ? names.Take(step.target, excluded) : names.Peek(step.target, excluded),
                  step.expected)
            << step.target;
    }
    WorkbookNames windows(PathStyle::Windows);
    // Windows style ignores case in drive and folder too, so "c:\out\REPORT.xls" collides with the
    // first name.
    EXPECT_EQ(windows.Take(R"(C:\Out\Report.xls)", {}), R"(C:\Out\Report.xls)");
    EXPECT_EQ(windows.Take(R"(c:\out\REPORT.xls)", {}), R"(c:\out\REPORT (2).xls)");
}

// Names are compared after the link is resolved, so "link/a.xls" collides with "real/a.xls" and is
// numbered.
TEST(WorkbookNames, AFolderReachedThroughALinkIsTheSameFolder) {
    namespace fs = std::filesystem;
    const test::TempFolder temp;
    const fs::path& dir = temp.dir();
    fs::create_directories(dir / "real");
    std::error_code linkError;
    fs::create_directory_symlink(dir / "real", dir / "link", linkError);
    if (linkError) {  // Windows (and Wine) grant symbolic links only to some accounts
        GTEST_SKIP() << "no symbolic link could be made: " << linkError.message();
    }
    WorkbookNames names(PathStyle::Posix);
    EXPECT_EQ(names.Take((dir / "real" / "a.xls").string(), {}), (dir / "real" / "a.xls").string());
    EXPECT_EQ(names.Take((dir / "link" / "a.xls").string(), {}),
              (dir / "link" / "a (2).xls").string());
}

}  // namespace
}  // namespace orrindale
