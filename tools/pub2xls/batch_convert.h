// The command-line conversion: the same page transfer as the window's run, over files and
// folders given on the command line, with progress and error reports on standard error.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"

#include "conversion/batch_targets.h"
#include "support/clipboard.h"
#include "support/path_list.h"
#include "support/user_interface.h"

namespace orrindale::cli {

// What the reader noted of the document just opened (pictures left out), told by Publisher's
// Open on the converting thread and taken after each document.
class ReaderNotes {
  public:
    void add(const std::vector<std::string>& notes) {
        notes_.insert(notes_.end(), notes.begin(), notes.end());
    }
    std::vector<std::string> take() { return std::exchange(notes_, {}); }

  private:
    std::vector<std::string> notes_;
};

struct BatchRequest {
    ImportOption import = ImportOption::SingleWorkbook;
    SaveOption save = SaveOption::BesideSource;
    std::string outFolder;               // with SaveOption::ChosenFolder
    std::vector<std::string> inputs;     // files and folders, in order
    std::vector<std::string> listFiles;  // lists of more files and folders ("-": standard input)
    std::optional<std::string> reportFile;
    pub2xls::ReportFormat reportFormat = pub2xls::ReportFormat::Csv;
    bool skipExisting = false;  // with ImportOption::WorkbookPerDocument
    // Saves that may still be finishing while the next documents are converted (with
    // DeferredSaves installed).
    std::size_t savesAhead = 0;
    // Told, before the first document is opened, the run's documents in order and which of
    // them it expects to open (a reader can start on them ahead). The list is shared, not
    // copied: a run of many documents holds their names once.
    std::function<void(std::shared_ptr<const PathList> documents, std::vector<bool> expected)>
        willOpen;
    // Where the Publisher server puts what reading a document noted, if anywhere.
    ReaderNotes* readerNotes = nullptr;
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
    // The file the coming messages are about (a document, a folder searched), or none.
    void setSubject(std::string subject) { subject_ = std::move(subject); }
    // The messages shown since the last call, each as one line.
    std::vector<std::string> takeMessages() { return std::exchange(messages_, {}); }

  private:
    std::ostream& err_;
    PointerMode mode_ = PointerMode::Default;
    int shown_ = 0;
    std::string subject_;
    std::vector<std::string> messages_;
};

// The in-memory clipboard of the command line, which also counts the shapes copied onto it,
// for the report: Publisher's Copy puts each page's shapes there once. It counts those that lie
// far off their page too, which the workbook moves onto it.
class CountingClipboard final : public Clipboard {
  public:
    void clear() override { clip_.reset(); }
    void setShapes(const office::ShapeClip& clip) override {
        clip_ = clip;
        copied_ += static_cast<long long>(clip.shapes.size());
        farOff_ += static_cast<long long>(office::shapesFarOffPage(clip));
    }
    std::optional<office::ShapeClip> shapes() const override { return clip_; }
    long long shapesCopied() const { return copied_; }
    long long shapesFarOff() const { return farOff_; }

  private:
    std::optional<office::ShapeClip> clip_;
    long long copied_ = 0;
    long long farOff_ = 0;
};

// What a report and the progress output warn of for a document opened and converted: no
// shapes at all on its pages, or shapes so far off their page that the workbook moved them.
// Empty when neither.
std::string ConversionWarning(int shapes, long long farOff);

// Converts every document through the Office servers registered for the automation surface,
// which must share `clipboard`. Relative names are taken from the current folder, and a missing
// output folder is created with its parents. Returns the process exit code: 0 when every
// document was converted into a saved workbook (or skipped), 1 when any was not (or the report
// could not be written), 2 when the request itself cannot run (no documents, a list or report
// that cannot be read or written, an output folder that cannot be created).
int RunBatch(const BatchRequest& request, CountingClipboard& clipboard, std::ostream& err,
             bool progressBar);

}  // namespace orrindale::cli
