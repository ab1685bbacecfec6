// The AddFolder module: the folder browser, the level-by-level folder scan, the wildcard file
// listing and the file tests, and "Add All Publisher File(s) In Folder" built from them.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/file_list.h"
#include "support/paths.h"
#include "support/settings.h"
#include "support/user_interface.h"

namespace orrindale {

inline constexpr const char* kScanProcedurePath =
    "in Halvorth2021/08/31.AddFolder.GetSubDirectories2016 ";
inline constexpr const char* kAddFolderProcedurePath =
    "in Tessaly2021/08/31.Form1.PushButton3_Click ";
inline constexpr const char* kExtensionPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc "
    "files, etc.)";
inline constexpr const char* kSelectFolderTitle = "Please select folder:";
// Folder paths and subfolder names this long or longer are not followed.
inline constexpr std::size_t kMaxPathLength = 260;

// The chosen folder (at most 260 characters, cut at the first NUL), or "" on cancel.
std::string BrowseForFolder(Dialogs& dialogs, const std::string& title,
                            const std::string& initialFolder);

// A failure while listing a folder's subfolders, with the runtime's error number
// (70 permission denied, 76 path not found, others as they come).
class FolderListingError : public std::runtime_error {
  public:
    FolderListingError(int number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    int number() const { return number_; }
    static constexpr int kPermissionDenied = 70;
    static constexpr int kPathNotFound = 76;

  private:
    int number_;
};

// What the folder add and the drop ask of the file system. The default is this machine's; tests
// substitute folders in the Windows form or listings that fail.
class FolderScanSystem {
  public:
    virtual ~FolderScanSystem() = default;
    virtual PathStyle style() const = 0;
    virtual bool isFolder(const std::string& path) = 0;
    // True unless the folder is hidden + system (attribute value 22 or 1046) and not a root.
    virtual bool passesExamination(const std::string& folder) = 0;
    // Calls `onSubfolder` with each direct subfolder's name in the file system's order (on Linux
    // the name order of NameOrderLess); throws FolderListingError when the listing fails (the
    // names seen before stay seen).
    virtual void listSubfolders(
        const std::string& folder,
        const std::function<void(const std::string& name)>& onSubfolder) = 0;
    // ListFilesInFolder, IsExistingFile and the hidden + archive test below.
    virtual std::vector<std::string> listFiles(const std::string& folder,
                                               const std::string& pattern) = 0;
    virtual bool isExistingFile(const std::string& path) = 0;
    virtual bool isHiddenArchiveOnly(const std::string& path) = 0;
};

// The real file system of this machine.
FolderScanSystem& NativeFolderScanSystem();

// What a search passes by on purpose, so that it can be told: an editor's lock file that
// matches the pattern ("~$report.pub"), or a hidden folder (on Linux, a dot-named one), whose
// path then ends with a separator.
struct LeftOut {
    enum class Why { LockFile, HiddenFolder };
    std::string path;
    Why why = Why::LockFile;
};
// Why it was passed by, in words ("an editor's lock file of an open document, not a document").
std::string LeftOutReason(const LeftOut& leftOut);
// "left out of the folder search: 1 editor's lock files, 2 hidden folders".
std::string LeftOutSummary(const std::vector<LeftOut>& leftOut);
// Tells the window's log what a folder search passed by, a line each and the count; nothing
// when it passed by nothing.
void LogLeftOut(const std::vector<LeftOut>& leftOut, UserInterface& ui);

// Extends `folders` (entries ending with a separator) in place with every folder below them,
// level by level. Pumps window events while it works; reports failures with its own trap.
// Hidden folders met on the way go to `onLeftOut`, when given.
void GetSubDirectories2016(std::vector<std::string>& folders, bool recurse, UserInterface& ui);
void GetSubDirectories2016(std::vector<std::string>& folders, bool recurse, UserInterface& ui,
                           FolderScanSystem& system,
                           const std::function<void(const LeftOut&)>& onLeftOut = {});

// The names of the files of one folder that match a wildcard pattern ("*.pub", "*.*") and pass
// IsExistingFile, hidden ones included, folders excluded, in the file system's order (on Linux,
// whose folders keep no order, the name order above).
std::vector<std::string> ListFilesInFolder(const std::string& folder, const std::string& pattern);
// The wildcard match used by ListFilesInFolder (letter case ignored, "*.*" matches every name).
bool MatchesWildcard(const std::string& name, const std::string& pattern);

// The order in which Windows file systems list a folder: names compared character by character
// in upper case (UTF-16 code units, as NTFS keeps them), so "a", "B", "c" whatever their case.
// Names equal but for case keep their byte order, so the order is total.
bool NameOrderLess(std::string_view a, std::string_view b);
// Sorts names into that order.
void SortByNameOrder(std::vector<std::string>& names);

// True when the path can be opened as an existing file (not a folder). Never fails.
bool IsExistingFile(const std::string& path);

// True when a character of the name, in the ANSI code page, is below 32, from 127 to 159, or
// 63 ("?", also what an unrepresentable character becomes).
bool HasUnsafeCharacters(const std::string& name);

// True when the file's attributes are exactly hidden + archive (value 34).
bool IsHiddenArchiveOnly(const std::string& path);
#ifndef _WIN32
// The same judged from what a directory entry already told: the name, whether it is a regular
// file itself (not a link) and whether its owner may write it.
bool IsHiddenArchiveOnlyEntry(const std::string& name, bool regularFile, bool ownerMayWrite);
#endif

// The rules the scan applies to names and paths, shared by every scan:
// a subfolder is followed when its name is under 260 characters, not "." or ".." and not a
// hidden folder, whatever script the name is in; a folder's own subfolders are listed only while
// its path (with the closing separator) is under 260 characters.
bool IsFollowedSubfolderName(const std::string& name);
// A folder hidden by its name (a dot-named one on Linux; none on Windows).
bool IsHiddenFolderName(const std::string& name);
bool IsWithinPathLimit(const std::string& folder);
// Whether every character of the path has a code in the narrow code page (an actual question
// mark is one); bytes that are no UTF-8 have none. A file whose path fails cannot be opened.
bool NarrowCodePageCanSpell(const std::string& path);
// "~$" names are Office's owner (lock) files of open documents, not documents. Other names
// beginning with "~" are documents like any other.
bool IsOwnerFileName(const std::string& name);

// PushButton3_Click.
void AddFolderByPrompt(FileList& list, UserInterface& ui, Dialogs& dialogs,
                       SettingsStore& settings);
void AddFolderByPrompt(FileList& list, UserInterface& ui, Dialogs& dialogs, SettingsStore& settings,
                       FolderScanSystem& system);

// The path under which a found file is listed, or nothing when the file does not qualify: names
// beginning with "~", files that cannot be opened and hidden + archive files are left out. The
// path is the folder, one separator and the name, cleaned with FixDoubleBackslashes.
std::optional<std::string> QualifyingPath(const std::string& folder, const std::string& name,
                                          FolderScanSystem& system);

}  // namespace orrindale
