#include "support/sample_files.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "filelist/add_folder.h"
#include "support/error_report.h"
#include "support/paths.h"

namespace orrindale {

namespace {

constexpr char kSeparator = Separator(kNativePathStyle);

// Unicode characters of Windows-1252's codes 0x80..0x9F. The five codes the code page leaves
// unassigned map to the C1 control characters of the same value, as Windows converts them.
constexpr char32_t kHighCodes[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

int CodeOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<int>(c);
    }
    for (int i = 0; i < 32; ++i) {
        if (kHighCodes[i] == c) {
            return 0x80 + i;
        }
    }
    return '?';
}

char32_t CharacterOf(int code) {
    return (code >= 0x80 && code < 0xA0) ? kHighCodes[code - 0x80] : static_cast<char32_t>(code);
}

// The next character of UTF-8 text; a malformed sequence yields U+FFFD for its first byte.
char32_t NextCharacter(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The Windows-1252 codes of the characters of UTF-8 text.
std::vector<int> Codes(const std::string& text) {
    std::vector<int> codes;
    codes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        codes.push_back(CodeOf(NextCharacter(text, i)));
    }
    return codes;
}

// Combines each character's code with the key's (repeating) using `combine`. Positions are
// counted in a size_t, so texts of any length work.
template <class Combine>
std::string Transform(UserInterface* ui, const std::string& text, const std::string& key,
                      Combine combine) {
    const std::vector<int> keyCodes = Codes(key);
    if (keyCodes.empty()) {
        throw std::invalid_argument("Invalid procedure call or argument");
    }
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::size_t p = 0;
    for (std::size_t i = 0; i < text.size();) {
        const int code = CodeOf(NextCharacter(text, i));
        if (ui != nullptr) {
            ui->processEvents();
        }
        AppendUtf8(out, CharacterOf(combine(code, keyCodes[p])));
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
