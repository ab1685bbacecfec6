// pub2xls from the outside: the process, its exit code, the workbooks it names and writes.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "office/excel/workbook_reader.h"
#include "test_doubles/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int exitCode;
    std::string output;  // standard output and error together
};

// Wraps `s` in single quotes for the POSIX shell, turning each embedded single quote into '\''
// (close, escaped quote, reopen), so `it's` becomes `'it'\''s'`; every path goes through it
// because the fixture folders hold names with spaces, dots and line breaks.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Runs pub2xls with `args`, in the folder `cwd` when one is given.
Result run(const std::string& args, const std::string& cwd = "") {
    // The cd is joined with && so pub2xls does not start if the folder change fails; 2>&1 sends
    // standard error into the same pipe, which lets the tests search one string for both progress
    // and error lines.
    const std::string command =
        (cwd.empty() ? "" : "cd " + quoted(cwd) + " && ") + quoted(PUB2XLS) + " " + args + " 2>&1";
    // The exit code starts at -1 so that a process that never started cannot match any code a test
    // expects (0, 1 or 2).
    Result r{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return r;
    }
    char buffer[4096];
    std::size_t n = 0;
    // Reads the pipe to its end before pclose; fread returns 0 only at end of output or on error,
    // and the chunks are appended in the order they arrive.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        r.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    // pclose yields a wait status rather than the exit code; a run ended by a signal has no exit
    // code and is reported as -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Reads the whole file in binary mode so workbooks and documents can be compared byte for byte; a
// file that cannot be opened gives no bytes.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Fixture shared by every test: each test gets its own temporary folder, prepared with in/,
// in/deeper level/ (a name with a space) and out/.
class Pub2xls : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "in" / "deeper level");
        fs::create_directories(dir_ / "out");
    }
    // Copies a fixture document to `as`, relative to the test folder, and returns its absolute
    // path; the target folder must exist already, and copy_file with default options fails if the
    // target name is taken.
    std::string put(const std::string& fixture, const std::string& as) {
        fs::copy_file(fs::path(ORRINDALE_FIXTURE_DIR) / fixture, dir_ / as);
        return (dir_ / as).string();
    }
    // Counts the sheets of a workbook named relative to the test folder, through the workbook
    // reader's test helper.
    int sheets(const std::string& rel) {
        return orrindale::office::excel::testing::sheetCountOf((dir_ / rel).string());
    }
    // temp_ is declared before dir_, so it is constructed first, and dir_'s initializer can read
    // its folder.
    const orrindale::test::TempFolder temp_;
    const fs::path dir_ = temp_.dir();
};

// Only the last extension is replaced, so annual.report.pub gives annual.report.xls; the two
// documents sit in different folders but both workbooks land in the one --out folder.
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

