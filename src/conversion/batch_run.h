// What a conversion run promises about the files it writes, shared by the window's run and
// pub2xls: no workbook replaces a document of the run, a later workbook does not replace one
// the run has already saved, and an old workbook stays until a new one holding converted pages
// has been saved in its place. It also keeps, per document, what became of it.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conversion/batch_targets.h"
#include "conversion/publisher1.h"
#include "conversion/result_files.h"
#include "support/paths.h"

namespace orrindale {

class BatchRun {
  public:
    enum class Outcome {
        Converted,
        Failed,    // its page transfer reported failures
        NotSaved,  // converted, but its workbook could not be saved
        Refused,   // not converted: its workbook could not be written safely
        Skipped,   // left alone: its workbook existed before the run
        Empty,     // opened, but it has no pages: nothing of it went into a workbook
    };
    struct DocumentResult {
        std::string source;
        std::string target;
        Outcome outcome = Outcome::Converted;
        std::string reason;         // for NotSaved and Refused
        bool opened = false;        // the transfer opened the document
        int pages = 0, sheets = 0;  // as the transfer counted them
    };

    explicit BatchRun(Publisher1& transfer, PathStyle style = kNativePathStyle);
    // Waits for the saves still finishing and keeps or puts back what they replace.
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // With DeferredSaves installed (support/deferred_saves.h): how many saves may still be
    // finishing while the next documents are converted. Each is awaited before its results are
    // settled, before a later workbook could take its name, and at the end; 0 (the default)
    // awaits each save at once.
    void AllowSavesAhead(std::size_t saves) { savesAhead_ = saves; }

    // How an existing workbook is kept until its replacement holds converted pages. By default
    // it is moved aside under a hidden name before the saving call and put back when no such
    // replacement is saved (an application whose save writes the target in place needs that).
    // Where every save writes a temporary file and renames it over the target in one step, as
    // the program's own workbook writer does, the old workbook is better left where it is: it
    // then stays under its name at every instant, whatever ends the program.
    void SavesReplaceAtomically(bool atomic) { atomicSaves_ = atomic; }

    // A document of the run: no workbook may replace it.
    void AddSource(const std::string& path);
    bool IsSource(const std::string& path) const { return sources_.contains(path); }
    // Another file of the run no workbook may replace (the run's report), and what it is.
    void AddKeptFile(const std::string& path, const std::string& what);
    // The name the workbook of a document bound for `target` gets (WorkbookNames): `saves` when
    // this document's call saves the workbook, which then takes the name for good.
    std::string DistinctTarget(const std::string& target, bool saves = true);
    // Before the call that saves under `target`: refuses a target that is a document of the
    // run or a folder, and moves an old file there aside (or refuses when it cannot be moved).
    void PrepareSave(const std::string& target);
    // The page transfer of one document, then, when the call is to save: a workbook holding at
    // least one opened document is saved, and the old file there dropped or put back as the
    // save turns out; one holding none is discarded unsaved, the old file untouched. A document
    // whose save target was refused is not transferred.
    void Transfer(const std::string& source, const std::string& target, bool newWorkbook,
                  bool save);
    // Records a document left alone because `target` already holds its workbook. The name
    // stays given, so a later document of the same name is numbered as in the run that wrote it.
    void Skip(const std::string& source, const std::string& target);
    // After the last document: saves a workbook whose saving call never came, and waits for
    // the saves still finishing.
    void Finish();
    // Whether results() up to the last one are final: no workbook is open or finishing that
    // could still fail to be saved.
    bool Settled() const { return workbook_.empty() && finishing_.empty(); }

    // The results not taken yet, in list order.
    const std::deque<DocumentResult>& Results() const { return results_; }
    // Hands over the results that can no longer change (all of them when Settled()) and
    // forgets them, so a long run holds only what is still open; the counts and report lines
    // below still include them.
    std::vector<DocumentResult> TakeSettledResults();
    int ConvertedCount() const;
    int SkippedCount() const;
    // What the user must hear beyond the transfers' own reports: "<document> was not
    // converted: <reason>." for each document refused or left in an unsaved workbook, and an
    // old workbook that could not be put back.
    std::vector<std::string> ReportLines() const;

  private:
    // A saved workbook whose outcome is still to be learnt.
    struct Finishing {
        std::string target;
        std::vector<std::size_t> documents;  // run-wide numbers of its documents
        bool holdsPages = false;
        std::optional<std::string> saveError;  // the save call's own failure
        std::unique_ptr<SetAsideFile> old;     // the file it replaces, held back
    };
    void settle(const std::string& target);
    // Awaits the oldest save still finishing, then keeps its workbook and drops the file it
    // replaced, or puts that file back and marks its documents not saved.
    void concludeOldest();
    void concludeAll();
    void abandonWorkbook(const std::string& reason);
    // Saves the open workbook under `target`, or discards it when it holds no opened document.
    void saveOrDiscard(const std::string& target);

    Publisher1& transfer_;
    FileSet sources_;
    std::vector<std::pair<std::string, std::string>> kept_;  // path, what it is
    // What a workbook saved under `path` would replace of the run's own files, or nothing.
    std::optional<std::string> runFileAt(const std::string& path) const;
    WorkbookNames names_;
    bool atomicSaves_ = false;
    std::unique_ptr<SetAsideFile> old_ = std::make_unique<SetAsideFile>();
    std::deque<Finishing> finishing_;  // oldest first
    std::size_t savesAhead_ = 0;
    std::optional<std::string> refusal_;  // why the coming saving call must not write
    std::vector<std::size_t> workbook_;   // run-wide numbers of the open workbook's documents
    bool holdsPages_ = false;             // a document of the open workbook was opened with pages
    std::string lastTarget_;
    DocumentResult& result(std::size_t number) { return results_[number - taken_]; }

    std::deque<DocumentResult> results_;
    std::size_t taken_ = 0;  // results handed over by TakeSettledResults
    int takenConverted_ = 0, takenSkipped_ = 0;
    std::vector<std::string> takenLines_;  // report lines of the results handed over
    std::vector<std::string> notes_;
};

}  // namespace orrindale
