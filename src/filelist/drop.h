// Files and folders dropped on the file list (ListView1_OLEDragOver / ListView1_OLEDragDrop).
#pragma once

#include <string>
#include <vector>

#include "filelist/add_folder.h"
#include "filelist/file_list.h"
#include "support/user_interface.h"

namespace orrindale {

// The drag-over answer: whether a drop is possible (the source's proposed effect stays) or not
// (effect 0). Only data that carries a file list can be dropped.
bool DropAccepted(bool hasFileList);

// The drop: files are appended as they are; folders are scanned with every folder below them and
// their Publisher documents appended.
void DropPaths(FileList& list, const std::vector<std::string>& paths, UserInterface& ui);
void DropPaths(FileList& list, const std::vector<std::string>& paths, UserInterface& ui,
               FolderScanSystem& system);

// Files inside a dropped folder are taken when their last extension (the whole name when it has
// no dot) is "pub" in any letter case.
bool IsAcceptedDropExtension(const std::string& name);

}  // namespace orrindale
