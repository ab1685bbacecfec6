// The Windows side of the folder scan's file-system access (add_folder_windows.cpp).
#pragma once

#include <string>

#include "filelist/add_folder.h"

namespace orrindale {

// The runtime's error for a folder listing that failed with a system error code: access denied
// is 70, a missing folder (or one that is not a folder) 76, anything else 75.
FolderListingError FolderListingErrorFromSystem(unsigned long systemError);

// Whether the text names the root of a drive ("D:", "D:\", "D:\\") or of a network share
// ("\\server\share\"): such a folder is always searched, whatever its attributes.
bool IsDriveRoot(const std::string& folder);

}  // namespace orrindale
