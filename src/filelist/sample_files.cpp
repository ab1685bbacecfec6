#include "filelist/sample_files.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "filelist/add_folder.h"
#include "support/ansi_text.h"
#include "support/error_report.h"
#include "support/paths.h"

namespace orrindale {

namespace {

constexpr char kSeparator = Separator(kNativePathStyle);

// Combines each character's code with the key's (repeating) using `combine`. Positions are
// counted in a size_t, so texts of any length work.
template <class Combine>
std::string Transform(UserInterface* ui, const std::string& text, const std::string& key,
                      Combine combine) {
    const std::vector<int> keyCodes = AnsiCodes(key);
    if (keyCodes.empty()) {
        throw std::invalid_argument("Invalid procedure call or argument");
    }
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::size_t p = 0;
    for (std::size_t i = 0; i < text.size();) {
        const int code = AnsiCode(NextCodePoint(text, i));
        if (ui != nullptr) {
            ui->processEvents();
        }
        AppendUtf8(out, CharacterOfAnsiCode(combine(code, keyCodes[p])));
        p = (p + 1) % keyCodes.size();
    }
    return out;
}

int Scramble(int code, int keyCode) {
    int sum = code + keyCode;
    if (sum > 255) {
        sum -= 255;
    }
    return sum;
}

int Unscramble(int code, int keyCode) {
    int difference = code - keyCode;
    if (difference < 1) {
        difference += 255;
    }
    return difference;
}

std::string SampleFolder(const std::string& programFolder) {
    return programFolder + kSeparator + kSamplesFolderName + kSeparator;
}

std::vector<std::string> SplitAtBars(const std::string& text) {
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos) {
            return parts;
        }
        start = bar + 1;
    }
}

}  // namespace

std::string ScrambleText(const std::string& text, const std::string& key) {
    return Transform(nullptr, text, key, Scramble);
}

std::string UnscrambleText(const std::string& text, const std::string& key) {
    return Transform(nullptr, text, key, Unscramble);
}

std::string ScrambleText(UserInterface& ui, const std::string& text, const std::string& key) {
    return Transform(&ui, text, key, Scramble);
}

std::string UnscrambleText(UserInterface& ui, const std::string& text, const std::string& key) {
    return Transform(&ui, text, key, Unscramble);
}

void RecordSampleList(UserInterface& ui, SettingsStore& settings,
                      const std::string& programFolder) {
    const std::string folder = SampleFolder(programFolder);
    std::string list;
    for (const std::string& name : ListFilesInFolder(folder, "*.*")) {
        list += folder + name + "|";
    }
    if (!list.empty()) {
        list.pop_back();
    }
    SaveSetting(settings, kSettingsApplication, kSettingsSection, kSnapshotSetting,
                ScrambleText(ui, list, kSampleListKey));
}

void LoadSampleFiles(FileList& list, UserInterface& ui, Shell& shell, const SettingsStore& settings,
                     const std::string& programFolder) {
    // An absent setting reads as the text of the truth value false, which names no sample.
    const std::string stored =
        GetSetting(settings, kSettingsApplication, kSettingsSection, kSnapshotSetting, "False");
    const std::string folder = SampleFolder(programFolder);
    // Only the recorded names count: the samples are found again after the program has moved.
    for (const std::string& part : SplitAtBars(UnscrambleText(ui, stored, kSampleListKey))) {
        const std::string name = GetFileName(part);
        if (name.empty()) {
            continue;  // would name the sample folder itself, not a document
        }
        const std::string candidate = folder + name;
        if (!FileExists(candidate)) {
            continue;
        }
        if (!ListHasItem(list, candidate)) {
            list.Add(candidate);
        }
    }
    if (ui.showMessage(kOpenSampleFolderQuestion, MessageButtons::YesNo, MessageIcon::None) ==
        MessageAnswer::Yes) {
        // The folder goes to the shell's open verb as it is: the quotes that protect blanks on a
        // Windows command line would become part of the name for xdg-open.
        shell.open(folder);
    }
}

void PushButton6_Click(FileList& list, UserInterface& ui, Shell& shell,
                       const SettingsStore& settings, const std::string& programFolder) {
    Trap trap(ui, kLoadSamplesProcedurePath);
    trap.run(100, [&] { LoadSampleFiles(list, ui, shell, settings, programFolder); });
}

}  // namespace orrindale
