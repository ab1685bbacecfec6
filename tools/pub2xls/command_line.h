// pub2xls's command line, parsed into what to do. The conversion options are parsed already so
// that a conversion mode only needs its runner.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orrindale::pub2xls {

enum class Mode { Inspect, Convert, Help };
enum class WorkbookLayout { SingleWorkbook, WorkbookPerDocument };
enum class ReportFormat { Csv, JsonLines };

struct CommandLine {
    Mode mode = Mode::Help;
    WorkbookLayout layout = WorkbookLayout::SingleWorkbook;
    std::optional<std::string> outputFolder;  // --out DIR; none with --beside-source
    bool besideSource = false;
    std::vector<std::string> inputs;     // files (inspect) or files and folders (convert)
    std::vector<std::string> filesFrom;  // --files-from lists, read after `inputs`; "-" is stdin
    int jobs = 1;                        // documents read at the same time
    std::optional<std::string> reportFile;
    ReportFormat reportFormat = ReportFormat::Csv;
    bool skipExisting = false;
};

// The default for --jobs: the number of cores, at least 1.
int DefaultJobs();

// Nothing, with `error` set, when the arguments make no sense. `defaultJobs` is what --jobs
// means when it is not given.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error, int defaultJobs = DefaultJobs());

std::string UsageText();

}  // namespace orrindale::pub2xls