// The search takes a.pub at the top level before b.pub one level down; the single workbook is then
// named Converted.xls and saved in the folder of b.pub, the last document converted.
TEST_F(Pub2xls, AFolderIsSearchedLevelByLevelIntoOneWorkbookBesideTheLastDocument) {
    put("one-page.pub", "in/deeper level/b.pub");
    put("blank-middle-page.pub", "in/a.pub");
    put("groups.pub", "in/~$locked.pub");  // an owner file: never a document
    const Result r = run("--single-workbook --beside-source " + quoted((dir_ / "in").string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // a.pub (3 pages) first, then b.pub (1 page) from the level below; saved beside b.pub.
    EXPECT_EQ(sheets("in/deeper level/Converted.xls"), 4);
    // No workbook may land beside a.pub as well.
    EXPECT_FALSE(fs::exists(dir_ / "in" / "Converted.xls"));
    // Left out, and told so in one line.
    EXPECT_NE(r.output.find("~$locked.pub: left out: an editor's lock file"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("left out of the folder search: 1 editor's lock files, 0 hidden"),
              std::string::npos)
        << r.output;
}

// The damaged document comes first, so the test shows the batch still reaches the good one after a
// failure, and that any failure turns the exit code into 1.
TEST_F(Pub2xls, ADamagedDocumentIsReportedAndTheBatchGoesOnWithANonZeroExit) {
    const std::string bad = put("not-ole.pub", "in/bad.pub");
    const std::string good = put("one-page.pub", "in/good.pub");
    const Result r = run("--workbook-per-document --out " + quoted((dir_ / "out").string()) + " " +
                         quoted(bad) + " " + quoted(good));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("is not a Publisher document or is damaged"), std::string::npos)
        << r.output;
    // The error message carries the location text from the converter's error report.
    EXPECT_NE(r.output.find("AppendTargetXL at line 108"), std::string::npos);
    EXPECT_EQ(sheets("out/good.xls"), 1);
    EXPECT_NE(r.output.find("1 of 2 documents converted"), std::string::npos);
}

// Both documents go to one --inspect run; nesting shows as two more spaces of indent and one more
// dotted index per level, so "2.2.2." is the second shape inside the second shape inside shape 2.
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

// Each case runs --inspect on one document and checks that its second output line names the
// version that saved it; the first three and one-page.pub come from the generated fixture folder,
// the rest from the saved documents folder.
TEST_F(Pub2xls, InspectNamesThePublisherVersionThatSavedEachDocument) {
    const std::string generated = ORRINDALE_FIXTURE_DIR, saved = ORRINDALE_DOCUMENTS_DIR;
    const struct {
        std::string path, version;
    } cases[] = {
        {generated + "/publisher-1.0-shapes.pub", "1.0"},
        {generated + "/publisher-2.0.pub", "2.0"},
        {generated + "/publisher-95-table.pub", "95"},
        {generated + "/one-page.pub", "97"},
        {saved + "/poi-Sample98-linked.pub", "98"},
        {saved + "/poi-Sample2000.pub", "2000"},
        {saved + "/poi-SampleNewsletter.pub", "2002 or later"},
    };
    for (const auto& c : cases) {
        const Result r = run("--inspect " + quoted(c.path));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::string header = c.path + ": ";
        // rfind from position 0 only matches at the very start, so the output must begin with the
        // document's path and ": ".
        ASSERT_EQ(r.output.rfind(header, 0), 0u) << r.output;
        // `second` is the start of the second line; the substring runs through that line's own
        // newline, so the expected text must match the whole line, newline included.
        const std::size_t second = r.output.find('\n') + 1;
        EXPECT_EQ(r.output.substr(second, r.output.find('\n', second) + 1 - second),
                  "  saved by Publisher " + c.version + "\n")
            << r.output;
    }
}

// Exit code 2 is for runs that cannot start: an output folder that would have to go under a plain
// file, a folder with no documents, an unknown option, and a valid --out with nothing to convert.
TEST_F(Pub2xls, RequestsThatCannotRunExitWithTwo) {
    std::ofstream(dir_ / "plain") << "a file, not a folder";
    const Result blocked = run("--out " + quoted((dir_ / "plain" / "out").string()) + " " +
                               quoted(put("one-page.pub", "in/a.pub")));
    EXPECT_EQ(blocked.exitCode, 2);
    EXPECT_NE(blocked.output.find("pub2xls: cannot create the output folder " +
                                  (dir_ / "plain" / "out").string()),
              std::string::npos)
        << blocked.output;
    // The message is one line for a terminal, without the dialog wording that follows it
    // elsewhere.
    EXPECT_EQ(blocked.output.find("Please select another folder"), std::string::npos);
    // out/ is empty at this point, so the folder yields no document at all.
    EXPECT_EQ(run(quoted((dir_ / "out").string())).exitCode, 2);  // an empty folder
    EXPECT_EQ(run("--bogus x").exitCode, 2);
    // Nothing to convert: no output folder is made for it.
    EXPECT_EQ(
        run("--out " + quoted((dir_ / "unused").string()) + " " + quoted((dir_ / "out").string()))
            .exitCode,
        2);
    EXPECT_FALSE(fs::exists(dir_ / "unused"));
}

// The run starts in the test folder, so "new/deeper" is resolved against it, and both missing
// levels must be created before a.xls is written.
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

// Every case runs with in/ as the current folder, so each relative name, including "deeper
// level/../rel.pub" and "../out", must be resolved from there.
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
        // A relative name resolved against the root folder instead of the current one would put
        // the workbook at /name; the test records whether that file already existed so it neither
        // blames nor deletes a file it did not cause.
        const fs::path root = fs::path("/") / fs::path(c.workbook).filename();
        const bool atRootBefore = fs::exists(root);
        const Result r = run(c.args, (dir_ / "in").string());
        EXPECT_EQ(r.exitCode, 0) << c.args << "\n" << r.output;
        EXPECT_EQ(sheets(c.workbook), c.sheets) << c.args << "\n" << r.output;
        // The first two cases write the same in/rel.xls; removing each workbook lets every case's
        // sheet count come from its own run.
        fs::remove(dir_ / c.workbook);
        if (!atRootBefore && fs::exists(root)) {
            fs::remove(root);
            ADD_FAILURE() << c.args << " wrote " << root;
        }
    }
}

// report.xls is itself a document; its own workbook name would be report.xls, so it is refused and
// left byte for byte as it was, while report.pub, whose plain name report.xls is taken, is
// numbered.
TEST_F(Pub2xls, NoDocumentIsEverReplacedByAWorkbook) {
    // A Publisher document named .xls would be its own workbook, and another document's.
    const std::string named = put("one-page.pub", "in/report.xls");
    const std::string other = put("blank-middle-page.pub", "in/report.pub");
    // Snapshot taken before the run so the comparison after it shows the document was not touched.
    const std::string before = bytesOf(named);
    const Result r =
        run("--workbook-per-document --beside-source " + quoted(named) + " " + quoted(other));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(bytesOf(named), before);
    EXPECT_NE(r.output.find(named + " was not converted: its workbook would replace " + named +
                            ", one of the documents being converted."),
              std::string::npos)
        << r.output;
    // The name was the first document's: the second, as any later one, is numbered.
    EXPECT_EQ(sheets("in/report (2).xls"), 3);
    EXPECT_NE(r.output.find("1 of 2 documents converted"), std::string::npos) << r.output;
}

