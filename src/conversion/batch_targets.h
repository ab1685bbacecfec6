// Where a conversion run saves each document's workbook, and which workbook calls start and
// save: shared by the window's run and the command-line converter, so both name results alike.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "support/paths.h"

namespace orrindale {

// "Convert all Publisher files to a single sheet" gathers every document into one workbook;
// "... individual sheets ..." makes one workbook per document.
enum class ImportOption { SingleWorkbook, WorkbookPerDocument };
// "Save results to this folder:" or "Save results in folder of original file".
enum class SaveOption { ChosenFolder, BesideSource };

// The target path before the doubled separators are collapsed: folder + "Converted.xls", or
// folder + the document's name without its extension + ".xls".
std::string BuildTargetPath(ImportOption import, SaveOption save, const std::string& chosenFolder,
                            const std::string& sourcePath, PathStyle style = kNativePathStyle);

// The n-th name for a later workbook that would land on a target already written in the same
// run: "Report.xls" gives "Report (2).xls" for n = 2. Only the file name changes.
std::string NumberedTargetPath(const std::string& target, int n,
                               PathStyle style = kNativePathStyle);

// The one place a run decides which name each saved workbook gets. The first workbook for a
// target takes it, each later one the next "Name (n).xls" not given yet; the decision rests on
// the order of the documents alone, never on what happened to earlier saves, so a rerun over the
// same list (pub2xls --skip-existing) gives every document the name the first run gave it.
// Names are told apart as Windows and shared folders compare them: folders resolved, letter case
// of ASCII ignored. Each call costs a hash lookup or a few, whatever the names.
class WorkbookNames {
  public:
    // `excluded`: names a numbered workbook must not take (the run's documents).
    using Excluded = std::function<bool(const std::string& path)>;
    explicit WorkbookNames(PathStyle style = kNativePathStyle) : style_(style) {}

    // The name the next workbook saved under `target` gets, and from now on it is given.
    std::string Take(const std::string& target, const Excluded& excluded);
    // The same name without giving it (a document that adds to a workbook saved later).
    std::string Peek(const std::string& target, const Excluded& excluded) const;
    // `name` is given (a workbook kept from an earlier run under it).
    void Reserve(const std::string& name) { given_.insert(key(name)); }

  private:
    // The numbered name to try first for `target`, and the key it goes by.
    std::string choose(const std::string& target, const Excluded& excluded, int& n) const;
    std::string key(const std::string& path) const;

    PathStyle style_;
    std::unordered_set<std::string> given_;
    // Per target: the number its next numbered name starts the search at.
    std::unordered_map<std::string, int> next_;
    // Folders with links resolved, as met: a run's workbooks share few folders.
    mutable std::unordered_map<std::string, std::string> folders_;
};

struct TransferFlags {
    bool newWorkbook = false;
    bool save = false;
};
// item: 1-based position in the run; count: the current number of documents.
TransferFlags FlagsFor(ImportOption import, int item, int count);

}  // namespace orrindale
