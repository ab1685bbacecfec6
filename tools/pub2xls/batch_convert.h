// The command-line conversion: the same page transfer as the window's run, over files and
// folders given on the command line, with progress and error reports on standard error.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "conversion/batch_targets.h"
#include "support/clipboard.h"
#include "support/user_interface.h"

namespace orrindale::cli {

struct BatchRequest {
    ImportOption import = ImportOption::SingleWorkbook;
    SaveOption save = SaveOption::BesideSource;
    std::string outFolder;            // with SaveOption::ChosenFolder
    std::vector<std::string> inputs;  // files and folders, in order
};

// A UserInterface for a terminal: boxes become lines on `err`, questions are answered No.
class ConsoleUi final : public UserInterface {
  public:
    explicit ConsoleUi(std::ostream& err) : err_(err) {}
    MessageAnswer showMessage(const std::string& text, MessageButtons buttons, MessageIcon icon,
                              const std::string& caption) override;
    PointerMode pointer() const override { return mode_; }
    void setPointer(PointerMode mode) override { mode_ = mode; }
    void processEvents() override {}
    void endProgram() override;
    int messagesShown() const { return shown_; }

  private:
    std::ostream& err_;
    PointerMode mode_ = PointerMode::Default;
    int shown_ = 0;
};

// The documents a folder holds, searched level by level as the folder button does, for .pub.
std::vector<std::string> FindPublisherDocuments(const std::string& folder, UserInterface& ui);

// Converts every document through the Office servers registered for the automation surface,
// which must share `clipboard`. Relative names are taken from the current folder, and a missing
// output folder is created with its parents. Returns the process exit code: 0 when every
// document was converted into a saved workbook, 1 when any was not, 2 when the request itself
// cannot run (no documents, an output folder that cannot be created).
int RunBatch(const BatchRequest& request, Clipboard& clipboard, std::ostream& err,
             bool progressBar);

}  // namespace orrindale::cli
