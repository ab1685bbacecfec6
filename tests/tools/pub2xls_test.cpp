// pub2xls from the outside: the process, its exit code, the workbooks it names and writes.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "office/excel/workbook_reader.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int exitCode;
    std::string output;  // standard output and error together
};

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

Result run(const std::string& args) {
    const std::string command = quoted(PUB2XLS) + " " + args + " 2>&1";
    Result r{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return r;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        r.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class Pub2xls : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("pub2xls-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "in" / "deeper level");
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string put(const std::string& fixture, const std::string& as) {
        fs::copy_file(fs::path(ORRINDALE_FIXTURE_DIR) / fixture, dir_ / as);
        return (dir_ / as).string();
    }
    int sheets(const std::string& rel) {
        return orrindale::office::excel::testing::sheetCountOf((dir_ / rel).string());
    }
    fs::path dir_;
};

TEST_F(Pub2xls, OneWorkbookPerDocumentIsNamedAfterEachDocument) {
    const std::string a = put("one-page.pub", "in/annual.report.pub");
    const std::string b = put("forty-pages.pub", "in/deeper level/Forty Pages.pub");
    const Result r = run("--workbook-per-document --out " + quoted((dir_ / "out").string()) + " " +
                         quoted(a) + " " + quoted(b));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(sheets("out/annual.report.xls"), 1);
    EXPECT_EQ(sheets("out/Forty Pages.xls"), 35);  // a workbook holds at most 35 pages
    EXPECT_NE(r.output.find("2 of 2 documents converted"), std::string::npos) << r.output;
}

TEST_F(Pub2xls, AFolderIsSearchedLevelByLevelIntoOneWorkbookBesideTheLastDocument) {
    put("one-page.pub", "in/deeper level/b.pub");
    put("blank-middle-page.pub", "in/a.pub");
    put("groups.pub", "in/~$locked.pub");  // an owner file: never a document
    const Result r = run("--single-workbook --beside-source " + quoted((dir_ / "in").string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // a.pub (3 pages) first, then b.pub (1 page) from the level below; saved beside b.pub.
    EXPECT_EQ(sheets("in/deeper level/Converted.xls"), 4);
    EXPECT_FALSE(fs::exists(dir_ / "in" / "Converted.xls"));
    EXPECT_EQ(r.output.find("locked"), std::string::npos) << r.output;
}

TEST_F(Pub2xls, ADamagedDocumentIsReportedAndTheBatchGoesOnWithANonZeroExit) {
    const std::string bad = put("not-ole.pub", "in/bad.pub");
    const std::string good = put("one-page.pub", "in/good.pub");
    const Result r = run("--workbook-per-document --out " + quoted((dir_ / "out").string()) + " " +
                         quoted(bad) + " " + quoted(good));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("is not a Publisher document or is damaged"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("AppendTargetXL at line 108"), std::string::npos);
    EXPECT_EQ(sheets("out/good.xls"), 1);
    EXPECT_NE(r.output.find("1 of 2 documents converted"), std::string::npos);
}

TEST_F(Pub2xls, InspectListsEachPagesShapesWithTheirNesting) {
    const Result r = run("--inspect " + quoted(put("groups.pub", "in/groups.pub")) + " " +
                         quoted(put("blank-middle-page.pub", "in/gap.pub")));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* line :
         {": 1 page\n", "page 1 (612.0 x 792.0 pt): 3 shapes", "    2. group ", "      2.2. group ",
          "        2.2.2. text box ", "\"Inner group text\"", ": 3 pages\n",
          "page 2 (612.0 x 792.0 pt): 0 shapes"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    }
}

TEST_F(Pub2xls, RequestsThatCannotRunExitWithTwo) {
    EXPECT_EQ(run("--out " + quoted((dir_ / "missing").string()) + " " +
                  quoted(put("one-page.pub", "in/a.pub")))
                  .exitCode,
              2);
    EXPECT_EQ(run(quoted((dir_ / "out").string())).exitCode, 2);  // an empty folder
    EXPECT_EQ(run("--bogus x").exitCode, 2);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