// The document cannot be converted, so the workbook a run would write for it (out/a.xls per
// document, in/Converted.xls as a single workbook beside the source) must keep its earlier bytes
// in both layouts.
TEST_F(Pub2xls, AnOldWorkbookStaysWhenItsDocumentCannotBeConverted) {
    const std::string bad = put("not-ole.pub", "in/a.pub");
    std::ofstream(dir_ / "out" / "a.xls") << "old workbook";
    std::ofstream(dir_ / "in" / "Converted.xls") << "old single workbook";
    // The second layout has no --out, so its single workbook would go beside in/a.pub, over
    // in/Converted.xls.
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
    // Any name in the test folder that starts with ".~" is a temporary or kept-aside file the run
    // left behind; none may remain after a failed conversion.
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
        EXPECT_NE(entry.path().filename().string().rfind(".~", 0), 0u) << entry.path();
    }
}

// The first document by argument order keeps the plain name; the second one, from the deeper
// folder, gets " (2)".
TEST_F(Pub2xls, DocumentsOfTheSameNameGetNumberedWorkbooks) {
    const std::string a = put("one-page.pub", "in/Report.pub");
    const std::string b = put("blank-middle-page.pub", "in/deeper level/Report.pub");
    const Result r = run("--workbook-per-document --out " + quoted((dir_ / "out").string()) + " " +
                         quoted(a) + " " + quoted(b));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(sheets("out/Report.xls"), 1);
    EXPECT_EQ(sheets("out/Report (2).xls"), 3);
    // The progress output shows each document's target after "-> ", and it must show the numbered
    // name actually written.
    EXPECT_NE(r.output.find("-> " + (dir_ / "out" / "Report (2).xls").string()), std::string::npos)
        << r.output;
}

// With a single workbook, a failed save loses every document in it, so each one is listed as not
// converted, with the target path and the save error.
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

// With no layout option the run writes out/Converted.xls (as the next test shows); here the only
// document fails, so that workbook must not exist.
TEST_F(Pub2xls, ADamagedPublisher1DocumentIsCalledByItsVersion) {
    const std::string old = put("publisher-1.0.pub", "in/CALEND1.PUB");
    const Result r = run("--out " + quoted((dir_ / "out").string()) + " " + quoted(old));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("was made by Publisher 1.0 and cannot be read; the file is probably "
                            "damaged."),
              std::string::npos)
        << r.output;
    // The version-specific message replaces the generic one, and only one of the two is printed.
    EXPECT_EQ(r.output.find("is not a Publisher document"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "Converted.xls"));
}

// A version 1.0 document with shapes converts into a single workbook of three sheets.
TEST_F(Pub2xls, APublisher1DocumentConverts) {
    const std::string old = put("publisher-1.0-shapes.pub", "in/SHAPES.PUB");
    const Result r = run("--out " + quoted((dir_ / "out").string()) + " " + quoted(old));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(sheets("out/Converted.xls"), 3) << r.output;
}

// Every file under `root`, by its path relative to it, with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), root).string()] = bytesOf(entry.path().string());
        }
    }
    return files;
}

// RFC 4180 records: quoted fields may hold commas, doubled quotes and line breaks.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    // `quoted` stays true after the closing quote until the field ends, so a second opening quote
    // in the same field is reported as stray instead of reopening it.
    bool quoted = false, inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty() && !quoted) {
            inQuotes = quoted = true;
        } else if (c == ',') {
            row.push_back(std::exchange(field, {}));
            quoted = false;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(std::exchange(field, {}));
            rows.push_back(std::exchange(row, {}));
            quoted = false;
            ++i;
        } else {
            // Outside quotes a bare CR, a bare LF or a quote in the middle of a field breaks the
            // format; it is reported, and the character is still kept in the field.
            EXPECT_TRUE(c != '\r' && c != '\n' && c != '"') << "a stray " << int(c) << " at " << i;
            field += c;
        }
    }
    // The last record must end in CR LF too: text cut off mid-record leaves a field, a row or an
    // open quote behind. Empty text gives no records and passes.
    EXPECT_TRUE(field.empty() && row.empty() && !inQuotes) << "the last record is cut off";
    return rows;
}

