/*
 * Derives the application title and applies an optional window skin. ApplyWindowSkin looks for the
 * skin file under the program folder. Only when that is an ordinary visible file does it set the
 * window and some controls to the face colour and then load the skin. ReadSkinFile returns a
 * file's whole contents or throws.
 */
#include "support/appearance.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/paths.h"

namespace orrindale {

namespace {

// The number of characters (not bytes) of UTF-8 text.
std::size_t CharacterCount(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx); "é" is two bytes but one
    // character.
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

}  // namespace

std::string AppTitleFor(const std::string& productName) {
    std::string title = productName;
    // The last word is cut before the length is first checked. Words then keep being cut until the
    // title fits or no blank is left, so "A B C" becomes at least "A B".
    do {
        const std::size_t blank = title.rfind(' ');
        if (blank == std::string::npos) {
            break;  // nothing left to cut
        }
        title.resize(blank);
    } while (CharacterCount(title) > kAppTitleMaxLength);
    return title;
}

void SetAppTitle(UserInterface& ui, const std::string& productName) {
    ui.setApplicationTitle(AppTitleFor(productName));
}

std::string SkinFilePath(const std::string& programFolder) {
    // Plain concatenation: no separator is inserted between the two parts.
    return programFolder + kSkinFileRelative;
}

bool IsNormalFile(const std::string& path) {
    // A dot-name is this platform's hidden file; sockets, devices and folders are not files.
    const std::string name = GetFileName(path);
    // An empty name is refused as well.
    if (name.empty() || name.front() == '.') {
        return false;
    }
    std::error_code ec;
    // The error_code overload never throws; a missing or inaccessible path gives false.
    return std::filesystem::is_regular_file(path, ec);
}

void ApplyWindowSkin(SkinTarget& window, const std::string& programFolder) {
    const std::string skinFile = SkinFilePath(programFolder);
    if (!IsNormalFile(skinFile)) {
        return;  // the window keeps the colours of its design
    }
    // Backgrounds are set before the skin loads. Option buttons, check boxes, frames and labels
    // take the face colour, addressed by their index in controlKinds().
    window.setWindowBackgroundToFace();
    const std::vector<SkinTarget::ControlKind> kinds = window.controlKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        switch (kinds[i]) {
            case SkinTarget::ControlKind::OptionButton:
            case SkinTarget::ControlKind::CheckBox:
            case SkinTarget::ControlKind::Frame:
            case SkinTarget::ControlKind::Label:
                window.setControlBackgroundToFace(i);
                break;
            case SkinTarget::ControlKind::Other:
                break;
        }
    }
    window.loadAndApplySkin(skinFile);
}

std::string ReadSkinFile(const std::string& skinFile) {
    // Binary mode keeps the bytes as they are, without line-end translation.
    std::ifstream in(skinFile, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Cannot read the skin file " + skinFile);
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Checks the input stream after the copy, so a read error during the copy is reported too.
    if (in.bad()) {
        throw std::runtime_error("Cannot read the skin file " + skinFile);
    }
    return text.str();
}

}  // namespace orrindale
