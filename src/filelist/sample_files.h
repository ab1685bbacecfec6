// The sample documents installed in the "Samples" folder beside the program: the first start
// records which ones are there (in the setting "Snapshot", scrambled), and "Load Sample/Example
// Files" adds the recorded ones that still exist to the file list.
#pragma once

#include <string>

#include "filelist/file_list.h"
#include "support/settings.h"
#include "support/user_interface.h"

namespace orrindale {

inline constexpr const char* kSampleListKey = "quillfen";
inline constexpr const char* kSnapshotSetting = "Snapshot";
inline constexpr const char* kSamplesFolderName = "Samples";
inline constexpr const char* kLoadSamplesProcedurePath =
    "in Tessaly2021/08/31.Form1.PushButton6_Click ";
inline constexpr const char* kOpenSampleFolderQuestion =
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?";

// Adds the key's character codes to the text's, character by character (the key repeating),
// wrapping sums above 255 by subtracting 255. Codes are those of Windows-1252; a character the
// code page lacks counts as "?". Texts are UTF-8 and of any length; the result has as many
// characters as the text. Throws std::invalid_argument for an empty key.
std::string ScrambleText(const std::string& text, const std::string& key);
// The reverse: differences below 1 get 255 added, so every code 1..255 comes back unchanged.
std::string UnscrambleText(const std::string& text, const std::string& key);
// As above, letting the window handle pending events once per character.
std::string ScrambleText(UserInterface& ui, const std::string& text, const std::string& key);
std::string UnscrambleText(UserInterface& ui, const std::string& text, const std::string& key);

// Records the files now directly in the sample folder of `programFolder` (given without a
// trailing separator) as "Snapshot". No files give an empty value, so the next start records
// again. Failures are not caught here.
void RecordSampleList(UserInterface& ui, SettingsStore& settings, const std::string& programFolder);

// Adds the recorded samples that exist in the current program folder's sample folder and are
// not listed yet, then offers to open that folder. Failures are not caught here.
void LoadSampleFiles(FileList& list, UserInterface& ui, Shell& shell, const SettingsStore& settings,
                     const std::string& programFolder);

// "Load Sample/Example Files": LoadSampleFiles under the button's own error report.
void PushButton6_Click(FileList& list, UserInterface& ui, Shell& shell,
                       const SettingsStore& settings, const std::string& programFolder);

}  // namespace orrindale
