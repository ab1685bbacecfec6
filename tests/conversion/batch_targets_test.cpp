#include "conversion/batch_targets.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orrindale
