// Puts a workbook on disk: the BIFF8 stream inside a compound file, written beside the target
// under a temporary name and renamed over it, so the target name never holds half a workbook.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "office/excel/workbook_model.h"

namespace orrindale::office::excel {

// A save that did not happen; the text names the path and says why in plain words.
class SaveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A compound file holding `workbookStream` as its `Workbook` stream.
std::vector<std::uint8_t> compoundFile(const std::vector<std::uint8_t>& workbookStream);

// Replaces `path` with `bytes` all at once; throws SaveError and leaves `path` as it was.
void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

void saveWorkbook(const WorkbookModel& workbook, const std::string& path);

}  // namespace orrindale::office::excel