// One JSON line holding a flat object of strings, whole numbers and nulls (what the report
// writes), as name -> text; a null becomes "null", a string keeps no quotes.
std::map<std::string, std::string> parseJsonLine(const std::string& line) {
    std::map<std::string, std::string> object;
    std::size_t i = 0;
    const auto expect = [&](char c) {
        if (i >= line.size() || line[i] != c) {
            ADD_FAILURE() << "expected '" << c << "' at " << i << " in " << line;
            i = line.size();
            return false;
        }
        ++i;
        return true;
    };
    const auto string = [&]() {
        std::string out;
        if (!expect('"')) {
            return out;
        }
        while (i < line.size() && line[i] != '"') {
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char e = line[++i];
                if (e == 'u' && i + 4 < line.size()) {
                    out += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
                    // Skips the four digits; the loop's ++i then steps past the last of them.
                    i += 4;
                } else {
                    out += e == 'n' ? '\n' : e;
                }
            } else {
                out += line[i];
            }
            ++i;
        }
        expect('"');
        return out;
    };
    expect('{');
    while (i < line.size() && line[i] != '}') {
        const std::string name = string();
        expect(':');
        if (i < line.size() && line[i] == '"') {
            object[name] = string();
        } else {
            // An unquoted value runs up to the next comma or closing brace and is kept as its
            // text, so null stays "null" and 12 stays "12".
            const std::size_t end = line.find_first_of(",}", i);
            object[name] = line.substr(i, end - i);
            EXPECT_TRUE(object[name] == "null" ||
                        object[name].find_first_not_of("0123456789") == std::string::npos)
                << line;
            i = end;
        }
        if (i < line.size() && line[i] == ',') {
            ++i;
        }
    }
    expect('}');
    // The object must end the line; anything after the closing brace fails the check.
    EXPECT_EQ(i, line.size()) << line;
    return object;
}

// The shapes --inspect counts on the first page of `path`.
int shapesOnFirstPage(const std::string& path) {
    const Result r = run("--inspect " + quoted(path));
    const std::size_t at = r.output.find("pt): ");
    return at == std::string::npos ? -1 : std::stoi(r.output.substr(at + 5));
}

// Splits at line feeds and drops them; a final line feed adds no empty line, and a CR before it
// stays in the line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Batch fixture: adds a mixed set of documents and a way to pass them all as arguments.
class Pub2xlsBatch : public Pub2xls {
  protected:
    // A batch with damaged documents, a missing one and documents of the same name.
    std::vector<std::string> mixedBatch() {
        // put does not create folders, so in/other must exist before the third Report.pub is
        // copied into it.
        fs::create_directories(dir_ / "in" / "other");
        // Tests rely on these positions: 0, 2 and 5 are three documents named Report.pub; 1, 3 and
        // 4 are a damaged, a truncated and a missing document (4 is never created); 7 has forty
        // pages.
        return {put("one-page.pub", "in/Report.pub"),
                put("not-ole.pub", "in/broken.pub"),
                put("blank-middle-page.pub", "in/deeper level/Report.pub"),
                put("truncated.pub", "in/cut.pub"),
                (dir_ / "in" / "missing.pub").string(),
                put("groups.pub", "in/other/Report.pub"),
                put("empty.pub", "in/empty.pub"),
                put("forty-pages.pub", "in/forty.pub"),
                put("one-page.pub", "in/other/last.pub")};
    }
    // Each path is quoted and preceded by a space, so the result can be appended straight after
    // the options.
    static std::string args(const std::vector<std::string>& paths) {
        std::string out;
        for (const std::string& p : paths) {
            out += " " + quoted(p);
        }
        return out;
    }
};

// Runs the same batch with --jobs 1, 2 and 5 in each layout and compares everything against the
// one-job run, which is the first of the three.
TEST_F(Pub2xlsBatch, MoreJobsGiveTheSameWorkbooksMessagesReportAndExitCodeAsOne) {
    const std::string documents = args(mixedBatch());
    struct Layout {
        std::string options;
        fs::path results;  // the folder the workbooks land in
    };
    const std::vector<Layout> layouts = {
        {"--workbook-per-document --out " + quoted((dir_ / "out").string()), dir_ / "out"},
        {"--single-workbook --out " + quoted((dir_ / "out").string()), dir_ / "out"},
        {"--workbook-per-document --beside-source", dir_ / "in"},
    };
    for (const Layout& layout : layouts) {
        std::optional<Result> first;
        std::map<std::string, std::string> firstFiles;
        std::vector<std::vector<std::string>> firstReport;
        // The results folder is copied aside before the first run and restored before each one, so
        // every run starts from the same files; for --beside-source that folder is in/, with the
        // documents and with no workbooks from an earlier run that would push new ones to numbered
        // names.
        const fs::path pristine = dir_ / "pristine";
        fs::remove_all(pristine);
        fs::copy(layout.results, pristine, fs::copy_options::recursive);
        for (const char* jobs : {"1", "2", "5"}) {
            fs::remove_all(layout.results);
            fs::copy(pristine, layout.results, fs::copy_options::recursive);
            const Result r = run(layout.options + " --jobs " + jobs + " --report " +
                                 quoted((dir_ / "run.csv").string()) + documents);
            std::vector<std::vector<std::string>> report =
                parseCsv(bytesOf((dir_ / "run.csv").string()));
            for (auto& row : report) {
                ASSERT_EQ(row.size(), 9u);
                // Column 5 is "milliseconds"; it is blanked in every row, the header included,
                // before rows are compared.
                row[5] = "";  // milliseconds differ from run to run
            }
            const auto files = filesUnder(layout.results);
            if (!first) {
                first = r;
                firstFiles = files;
                firstReport = report;
                // The batch holds damaged and missing documents, so the baseline run must exit
                // with 1.
                EXPECT_EQ(r.exitCode, 1) << r.output;
                continue;
            }
            EXPECT_EQ(r.exitCode, first->exitCode) << layout.options << " --jobs " << jobs;
            // Output must match exactly, so messages and their order cannot depend on which job
            // finishes first.
            EXPECT_EQ(r.output, first->output) << layout.options << " --jobs " << jobs;
            EXPECT_EQ(report, firstReport) << layout.options << " --jobs " << jobs;
            EXPECT_EQ(files.size(), firstFiles.size()) << layout.options << " --jobs " << jobs;
            // Every file of the one-job run must exist with the same bytes; together with the
            // equal count, neither run may hold a file the other lacks.
            for (const auto& [name, bytes] : firstFiles) {
                EXPECT_TRUE(files.count(name) && files.at(name) == bytes)
                    << name << " differs with " << layout.options << " --jobs " << jobs;
            }
        }
    }
}

