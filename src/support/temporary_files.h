// Files the program is in the middle of writing (a workbook under its temporary name) that must
// not outlive it, and older workbooks moved aside until their replacement is saved. When SIGINT,
// SIGTERM, SIGHUP or SIGPIPE ends the program (the signal then takes its default course) or the
// window closes, the first are removed and the second put back.
#pragma once

#include <string>

namespace orrindale {

// Registers `path` (UTF-8) while it is being written; the guard's end unregisters it (the file
// itself is then the caller's: renamed into place or removed). Paths that do not fit the fixed
// table are written unprotected.
class PendingTemporaryFile {
  public:
    explicit PendingTemporaryFile(const std::string& path);
    ~PendingTemporaryFile();
    PendingTemporaryFile(const PendingTemporaryFile&) = delete;
    PendingTemporaryFile& operator=(const PendingTemporaryFile&) = delete;

  private:
    int slot_;
};

// Registers a file moved aside under `aside` (UTF-8) while its replacement at `original` is
// made; the guard's end unregisters it (the caller then drops it or puts it back). Should the
// program end first, it is put back, unless a file is at `original` by then (a replacement was
// saved: the old file then stays where it is, never over the new one). `unhide`: the hidden
// attribute it was given on Windows goes when it is put back.
class PendingRestore {
  public:
    PendingRestore(const std::string& aside, const std::string& original, bool unhide);
    ~PendingRestore();
    PendingRestore(const PendingRestore&) = delete;
    PendingRestore& operator=(const PendingRestore&) = delete;

  private:
    int slot_;
};

// The program is ending: removes every file being written and puts back every file set aside.
// Safe in a signal handler.
void RemovePendingTemporaryFiles();

// How many files are registered (for tests).
int PendingTemporaryFileCount();

}  // namespace orrindale
