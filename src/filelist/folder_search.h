// Every file below a folder that the folder add would list for a wildcard pattern, in the order
// it would list them, for callers without a window (the command-line converter).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/add_folder.h"
#include "support/user_interface.h"

namespace orrindale {

// The scan as the window's folder add makes it: GetSubDirectories2016 level by level, then each
// folder's listFiles and QualifyingPath. Works on any FolderScanSystem. What it passes by on
// purpose goes to `onLeftOut`, when given.
std::vector<std::string> FindMatchingFiles(
    const std::string& folder, const std::string& pattern, UserInterface& ui,
    FolderScanSystem& system, const std::function<void(const LeftOut& leftOut)>& onLeftOut = {});

// The same files in the same order from this machine's file system. On Linux each folder is read
// once and each file is tested at most once (the directory entry's type usually answers without
// any test); on Windows it is the scan above. A failure inside a folder is reported with the
// scan's path and the scan goes on with the next folder.
std::vector<std::string> FindMatchingFiles(const std::string& folder, const std::string& pattern,
                                           UserInterface& ui);
// The same, each file handed to `onFile` as it is found, so that a long list is kept however
// the caller keeps it.
void FindMatchingFiles(const std::string& folder, const std::string& pattern, UserInterface& ui,
                       const std::function<void(std::string_view path)>& onFile);

// The same, each file and folder passed by handed to `onLeftOut` as the search meets it.
void FindMatchingFiles(const std::string& folder, const std::string& pattern, UserInterface& ui,
                       const std::function<void(std::string_view path)>& onFile,
                       const std::function<void(const LeftOut& leftOut)>& onLeftOut);

}  // namespace orrindale