TEST_F(Pub2xlsBatch, TheReportHasALinePerDocumentInCsvOrJsonLines) {
    const std::vector<std::string> paths = mixedBatch();
    // The shape count --inspect gives for Report.pub is what the report must show for it;
    // requiring it to be above zero keeps that check meaningful.
    const int shapes = shapesOnFirstPage(paths[0]);
    ASSERT_GT(shapes, 0);
    const std::string options = "--workbook-per-document --out " + quoted((dir_ / "out").string());
    const Result csvRun =
        run(options + " --report " + quoted((dir_ / "run.csv").string()) + args(paths));
    EXPECT_EQ(csvRun.exitCode, 1) << csvRun.output;
    const auto rows = parseCsv(bytesOf((dir_ / "run.csv").string()));
    // The CSV has a header row, then one row per document given, the failed and missing ones
    // included.
    ASSERT_EQ(rows.size(), paths.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"source", "target", "pages", "sheets", "shapes",
                                                 "milliseconds", "status", "message", "warning"}));
    // JSON lines of the same batch, the format named by the option.
    const Result jsonRun = run(options + " --report " + quoted((dir_ / "run.log").string()) +
                               " --report-format jsonl" + args(paths));
    EXPECT_EQ(jsonRun.exitCode, 1) << jsonRun.output;
    const std::vector<std::string> lines = linesOf(bytesOf((dir_ / "run.log").string()));
    // JSON lines have no header: one object per document, in the same order as the CSV rows.
    ASSERT_EQ(lines.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::vector<std::string>& row = rows[i + 1];
        ASSERT_EQ(row.size(), 9u);
        const auto object = parseJsonLine(lines[i]);
        EXPECT_EQ(object.size(), 9u) << lines[i];
        const std::vector<std::string> names = rows[0];
        for (std::size_t f = 0; f < names.size(); ++f) {
            if (names[f] == "milliseconds") {
                EXPECT_FALSE(row[f].empty());
                continue;
            }
            // Both formats say the same; an unknown number is empty in CSV, null in JSON.
            EXPECT_EQ(object.at(names[f]), row[f].empty() && f >= 2 && f <= 4 ? "null" : row[f])
                << names[f] << " of " << paths[i];
        }
        // Rows follow the order of the arguments.
        EXPECT_EQ(row[0], paths[i]);
    }
    // row(i) skips the header, so row(i) belongs to paths[i].
    const auto row = [&](std::size_t i) { return rows[i + 1]; };
    // Report.pub: its one page with the shapes --inspect sees there.
    EXPECT_EQ(row(0),
              (std::vector<std::string>{paths[0], (dir_ / "out" / "Report.xls").string(), "1", "1",
                                        std::to_string(shapes), row(0)[5], "converted", "", ""}));
    // Damaged and missing: failed, with what the error report said, and no counts.
    for (std::size_t i : {1u, 3u, 4u}) {
        EXPECT_EQ(row(i)[6], "failed") << paths[i];
        // The three counts joined give an empty string only if each of them is empty.
        EXPECT_EQ(row(i)[2] + row(i)[3] + row(i)[4], "") << paths[i];
        EXPECT_NE(row(i)[7].find(" (at line 108)"), std::string::npos) << row(i)[7];
    }
    EXPECT_NE(row(1)[7].find("is not a Publisher document or is damaged"), std::string::npos)
        << row(1)[7];
    // The second Report.pub: numbered as on standard error; three pages on three sheets.
    EXPECT_EQ(row(2)[1], (dir_ / "out" / "Report (2).xls").string());
    EXPECT_EQ(row(2)[2] + "/" + row(2)[3], "3/3");
    // Forty pages: 35 of them fit on the workbook's sheets.
    EXPECT_EQ(row(7)[2] + "/" + row(7)[3] + "/" + row(7)[6], "40/35/converted");
}

