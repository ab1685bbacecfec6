// pub2xls's command line, document lists and report lines, without running a conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_report.h"
#include "command_line.h"
#include "document_list.h"

namespace orrindale::pub2xls {
namespace {

// One command line and the exact error that ParseCommandLine must report for it.
struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: the line is accepted
};

TEST(Pub2xlsCommandLine, BatchOptionsAreAcceptedOrRefusedWithAReason) {
    const std::vector<Case> cases = {
        {{"--jobs", "3", "a.pub"}, ""},
        {{"-j", "1", "a.pub"}, ""},
        {{"--jobs", "0", "a.pub"}, "--jobs needs a number from 1 to 1024, not \"0\""},
        {{"--jobs", "-2", "a.pub"}, "--jobs needs a number from 1 to 1024, not \"-2\""},
        {{"--jobs", "2x", "a.pub"}, "--jobs needs a number from 1 to 1024, not \"2x\""},
        {{"--jobs", "99999999999", "a.pub"},
         "--jobs needs a number from 1 to 1024, not \"99999999999\""},
        {{"a.pub", "--jobs"}, "--jobs needs a number"},
        {{"--report", "run.csv", "a.pub"}, ""},
        {{"--report", "RUN.JSONL", "a.pub"}, ""},
        {{"--report", "run.txt", "a.pub"},
         "the report's format cannot be told from its name run.txt: name it .csv or .jsonl, or "
         "add --report-format csv or jsonl"},
        {{"--report", "run.txt", "--report-format", "jsonl", "a.pub"}, ""},
        {{"--report-format", "csv", "a.pub"}, "--report-format needs --report"},
        {{"--report", "r.csv", "--report-format", "xml", "a.pub"},
         "--report-format is csv or jsonl, not \"xml\""},
        {{"--report", "", "a.pub"}, "--report needs a file name"},
        {{"--files-from", "list.txt"}, ""},
        {{"--files-from", "-", "a.pub"}, ""},
        {{"--files-from", "-", "--files-from", "-"}, "standard input can be read only once"},
        {{"--files-from"}, "--files-from needs a file name or -"},
        {{"--workbook-per-document", "--skip-existing", "a.pub"}, ""},
        {{"--skip-existing", "a.pub"}, "--skip-existing needs --workbook-per-document"},
        {{"--single-workbook", "--skip-existing", "a.pub"},
         "--skip-existing needs --workbook-per-document"},
        {{"--inspect", "--jobs", "2", "a.pub"}, "--inspect takes no conversion options"},
        {{"--inspect", "--files-from", "l"}, "--inspect takes no conversion options"},
        {{"--jobs", "2"}, "no files given"},
    };
    for (const Case& c : cases) {
        std::string error;
        // The third argument is the job count used when --jobs is absent. The parse must succeed
        // exactly when no error is expected, and the error text must match word for word.
        const auto cl = ParseCommandLine(c.args, error, 4);
        std::string line;
        // The arguments joined by spaces name the failing case in the test output.
        for (const std::string& a : c.args) {
            line += a + " ";
        }
        EXPECT_EQ(cl.has_value(), c.error.empty()) << line << ": " << error;
        EXPECT_EQ(error, c.error) << line;
    }
}

// Checks that parsed values land in the fields the run reads, and which defaults apply when
// options are absent.
TEST(Pub2xlsCommandLine, ValuesArriveWhereTheRunFindsThem) {
    std::string error;
    const auto defaults = ParseCommandLine({"a.pub"}, error, 6);
    ASSERT_TRUE(defaults) << error;
    EXPECT_EQ(defaults->jobs, 6);  // the cores, when --jobs is not given
    EXPECT_FALSE(defaults->reportFile);
    EXPECT_FALSE(defaults->skipExisting);
    // With 0 given as the default, jobs still comes out as 1.
    EXPECT_EQ(ParseCommandLine({"a.pub"}, error, 0)->jobs, 1);

    // The -- ends the options, so --odd.pub is an input. Both --files-from values are kept in
    // order, and the upper-case .JSONL name still picks JSON Lines.
    const auto cl = ParseCommandLine(
        {"--workbook-per-document", "--jobs", "2", "--report", "out/run.JSONL", "--files-from",
         "one", "b.pub", "--files-from", "-", "--skip-existing", "--", "--odd.pub"},
        error, 4);
    ASSERT_TRUE(cl) << error;
    EXPECT_EQ(cl->mode, Mode::Convert);
    EXPECT_EQ(cl->jobs, 2);
    EXPECT_EQ(cl->reportFile, "out/run.JSONL");
    EXPECT_EQ(cl->reportFormat, ReportFormat::JsonLines);
    EXPECT_EQ(cl->filesFrom, (std::vector<std::string>{"one", "-"}));
    EXPECT_EQ(cl->inputs, (std::vector<std::string>{"b.pub", "--odd.pub"}));
    EXPECT_TRUE(cl->skipExisting);
    // The option wins over the name.
    EXPECT_EQ(ParseCommandLine({"--report", "r.jsonl", "--report-format", "csv", "a"}, error, 1)
                  ->reportFormat,
              ReportFormat::Csv);
}

TEST(Pub2xlsDocumentList, NamesAreSplitAtNulWhenThereIsOneAndAtLineEndsOtherwise) {
    struct ListCase {
        std::string data;
        std::vector<std::string> names;
    };
    using namespace std::string_literals;
    // A NUL anywhere in the data makes NUL the only separator, so line breaks stay inside names.
    // Otherwise names split at line feeds, with a trailing CR dropped. Empty names are left out
    // either way, and empty data gives no names.
    const std::vector<ListCase> cases = {
        {"a.pub\nb c.pub\n", {"a.pub", "b c.pub"}},
        {"a.pub\r\nb.pub\r\n\r\n", {"a.pub", "b.pub"}},  // CR LF tolerated, empty lines left out
        {"\n\na.pub", {"a.pub"}},
        {"last without end", {"last without end"}},
        {"a\nb.pub\0c\r.pub\0\0"s, {"a\nb.pub", "c\r.pub"}},  // NUL: line breaks are names
        {"only\0"s, {"only"}},
        {"", {}},
        {"\r\n", {}},
    };
    for (const ListCase& c : cases) {
        PathList names;
        SplitDocumentList(c.data, names);
        EXPECT_EQ(names.toVector(), c.names) << c.data;
    }
}

TEST(Pub2xlsReport, FieldsAreQuotedAsCsvAndJsonWant) {
    // A field is quoted only when it holds a comma, quote, LF or CR, and quotes inside it are
    // doubled; an empty field stays empty.
    const std::vector<std::pair<std::string, std::string>> csv = {
        {"plain.pub", "plain.pub"},
        {"a,b.pub", "\"a,b.pub\""},
        {"say \"hi\".pub", "\"say \"\"hi\"\".pub\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"", ""},
    };
    for (const auto& [text, field] : csv) {
        EXPECT_EQ(CsvField(text), field) << text;
    }
    const std::vector<std::pair<std::string, std::string>> json = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"t\tn\n", "\"t\\u0009n\\u000a\""},
        {"Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC", "\"Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC\""},
        {"bad\xFF\xC3", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},            // not UTF-8: U+FFFD each
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
    };
    for (const auto& [text, string] : json) {
        EXPECT_EQ(JsonString(text), string) << text;
    }
    // The fields run source, target, pages, sheets, shapes, milliseconds, status, message and
    // warning, as the CSV line shows; only the source and the warning need quotes.
    ReportLine line{"a,b.pub", "out/a.xls", 3, 3, 12, 45, "converted", "", "came, empty"};
    EXPECT_EQ(FormatReportLine(line, ReportFormat::Csv),
              "\"a,b.pub\",out/a.xls,3,3,12,45,converted,,\"came, empty\"");
    line.warning.clear();
    // Reset counts are written as JSON null rather than 0, while the cleared warning still appears
    // as an empty string.
    line.pages.reset();
    line.sheets.reset();
    line.shapes.reset();
    line.status = "refused";
    line.message = "its workbook would replace x";
    EXPECT_EQ(FormatReportLine(line, ReportFormat::JsonLines),
              "{\"source\":\"a,b.pub\",\"target\":\"out/a.xls\",\"pages\":null,\"sheets\":null,"
              "\"shapes\":null,\"milliseconds\":45,\"status\":\"refused\",\"message\":\"its "
              "workbook would replace x\",\"warning\":\"\"}");
}

}  // namespace
}  // namespace orrindale::pub2xls
