// Files the program is in the middle of writing (a workbook under its temporary name) that must
// not outlive it. They are removed when SIGINT or SIGTERM ends the program (the signal then takes
// its default course) and when the window closes.
#pragma once

#include <string>

namespace orrindale {

// Registers `path` while it is being written; the guard's end unregisters it (the file itself is
// then the caller's: renamed into place or removed). Paths that do not fit the fixed table are
// written unprotected.
class PendingTemporaryFile {
  public:
    explicit PendingTemporaryFile(const std::string& path);
    ~PendingTemporaryFile();
    PendingTemporaryFile(const PendingTemporaryFile&) = delete;
    PendingTemporaryFile& operator=(const PendingTemporaryFile&) = delete;

  private:
    int slot_;
};

// Removes every registered file now (the program is ending); safe in a signal handler.
void RemovePendingTemporaryFiles();

// How many files are registered (for tests).
int PendingTemporaryFileCount();

}  // namespace orrindale