// A document that opens but yields no shapes, whose shapes lie so far off the page that the
// workbook moves them, or whose picture is left out, is converted, and the report and the
// progress output say so, the same whether it was read ahead or not.
TEST_F(Pub2xlsBatch, ADocumentThatComesThroughEmptyOrMovedIsWarnedOf) {
    struct Case {
        std::string fixture;
        std::string warning;
    };
    // Each case is paired with the exact warning text its report row and progress line must carry;
    // an empty text means no warning at all.
    const std::vector<Case> cases = {
        {"one-page.pub", ""},
        {"nothing-drawn.pub", "no shapes on any page: the document came through empty"},
        {"far-off.pub", "1 shape lay far off the page and was moved onto it"},
        {"not-ole.pub", ""},  // failed: its message says why, nothing to warn of
        {"picture-bomb.pub",
         "page 1: picture left out: its 30000 x 30000 pixels are more than the 16,000,000 this "
         "program converts"},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.push_back(put(c.fixture, "in/" + c.fixture));
    }
    // The second layout puts all documents into one workbook with three jobs, so warnings must
    // come out the same with documents read in parallel.
    for (const char* layout : {"--workbook-per-document --jobs 1", "--single-workbook --jobs 3"}) {
        SCOPED_TRACE(layout);
        const Result r = run(std::string(layout) + " --out " + quoted((dir_ / "out").string()) +
                             " --report " + quoted((dir_ / "run.csv").string()) + args(paths));
        EXPECT_EQ(r.exitCode, 1) << r.output;
        const auto rows = parseCsv(bytesOf((dir_ / "run.csv").string()));
        ASSERT_EQ(rows.size(), cases.size() + 1);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].fixture);
            ASSERT_EQ(rows[i + 1].size(), 9u);
            EXPECT_EQ(rows[i + 1][6], i == 3 ? "failed" : "converted");
            // Said once, as pub2xls's own warning about the document.
            EXPECT_EQ(r.output.find("\"" + paths[i] + "\", "), std::string::npos) << r.output;
            EXPECT_EQ(rows[i + 1][8], cases[i].warning);
            // A warning line starts with the program name and the document path; with no warning
            // that prefix must not appear, otherwise the whole line, from prefix to newline, must
            // match the report's warning column.
            const std::string line = "pub2xls: warning: " + paths[i] + ": ";
            if (cases[i].warning.empty()) {
                EXPECT_EQ(r.output.find(line), std::string::npos) << r.output;
            } else {
                EXPECT_NE(r.output.find(line + cases[i].warning + "\n"), std::string::npos)
                    << r.output;
            }
        }
        // The out folder is emptied so the second layout's workbooks are not compared with the
        // first layout's.
        fs::remove_all(dir_ / "out");
    }
}

// The same path is passed as the report and as the document; the run must stop with 2 before
// either is written, so the document keeps its bytes.
TEST_F(Pub2xlsBatch, AReportIsNeverWrittenOverADocument) {
    const std::string document = put("one-page.pub", "in/a.pub");
    const std::string before = bytesOf(document);
    const Result r = run("--workbook-per-document --report-format csv --report " +
                         quoted(document) + " " + quoted(document));
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(bytesOf(document), before);
    EXPECT_NE(r.output.find("would replace one of the documents being converted"),
              std::string::npos)
        << r.output;
    // A report that cannot be created also stops the run with 2, and no workbook for a.pub may
    // appear in in/.
    const Result unwritable =
        run("--report /proc/self/run.csv --workbook-per-document " + quoted(document));
    EXPECT_EQ(unwritable.exitCode, 2) << unwritable.output;
    EXPECT_NE(unwritable.output.find("pub2xls: cannot write the report /proc/self/run.csv"),
              std::string::npos)
        << unwritable.output;
    EXPECT_FALSE(fs::exists(dir_ / "in" / "a.xls"));
}

