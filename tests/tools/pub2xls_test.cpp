// pub2xls from the outside: the process, its exit code, the workbooks it names and writes.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// Runs pub2xls with `args`, in the folder `cwd` when one is given.
Result run(const std::string& args, const std::string& cwd = "") {
    const std::string command =
        (cwd.empty() ? "" : "cd " + quoted(cwd) + " && ") + quoted(PUB2XLS) + " " + args + " 2>&1";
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

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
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
    std::ofstream(dir_ / "plain") << "a file, not a folder";
    const Result blocked = run("--out " + quoted((dir_ / "plain" / "out").string()) + " " +
                               quoted(put("one-page.pub", "in/a.pub")));
    EXPECT_EQ(blocked.exitCode, 2);
    EXPECT_NE(blocked.output.find("pub2xls: cannot create the output folder " +
                                  (dir_ / "plain" / "out").string()),
              std::string::npos)
        << blocked.output;
    EXPECT_EQ(blocked.output.find("Please select another folder"), std::string::npos);
    EXPECT_EQ(run(quoted((dir_ / "out").string())).exitCode, 2);  // an empty folder
    EXPECT_EQ(run("--bogus x").exitCode, 2);
    // Nothing to convert: no output folder is made for it.
    EXPECT_EQ(
        run("--out " + quoted((dir_ / "unused").string()) + " " + quoted((dir_ / "out").string()))
            .exitCode,
        2);
    EXPECT_FALSE(fs::exists(dir_ / "unused"));
}

TEST_F(Pub2xls, AMissingOutputFolderIsCreatedWithItsParents) {
    const Result r =
        run("--workbook-per-document --out new/deeper " + quoted(put("one-page.pub", "in/a.pub")),
            dir_.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(sheets("new/deeper/a.xls"), 1);
    EXPECT_NE(r.output.find("pub2xls: created the output folder " + (dir_ / "new/deeper").string()),
              std::string::npos)
        << r.output;
}

TEST_F(Pub2xls, RelativeNamesAreTakenFromTheCurrentFolder) {
    put("one-page.pub", "in/rel.pub");
    put("blank-middle-page.pub", "in/deeper level/other.pub");
    struct Case {
        std::string args, workbook;
        int sheets;
    };
    const std::vector<Case> cases = {
        {"--workbook-per-document rel.pub", "in/rel.xls", 1},
        {"--workbook-per-document ./rel.pub", "in/rel.xls", 1},
        {"--single-workbook 'deeper level/../rel.pub'", "in/Converted.xls", 1},
        {"--workbook-per-document 'deeper level'", "in/deeper level/other.xls", 3},
        {"--workbook-per-document --out ../out rel.pub", "out/rel.xls", 1},
    };
    for (const Case& c : cases) {
        const fs::path root = fs::path("/") / fs::path(c.workbook).filename();
        const bool atRootBefore = fs::exists(root);
        const Result r = run(c.args, (dir_ / "in").string());
        EXPECT_EQ(r.exitCode, 0) << c.args << "\n" << r.output;
        EXPECT_EQ(sheets(c.workbook), c.sheets) << c.args << "\n" << r.output;
        fs::remove(dir_ / c.workbook);
        if (!atRootBefore && fs::exists(root)) {
            fs::remove(root);
            ADD_FAILURE() << c.args << " wrote " << root;
        }
    }
}

TEST_F(Pub2xls, NoDocumentIsEverReplacedByAWorkbook) {
    // A Publisher document named .xls would be its own workbook, and another document's.
    const std::string named = put("one-page.pub", "in/report.xls");
    const std::string other = put("blank-middle-page.pub", "in/report.pub");
    const std::string before = bytesOf(named);
    const Result r =
        run("--workbook-per-document --beside-source " + quoted(named) + " " + quoted(other));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(bytesOf(named), before);
    EXPECT_NE(r.output.find(named + " was not converted: its workbook would replace " + named +
                            ", one of the documents being converted."),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(other + " was not converted: its workbook would replace " + named),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("0 of 2 documents converted"), std::string::npos) << r.output;
}

TEST_F(Pub2xls, AnOldWorkbookStaysWhenItsDocumentCannotBeConverted) {
    const std::string bad = put("not-ole.pub", "in/a.pub");
    std::ofstream(dir_ / "out" / "a.xls") << "old workbook";
    std::ofstream(dir_ / "in" / "Converted.xls") << "old single workbook";
    for (const std::string& layout :
         {"--workbook-per-document --out " + quoted((dir_ / "out").string()),
          std::string("--single-workbook --beside-source")}) {
        const Result r = run(layout + " " + quoted(bad));
        EXPECT_EQ(r.exitCode, 1) << r.output;
    }
    std::ifstream perDocument(dir_ / "out" / "a.xls"), single(dir_ / "in" / "Converted.xls");
    std::string text;
    std::getline(perDocument, text);
    EXPECT_EQ(text, "old workbook");
    std::getline(single, text);
    EXPECT_EQ(text, "old single workbook");
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
        EXPECT_NE(entry.path().filename().string().rfind(".~", 0), 0u) << entry.path();
    }
}

TEST_F(Pub2xls, DocumentsOfTheSameNameGetNumberedWorkbooks) {
    const std::string a = put("one-page.pub", "in/Report.pub");
    const std::string b = put("blank-middle-page.pub", "in/deeper level/Report.pub");
    const Result r = run("--workbook-per-document --out " + quoted((dir_ / "out").string()) + " " +
                         quoted(a) + " " + quoted(b));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(sheets("out/Report.xls"), 1);
    EXPECT_EQ(sheets("out/Report (2).xls"), 3);
    EXPECT_NE(r.output.find("-> " + (dir_ / "out" / "Report (2).xls").string()), std::string::npos)
        << r.output;
}

TEST_F(Pub2xls, AnUnsavedSingleWorkbookCountsNoDocumentAsConverted) {
    // Nothing can be created in /proc/self, whoever runs the test.
    const std::string a = put("one-page.pub", "in/a.pub");
    const std::string b = put("blank-middle-page.pub", "in/b.pub");
    const Result r = run("--single-workbook --out /proc/self " + quoted(a) + " " + quoted(b));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("0 of 2 documents converted"), std::string::npos) << r.output;
    for (const std::string& document : {a, b}) {
        EXPECT_NE(
            r.output.find(document + " was not converted: its workbook /proc/self/Converted.xls "
                                     "could not be saved: Cannot save the workbook"),
            std::string::npos)
            << r.output;
    }
}

TEST_F(Pub2xls, APublisher1DocumentIsCalledAnUnsupportedVersion) {
    const std::string old = put("publisher-1.0.pub", "in/CALEND1.PUB");
    const Result r = run("--out " + quoted((dir_ / "out").string()) + " " + quoted(old));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("was made by Publisher 1.0; documents of that version are not "
                            "supported."),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("is not a Publisher document"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "Converted.xls"));
}

}  // namespace
