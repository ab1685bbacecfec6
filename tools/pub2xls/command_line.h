// pub2xls's command line, parsed into what to do. The conversion options are parsed already so
// that a conversion mode only needs its runner.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orrindale::pub2xls {

enum class Mode { Inspect, Convert, Help };
enum class WorkbookLayout { SingleWorkbook, WorkbookPerDocument };

struct CommandLine {
    Mode mode = Mode::Help;
    WorkbookLayout layout = WorkbookLayout::SingleWorkbook;
    std::optional<std::string> outputFolder;  // --out DIR; none with --beside-source
    bool besideSource = false;
    std::vector<std::string> inputs;  // files (inspect) or files and folders (convert)
};

// Nothing, with `error` set, when the arguments make no sense.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error);

std::string UsageText();

}  // namespace orrindale::pub2xls