// The failing document's message must be a single line that starts with the program name and the
// path and carries both the reason and the error report's location.
TEST_F(Pub2xlsBatch, EachProblemIsOneLineNamingItsFile) {
    const std::string bad = put("not-ole.pub", "in/bad.pub");
    const std::string good = put("one-page.pub", "in/good.pub");
    const Result r = run("--workbook-per-document --out " + quoted((dir_ / "out").string()) + " " +
                         quoted(bad) + " " + quoted(good));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    bool named = false;
    for (const std::string& line : linesOf(r.output)) {
        if (line.rfind("pub2xls: " + bad + ": ", 0) == 0) {
            named = true;
            EXPECT_NE(line.find("is not a Publisher document or is damaged"), std::string::npos)
                << line;
            EXPECT_NE(line.find("(AppendTargetXL at line 108)"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(named) << r.output;
    // Wording from an interactive error window must not reach the console output.
    for (const char* windowText : {"Application Error", "Please email", "screenshot"}) {
        EXPECT_EQ(r.output.find(windowText), std::string::npos) << windowText << "\n" << r.output;
    }
}

// A report path equal to a workbook path, and a folder where a workbook would go, must both be
// treated as obstacles, not as workbooks.
TEST_F(Pub2xlsBatch, TheReportAndFoldersAreNeverTakenForWorkbooks) {
    const std::string a = put("one-page.pub", "in/a.pub");
    const std::string b = put("one-page.pub", "in/b.pub");
    // A report named like a's workbook: a is refused, the report keeps every line.
    const std::string report = (dir_ / "out" / "a.xls").string();
    const Result r =
        run("--workbook-per-document --report-format csv --report " + quoted(report) + " --out " +
            quoted((dir_ / "out").string()) + " " + quoted(a) + " " + quoted(b));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    // Three rows are the header, a's row and b's row: the refused document did not cut the report
    // short.
    const auto rows = parseCsv(bytesOf(report));
    ASSERT_EQ(rows.size(), 3u) << bytesOf(report);
    EXPECT_EQ(rows[1][6], "refused");
    EXPECT_NE(rows[1][7].find("the run's report"), std::string::npos) << rows[1][7];
    EXPECT_EQ(rows[2][6], "converted");
    // A folder named like b's workbook is in the way; it is not a workbook to skip.
    fs::remove(dir_ / "out" / "b.xls");
    fs::create_directory(dir_ / "out" / "b.xls");
    const Result skip = run("--workbook-per-document --skip-existing --out " +
                            quoted((dir_ / "out").string()) + " " + quoted(b));
    EXPECT_EQ(skip.exitCode, 1) << skip.output;
    EXPECT_EQ(skip.output.find("skipped"), std::string::npos) << skip.output;
    EXPECT_NE(skip.output.find("is in the way"), std::string::npos) << skip.output;
    // A report that takes no bytes says why.
    if (fs::exists("/dev/full")) {
        const Result full =
            run("--report /dev/full --report-format csv --workbook-per-document " + quoted(a));
        EXPECT_EQ(full.exitCode, 2) << full.output;
        EXPECT_NE(full.output.find("cannot write the report /dev/full (No space left on device)"),
                  std::string::npos)
            << full.output;
    }
}

// A .~name.N.kept file with no workbook under its name is restored to that name; one whose name
// now holds a newer workbook stays and is reported; a .~workbook-N.tmp is reported and left alone.
// None of this makes the run fail.
TEST_F(Pub2xlsBatch, LeftoversOfAKilledRunAreNamedOrPutBack) {
    const std::string c = put("one-page.pub", "in/c.pub");
    const fs::path out = dir_ / "out";
    std::ofstream(out / ".~workbook-123.tmp") << "half a workbook";
    std::ofstream(out / ".~a.xls.1.kept") << "old a";
    std::ofstream(out / ".~b.xls.2.kept") << "old b";
    std::ofstream(out / "b.xls") << "new b";
    const Result r = run("--workbook-per-document --out " + quoted(out.string()) + " --report " +
                         quoted((dir_ / "run.csv").string()) + " " + quoted(c));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The report names them as well, after the documents.
    const auto rows = parseCsv(bytesOf((dir_ / "run.csv").string()));
    // One header row, c.pub's row, then one row per leftover.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1][6], "converted");
    const std::vector<std::vector<std::string>> leftovers = {
        {(out / "a.xls").string(), "put back from " + (out / ".~a.xls.1.kept").string() +
                                       ", where an interrupted run had kept it"},
        {(out / ".~b.xls.2.kept").string(),
         "an older workbook an interrupted run kept aside (its name now holds a newer one)"},
        {(out / ".~workbook-123.tmp").string(),
         "a workbook left half written by a run that was killed (or being written by another "
         "run)"}};
    for (std::size_t i = 0; i < leftovers.size(); ++i) {
        // A leftover row belongs to no source document, so its source column is empty and its
        // target column names the file.
        EXPECT_EQ(rows[i + 2][0], "");
        EXPECT_EQ(rows[i + 2][1], leftovers[i][0]);
        EXPECT_EQ(rows[i + 2][6], "leftover");
        EXPECT_EQ(rows[i + 2][7], leftovers[i][1]);
    }
    // The kept bytes are now in a.xls and the kept file is gone, so it was moved back rather than
    // copied.
    EXPECT_EQ(bytesOf((out / "a.xls").string()), "old a");
    EXPECT_FALSE(fs::exists(out / ".~a.xls.1.kept"));
    EXPECT_NE(r.output.find((out / "a.xls").string() + ": put back from "), std::string::npos)
        << r.output;
    for (const char* named : {".~workbook-123.tmp", ".~b.xls.2.kept"}) {
        EXPECT_NE(r.output.find("pub2xls: " + (out / named).string() + ": "), std::string::npos)
            << named << "\n"
            << r.output;
    }
    // The newer b.xls must keep its bytes; the older copy next to it is only reported.
    EXPECT_EQ(bytesOf((out / "b.xls").string()), "new b");
}

// Names on the command line come first, then each --files-from list in the order given, so
// first.pub is converted at the start and again at the end, the second time as "first (2).xls".
TEST_F(Pub2xlsBatch, FilesFromListsAreReadAfterTheNamesGiven) {
    // A document name with a line break can only be passed through the NUL-separated list.
    const std::string odd = put("one-page.pub", "in/line\nbreak.pub");
    const std::string first = put("one-page.pub", "in/first.pub");
    put("blank-middle-page.pub", "in/deeper level/folder.pub");
    const std::string second = put("groups.pub", "in/second.pub");
    // NUL-separated from a file: a name with a line break is one name.
    std::ofstream(dir_ / "nul.list", std::ios::binary) << odd << '\0' << '\0' << second << '\0';
    // Lines on standard input, CR LF and empty lines tolerated, a folder among them.
    std::ofstream(dir_ / "lines.list", std::ios::binary)
        << "\r\n"
        << (dir_ / "in" / "deeper level").string() << "\r\n\n"
        << first;
    // "--files-from -" reads standard input, which the shell feeds from lines.list through the <
    // redirection.
    const Result r =
        run("--workbook-per-document --out " + quoted((dir_ / "out").string()) + " --files-from " +
            quoted((dir_ / "nul.list").string()) + " --files-from - " + quoted(first) + " < " +
            quoted((dir_ / "lines.list").string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The folder listed on standard input is expanded into the one document it holds, at the place
    // where the folder appears.
    const std::vector<std::string> order = {
        first, odd, second, (dir_ / "in" / "deeper level" / "folder.pub").string(), first};
    std::size_t at = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string line = "[" + std::to_string(i + 1) + "/5] " + order[i] + " -> ";
        // Each search starts where the previous line was found, so the progress lines must appear
        // in this order, numbered 1 to 5.
        at = r.output.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << r.output;
    }
    // The workbook name keeps the line break from the document's name.
    EXPECT_EQ(sheets("out/line\nbreak.xls"), 1);
    EXPECT_EQ(sheets("out/folder.xls"), 3);
    EXPECT_EQ(sheets("out/first (2).xls"), 1);
    // An unreadable list stops the run before anything is written.
    const Result missing =
        run("--workbook-per-document --out " + quoted((dir_ / "out2").string()) + " --files-from " +
            quoted((dir_ / "no.list").string()) + " " + quoted(first));
    EXPECT_EQ(missing.exitCode, 2) << missing.output;
    EXPECT_NE(missing.output.find("pub2xls: cannot read the list of documents: " +
                                  (dir_ / "no.list").string() + " could not be read"),
              std::string::npos)
        << missing.output;
    EXPECT_FALSE(fs::exists(dir_ / "out2"));
}

// A complete run is taken as the reference; then some workbooks are removed and one is replaced,
// and a resumed run with --skip-existing must rebuild only the missing ones, under the same names
// as before.
TEST_F(Pub2xlsBatch, SkipExistingResumesARunAsItWouldHaveEnded) {
    const std::vector<std::string> paths = mixedBatch();
    const std::string options = "--workbook-per-document --out " + quoted((dir_ / "out").string()) +
                                " --report " + quoted((dir_ / "run.csv").string());
    const Result whole = run(options + args(paths));
    EXPECT_EQ(whole.exitCode, 1) << whole.output;
    const auto complete = filesUnder(dir_ / "out");
    // An interrupted run: some workbooks made, one of them older than this run.
    fs::remove(dir_ / "out" / "Report (2).xls");
    fs::remove(dir_ / "out" / "last.xls");
    std::ofstream(dir_ / "out" / "forty.xls") << "made by an earlier run";
    // The damaged documents stay out of the second run, as a user would drop them.
    const std::vector<std::string> resumed = {paths[0], paths[2], paths[5], paths[7], paths[8]};
    const Result r = run(options + " --skip-existing" + args(resumed));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // An existing workbook is skipped whatever its contents, so forty.xls keeps its text.
    EXPECT_EQ(bytesOf((dir_ / "out" / "forty.xls").string()), "made by an earlier run");
    // The deeper Report.pub still gets " (2)" although the plain name belongs to a skipped
    // document, and its new workbook matches the complete run's byte for byte.
    EXPECT_EQ(bytesOf((dir_ / "out" / "Report (2).xls").string()), complete.at("Report (2).xls"));
    EXPECT_EQ(bytesOf((dir_ / "out" / "last.xls").string()), complete.at("last.xls"));
    // Report (3).xls belongs to a skipped document and must still hold what the complete run
    // wrote.
    EXPECT_EQ(bytesOf((dir_ / "out" / "Report (3).xls").string()), complete.at("Report (3).xls"));
    EXPECT_NE(r.output.find("pub2xls: " + paths[0] + " skipped: its workbook " +
                            (dir_ / "out" / "Report.xls").string() + " exists already"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("pub2xls: 2 of 5 documents converted\n"
                            "pub2xls: 3 of 5 documents skipped: their workbooks existed already"),
              std::string::npos)
        << r.output;
    const auto rows = parseCsv(bytesOf((dir_ / "run.csv").string()));
    ASSERT_EQ(rows.size(), 6u);
    std::string statuses;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        statuses += rows[i][6] + " ";
    }
    // The rows follow the five documents in order: two of them converted, three skipped.
    EXPECT_EQ(statuses, "skipped converted skipped skipped converted ");
    // The skipped other/Report.pub is reported with the same numbered target it had in the
    // complete run.
    EXPECT_EQ(rows[3][1], (dir_ / "out" / "Report (3).xls").string());
}

}  // namespace
