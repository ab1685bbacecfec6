// Where a conversion run saves each document's workbook, and which workbook calls start and
// save: shared by the window's run and the command-line converter, so both name results alike.
#pragma once

#include <string>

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

struct TransferFlags {
    bool newWorkbook = false;
    bool save = false;
};
// item: 1-based position in the run; count: the current number of documents.
TransferFlags FlagsFor(ImportOption import, int item, int count);

}  // namespace orrindale
