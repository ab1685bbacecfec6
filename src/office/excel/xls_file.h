// Puts a workbook on disk: the BIFF8 stream inside a compound file, written beside the target
// under a temporary name and renamed over it, so the target name never holds half a workbook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "office/excel/workbook_model.h"
#include "office/excel/xls_writer.h"

namespace orrindale::office::excel {

// A save that did not happen; the text names the path and says why in plain words.
class SaveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Replaces `path` with `bytes` all at once; throws SaveError and leaves `path` as it was. While
// DeferredSaves (support/deferred_saves.h) is installed, the flush and rename that put the file
// in place happen on its threads, and their failure is what awaiting the target gives.
void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeFileAtomically(const std::string& path, const std::uint8_t* bytes, std::size_t size);

void saveWorkbook(const WorkbookModel& workbook, const std::string& path);
// The same, the sheets handed over one at a time (see writeWorkbookStream).
void saveWorkbook(std::size_t sheetCount, const SheetSource& sheetAt, std::size_t activeSheet,
                  const std::string& path);

// A batch of saves. A save's data always reaches the disk before its rename shows it under the
// target name; the rename itself is made durable by syncing the folder. While a batch is open
// those folder syncs are collected and each folder is synced once, when the last open batch ends
// or when the program exits normally; a lone save (no batch open) syncs its folder at once.
// A crash meanwhile can lose a finished workbook's new name, never leave half of one under it.
class SaveBatch {
  public:
    SaveBatch();
    ~SaveBatch();
    SaveBatch(const SaveBatch&) = delete;
    SaveBatch& operator=(const SaveBatch&) = delete;

    // Folders whose sync is still owed (for tests).
    static std::size_t pendingFolderSyncs();
};

}  // namespace orrindale::office::excel
