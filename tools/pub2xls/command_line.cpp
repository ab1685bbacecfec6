#include "command_line.h"

namespace orrindale::pub2xls {

std::string UsageText() {
    return "usage: pub2xls --inspect FILE...\n"
           "       pub2xls [--single-workbook|--workbook-per-document] [--out DIR|--beside-source]"
           " FILE_OR_FOLDER...\n"
           "\n"
           "  --inspect                print each page's shapes as Publisher's server sees them\n"
           "  --single-workbook        all documents into one workbook, Converted.xls\n"
           "  --workbook-per-document  one workbook per document, named after it\n"
           "  --out DIR                save the workbooks in DIR\n"
           "  --beside-source          save each workbook beside its document\n"
           "                           (the default: --single-workbook --beside-source)\n"
           "  --help                   show this text\n";
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error) {
    CommandLine cl;
    bool inspect = false, layoutGiven = false, optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            cl.inputs.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            cl.mode = Mode::Help;
            return cl;
        } else if (a == "--inspect") {
            inspect = true;
        } else if (a == "--single-workbook" || a == "--workbook-per-document") {
            const WorkbookLayout layout = a == "--single-workbook"
                                              ? WorkbookLayout::SingleWorkbook
                                              : WorkbookLayout::WorkbookPerDocument;
            if (layoutGiven && layout != cl.layout) {
                error = "--single-workbook and --workbook-per-document exclude each other";
                return std::nullopt;
            }
            cl.layout = layout;
            layoutGiven = true;
        } else if (a == "--out") {
            if (i + 1 >= args.size()) {
                error = "--out needs a folder";
                return std::nullopt;
            }
            cl.outputFolder = args[++i];
        } else if (a == "--beside-source") {
            cl.besideSource = true;
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    if (cl.outputFolder && cl.besideSource) {
        error = "--out and --beside-source exclude each other";
        return std::nullopt;
    }
    if (cl.inputs.empty()) {
        error = "no files given";
        return std::nullopt;
    }
    if (inspect && (layoutGiven || cl.outputFolder || cl.besideSource)) {
        error = "--inspect takes no conversion options";
        return std::nullopt;
    }
    cl.mode = inspect ? Mode::Inspect : Mode::Convert;
    return cl;
}

}  // namespace orrindale::pub2xls
