/*
 * Turns pub2xls's arguments into a CommandLine in one pass, followed by checks across options.
 * Arguments that do not look like options become inputs. Options set fields, and those that take a
 * value consume the next argument through the `value` lambda, which advances the loop index. After
 * the loop, conflicting or incomplete combinations are rejected, and the report format is settled
 * from --report-format or else from the report's file name. --help returns at once and skips every
 * later check.
 */
#include "command_line.h"

#include <algorithm>
#include <thread>

namespace orrindale::pub2xls {

namespace {

// The report's format from its name: ".csv" or ".jsonl", in any case.
std::optional<ReportFormat> formatFromName(const std::string& path) {
    // Compares from the end, lowering only the path's letters because the suffixes are already
    // lower case, so "Run.CSV" matches ".csv".
    const auto endsWith = [&path](const std::string& suffix) {
        if (path.size() < suffix.size()) {
            return false;
        }
        return std::equal(suffix.rbegin(), suffix.rend(), path.rbegin(), [](char a, char b) {
            return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
        });
    };
    if (endsWith(".csv")) {
        return ReportFormat::Csv;
    }
    if (endsWith(".jsonl")) {
        return ReportFormat::JsonLines;
    }
    return std::nullopt;
}

// A whole positive number without sign or spaces, at most `limit`.
std::optional<int> positiveNumber(const std::string& text, int limit) {
    // Nine digits at most keeps std::stoi below int overflow (999999999 fits), so it cannot throw
    // here.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // "0" passes the digit check but fails n < 1, and leading zeros are accepted: "0005" gives 5.
    const int n = std::stoi(text);
    if (n < 1 || n > limit) {
        return std::nullopt;
    }
    return n;
}

}  // namespace

int DefaultJobs() {
    // hardware_concurrency may return 0 when the count is unknown, and the max turns that into 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::string UsageText() {
    return "usage: pub2xls --inspect FILE...\n"
           "       pub2xls [--single-workbook|--workbook-per-document] [--out "
           "DIR|--beside-source]\n"
           "               [--jobs N] [--report FILE [--report-format csv|jsonl]]\n"
           "               [--files-from LIST|-] [--skip-existing] [FILE_OR_FOLDER...]\n"
           "\n"
           "  --inspect                print the Publisher version and each page's shapes as\n"
           "                           Publisher's server sees them\n"
           "  --single-workbook        all documents into one workbook, Converted.xls\n"
           "  --workbook-per-document  one workbook per document, named after it\n"
           "  --out DIR                save the workbooks in DIR\n"
           "  --beside-source          save each workbook beside its document\n"
           "                           (the default: --single-workbook --beside-source)\n"
           "  --jobs N                 read N documents and flush up to 4N workbooks (12 at\n"
           "                           most) at the same time (default: the number of cores);\n"
           "                           workbooks, names and messages stay as with 1\n"
           "  --report FILE            one line per document, as its workbook is saved:\n"
           "                           source, target, pages, sheets, shapes, milliseconds,\n"
           "                           status, message; CSV for FILE.csv, JSON lines for\n"
           "                           FILE.jsonl\n"
           "  --report-format F        csv or jsonl, whatever the report's name\n"
           "  --files-from LIST        also convert the files and folders named in LIST (\"-\":\n"
           "                           standard input), after those on the command line; one\n"
           "                           name a line, or NUL-separated when the list holds a NUL\n"
           "  --skip-existing          leave a document whose workbook already exists (with\n"
           "                           --workbook-per-document only), for resuming a run\n"
           "  --help                   show this text\n"
           "\n"
           "Exit status: 0 when every document was converted (or skipped), 1 when any was not,\n"
           "2 when nothing could run.\n";
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error, int defaultJobs) {
    CommandLine cl;
    // A default of 0 or below is raised to 1, so `jobs` stays positive even when --jobs is absent.
    cl.jobs = std::max(1, defaultJobs);
    bool inspect = false, layoutGiven = false, optionsEnded = false, jobsGiven = false;
    std::optional<ReportFormat> format;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option's value: the next argument, whatever it looks like.
        const auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size()) {
                error = a + " needs " + what;
                return nullptr;
            }
            return &args[++i];
        };
        // A file name: a value that is not empty.
        const auto fileName = [&](const char* what) -> const std::string* {
            const std::string* name = value(what);
            if (name && name->empty()) {
                error = a + " needs " + what;
                return nullptr;
            }
            return name;
        };
        // After "--", and for an empty argument or a lone "-", the argument is kept as an input
        // name, not an option.
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            cl.inputs.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            // An error in an earlier argument still returns first; anything after --help is never
            // looked at.
            cl.mode = Mode::Help;
            return cl;
        } else if (a == "--inspect") {
            inspect = true;
        } else if (a == "--single-workbook" || a == "--workbook-per-document") {
            const WorkbookLayout layout = a == "--single-workbook"
                                              ? WorkbookLayout::SingleWorkbook
                                              : WorkbookLayout::WorkbookPerDocument;
            // Repeating the same layout is allowed; only the two different layouts together are
            // rejected.
            if (layoutGiven && layout != cl.layout) {
                error = "--single-workbook and --workbook-per-document exclude each other";
                return std::nullopt;
            }
            cl.layout = layout;
            layoutGiven = true;
        } else if (a == "--out") {
            const std::string* folder = value("a folder");
            if (!folder) {
                return std::nullopt;
            }
            // A later --out replaces an earlier one, and the same holds for --report and --jobs.
            cl.outputFolder = *folder;
        } else if (a == "--beside-source") {
            cl.besideSource = true;
        } else if (a == "--jobs" || a == "-j") {
            const std::string* n = value("a number");
            if (!n) {
                return std::nullopt;
            }
            const std::optional<int> jobs = positiveNumber(*n, 1024);
            if (!jobs) {
                error = a + " needs a number from 1 to 1024, not \"" + *n + "\"";
                return std::nullopt;
            }
            cl.jobs = *jobs;
            jobsGiven = true;
        } else if (a == "--report") {
            const std::string* file = fileName("a file name");
            if (!file) {
                return std::nullopt;
            }
            cl.reportFile = *file;
        } else if (a == "--report-format") {
            const std::string* name = value("csv or jsonl");
            if (!name) {
                return std::nullopt;
            }
            if (*name == "csv") {
                format = ReportFormat::Csv;
            } else if (*name == "jsonl") {
                format = ReportFormat::JsonLines;
            } else {
                error = "--report-format is csv or jsonl, not \"" + *name + "\"";
                return std::nullopt;
            }
        } else if (a == "--files-from") {
            const std::string* list = fileName("a file name or -");
            if (!list) {
                return std::nullopt;
            }
            // Several --files-from lists are kept in order, but "-" may appear among them only
            // once.
            if (*list == "-" && std::count(cl.filesFrom.begin(), cl.filesFrom.end(), "-") > 0) {
                error = "standard input can be read only once";
                return std::nullopt;
            }
            cl.filesFrom.push_back(*list);
        } else if (a == "--skip-existing") {
            cl.skipExisting = true;
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    // These checks run after the loop, so the order in which options were given makes no
    // difference.
    if (cl.outputFolder && cl.besideSource) {
        error = "--out and --beside-source exclude each other";
        return std::nullopt;
    }
    // Either a plain input or a --files-from list is enough; an empty list file is not detected
    // here.
    if (cl.inputs.empty() && cl.filesFrom.empty()) {
        error = "no files given";
        return std::nullopt;
    }
    // `jobsGiven` is needed because cl.jobs always holds a default, so only an explicit --jobs
    // counts as a conversion option.
    if (inspect && (layoutGiven || cl.outputFolder || cl.besideSource || jobsGiven ||
                    cl.reportFile || format || !cl.filesFrom.empty() || cl.skipExisting)) {
        error = "--inspect takes no conversion options";
        return std::nullopt;
    }
    // A format with no report to apply it to is rejected rather than ignored.
    if (format && !cl.reportFile) {
        error = "--report-format needs --report";
        return std::nullopt;
    }
    if (cl.reportFile) {
        // An explicit --report-format wins over the name: "out.txt" alone fails, "out.JSONL" alone
        // gives JsonLines, and "out.txt --report-format csv" gives Csv.
        format = format ? format : formatFromName(*cl.reportFile);
        if (!format) {
            error = "the report's format cannot be told from its name " + *cl.reportFile +
                    ": name it .csv or .jsonl, or add --report-format csv or jsonl";
            return std::nullopt;
        }
        cl.reportFormat = *format;
    }
    // One workbook gathers every document: there is no document's own workbook to find.
    if (cl.skipExisting && cl.layout != WorkbookLayout::WorkbookPerDocument) {
        error = "--skip-existing needs --workbook-per-document";
        return std::nullopt;
    }
    // Every earlier rejection returns nullopt, so a returned CommandLine always has its mode set.
    cl.mode = inspect ? Mode::Inspect : Mode::Convert;
    return cl;
}

}  // namespace orrindale::pub2xls
