// "Add Publisher File(s)": the file-open dialog appends the chosen documents to the list.
#pragma once

#include "filelist/file_list.h"
#include "support/paths.h"
#include "support/user_interface.h"

namespace orrindale {

inline constexpr const char* kAddFilesTitle = "Add File(s) - Hold Ctrl to select multiple files";
inline constexpr const char* kAddFilesFilter = "Publisher Files (*.pub)|*.pub|";
// OFN_READONLY | OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_LONGNAMES
inline constexpr long kAddFilesFlags = 2621953;
inline constexpr std::size_t kAddFilesBufferSize = 30000;
inline constexpr const char* kTooManyFilesMessage =
    "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.";
inline constexpr const char* kAddFilesProcedurePath =
    "in Tessaly2021/08/31.Form1.PushButton1_Click ";

// PushButton1_Click. `style` is the separator used to join the dialog's folder and names.
void AddFilesByDialog(FileList& list, Dialogs& dialogs, UserInterface& ui,
                      PathStyle style = kNativePathStyle);

}  // namespace orrindale
