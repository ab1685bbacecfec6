// File-system steps that keep a user's files safe while a run writes its workbooks: telling
// whether two paths name the same file, and moving an old workbook out of the way until its
// replacement has been saved.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/temporary_files.h"

namespace orrindale {

// The path made absolute against the current folder, "." and ".." steps resolved; unchanged
// when the current folder cannot be had.
std::string AbsolutePath(const std::string& path);

// Creates the folder and any missing parents. False, with `error` set, when it cannot.
bool CreateFolders(const std::string& path, std::string& error);

// Whether two paths name the same file: when both exist, whether they are one file (links and
// differently spelled paths included); otherwise whether they spell the same absolute path
// (ignoring case on Windows).
bool SameFile(const std::string& a, const std::string& b);

// Files told apart by what they are, not how they are spelled, as SameFile does. A member that
// exists is kept as its identity alone, 16 bytes however long its path, so a run of a million
// documents holds 16 megabytes; one that does not exist is kept as its resolved path. A lookup
// costs one status query, and one path resolution while missing members are kept.
class FileSet {
  public:
    void add(const std::string& path);
    bool contains(const std::string& path) const;

  private:
    std::string key(const std::string& path) const;

    // The identities in one sorted array, those added lately in a small tree merged into it
    // once the tree holds an eighth as many: a tree node alone takes three times an identity's
    // bytes, and merging that seldom costs a few passes over the array in all.
    class Identities {
      public:
        void insert(const FileIdentity& identity);
        bool contains(const FileIdentity& identity) const;

      private:
        std::vector<FileIdentity> sorted_;
        std::set<FileIdentity> recent_;
    };

    Identities files_;
    std::set<std::string> missing_;  // resolved
    // Folders resolved so far: resolving costs a system call or two per folder of a path, and
    // a run's documents and workbooks share few folders.
    mutable std::map<std::filesystem::path, std::filesystem::path> folders_;
};

// A file moved aside under a hidden name in its own folder, until it is either dropped (its
// replacement is good) or put back (its replacement failed, or the program is ended first).
class SetAsideFile {
  public:
    SetAsideFile() = default;
    SetAsideFile(const SetAsideFile&) = delete;
    SetAsideFile& operator=(const SetAsideFile&) = delete;
    // Puts a file still held back where it was.
    ~SetAsideFile();

    // Moves the file at `path` aside when there is one. False, with `error` set, when a file is
    // there and cannot be moved.
    bool setAside(const std::string& path, std::string& error);
    // The hidden name the file now has; empty when nothing is held back.
    std::string asideName() const;
    // The replacement is good: the old file goes.
    void drop();
    // The replacement is not: whatever is at the path now goes and the old file returns.
    // Without a file held back, only the replacement goes. False when the old file could not
    // be put back (it then keeps its hidden name).
    bool restore();
    // Forgets the path without touching anything.
    void clear();

  private:
    std::filesystem::path path_;
    std::filesystem::path aside_;
    bool wasHidden_ = false;                   // the file was hidden before it was set aside
    std::unique_ptr<PendingRestore> pending_;  // put back should the program end first
};

// What a run that was killed outright (SIGKILL, a power cut) can leave in a folder it saved
// into: a workbook half written (".~workbook-N.tmp"), or an older workbook set aside
// (".~NAME.N.kept") until its replacement was saved. After a run, the window and pub2xls both
// look in the folders they saved into: an older workbook whose own name is free again is put
// back, and the rest is named, since another run may be writing it right now.
struct Leftover {
    enum class Kind {
        HalfWritten,  // a workbook's temporary file
        PutBack,      // an older workbook, now under its own name again
        KeptAside,    // an older workbook whose name holds a newer one
    };
    Kind kind = Kind::HalfWritten;
    std::string path;  // the hidden file (PutBack: the name it has again)
    std::string from;  // PutBack: the hidden name it had
};

// Puts back or finds what killed runs left in `folders`, folder by folder in name order.
std::vector<Leftover> TidyLeftovers(const std::set<std::string>& folders);

// The leftover in words, after its path ("PATH: put back from HIDDEN, ...").
std::string LeftoverText(const Leftover& leftover);

}  // namespace orrindale
