#include "filelist/add_folder.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ansi_text.h"
#include "support/error_report.h"

// How the Windows file attributes this module tests are read on Linux:
// - hidden (2): the name begins with "." (the shells' convention);
// - archive (32): every regular file (there is no archive bit; Windows sets it on nearly every
//   file, so a plain file counts as archived);
// - read-only (1): the owner has no write permission (as Samba and Wine map it);
// - system (4): never; nothing in POSIX carries it. So no folder is ever hidden + system
//   (22 / 1046) and every folder below the start folder is searched, dot-folders included;
// - reparse point (1024): a symbolic link. A link to a folder is never followed by the scan,
//   which is also what keeps a link loop from making the scan run away.

namespace orrindale {
namespace {

bool EndsWith(const std::string& text, char c) {
    return !text.empty() && text.back() == c;
}

#ifndef _WIN32
bool IsDotName(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Whether a directory entry is a folder itself (a link to a folder is not).
bool EntryIsFolder(DIR* dir, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_DIR;
    }
    struct stat info {};
    return fstatat(dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode);
}
#endif

// Lengths are counted in characters, not in the bytes of their UTF-8 form.
std::size_t CharacterLength(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        NextCodePoint(text, i);
    }
    return count;
}

#ifndef _WIN32
bool IsSelfOrParent(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The runtime's error numbers for a folder that cannot be read.
FolderListingError ListingError(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return {FolderListingError::kPermissionDenied, "Permission denied"};
        case ENOENT:
        case ENOTDIR:
            return {FolderListingError::kPathNotFound, "Path not found"};
        default:
            return {75, std::string("Path/File access error: ") + std::strerror(error)};
    }
}
#endif

// Case-insensitive for ASCII letters, as the file system's wildcard matching is.
char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool GlobMatch(std::string_view name, std::string_view pattern) {
    // Iterative '*' / '?' matcher with single backtracking point.
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// Upper case as the Windows file systems' case table has it, for the scripts folder and file
// names are mostly written in (Latin, Greek, Cyrillic); any other character is its own.
char32_t UpcaseForNameOrder(char32_t c) {
    if (c >= U'a' && c <= U'z') {
        return c - 0x20;
    }
    if (c < 0x80) {
        return c;
    }
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {  // Latin-1 letters, not the division sign
        return c - 0x20;
    }
    if (c == 0xFF) {
        return 0x178;
    }
    // Latin Extended-A: upper and lower case in pairs (dotted and dotless i stay apart).
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return (c % 2 == 1) ? c - 1 : c;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return (c % 2 == 0) ? c - 1 : c;
    }
    if (c == 0x3C2) {  // final sigma
        return 0x3A3;
    }
    if ((c >= 0x3B1 && c <= 0x3CB) || (c >= 0x430 && c <= 0x44F)) {
        return c - 0x20;
    }
    if (c >= 0x450 && c <= 0x45F) {
        return c - 0x50;
    }
    return c;
}

// A name as NTFS compares it, one upper-cased UTF-16 code unit at a time; -1 past its end.
class NameOrderUnits {
  public:
    explicit NameOrderUnits(std::string_view name) : name_(name) {}
    int next() {
        if (low_ != 0) {
            return std::exchange(low_, 0);
        }
        if (at_ >= name_.size()) {
            return -1;
        }
        const char32_t c = UpcaseForNameOrder(NextCodePoint(name_, at_));
        if (c > 0xFFFF) {
            low_ = static_cast<int>(0xDC00 + ((c - 0x10000) & 0x3FF));
            return static_cast<int>(0xD800 + ((c - 0x10000) >> 10));
        }
        return static_cast<int>(c);
    }

  private:
    std::string_view name_;
    std::size_t at_ = 0;
    int low_ = 0;  // the second half of a surrogate pair still to come
};

}  // namespace

void SortByNameOrder(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NameOrderLess(a, b); });
}

namespace {

#ifndef _WIN32
class PosixFolderScanSystem final : public FolderScanSystem {
  public:
    PathStyle style() const override { return PathStyle::Posix; }
    bool isFolder(const std::string& path) override { return IsFolder(path); }
    // No POSIX folder is hidden + system (see above), so every folder is examined.
    bool passesExamination(const std::string&) override { return true; }
    void listSubfolders(const std::string& folder,
                        const std::function<void(const std::string&)>& onSubfolder) override {
        DirHandle dir(opendir(folder.c_str()));
        if (!dir) {
            throw ListingError(errno);
        }
        // A Linux folder lists its entries in no useful order; they are handed on in the order
        // a Windows file system keeps them. A failure midway still hands on what was read.
        std::vector<std::string> names;
        int failure = 0;
        while (true) {
            errno = 0;
            const dirent* entry = readdir(dir.get());
            if (entry == nullptr) {
                failure = errno;
                break;
            }
            if (!IsSelfOrParent(entry->d_name) && EntryIsFolder(dir.get(), *entry)) {
                names.emplace_back(entry->d_name);
            }
        }
        SortByNameOrder(names);
        for (const std::string& name : names) {
            onSubfolder(name);
        }
        if (failure != 0) {
            throw ListingError(failure);
        }
    }
    std::vector<std::string> listFiles(const std::string& folder,
                                       const std::string& pattern) override {
        return ListFilesInFolder(folder, pattern);
    }
    bool isExistingFile(const std::string& path) override { return IsExistingFile(path); }
    bool isHiddenArchiveOnly(const std::string& path) override { return IsHiddenArchiveOnly(path); }
};
#endif

}  // namespace

#ifndef _WIN32
FolderScanSystem& NativeFolderScanSystem() {
    static PosixFolderScanSystem system;
    return system;
}
#endif

std::string BrowseForFolder(Dialogs& dialogs, const std::string& title,
                            const std::string& initialFolder) {
    std::string chosen = dialogs.browseForFolder(title, initialFolder);
    const auto nul = chosen.find('\0');
    if (nul != std::string::npos) {
        chosen.resize(nul);
    }
    // The browser hands back at most 260 characters; a longer path could only arrive cut short,
    // naming some other folder, so it counts as no choice at all.
    if (CharacterLength(chosen) > kMaxPathLength) {
        return {};
    }
    return chosen;
}

void GetSubDirectories2016(std::vector<std::string>& folders, bool recurse, UserInterface& ui) {
    GetSubDirectories2016(folders, recurse, ui, NativeFolderScanSystem());
}

void GetSubDirectories2016(std::vector<std::string>& folders, bool recurse, UserInterface& ui,
                           FolderScanSystem& system,
                           const std::function<void(const LeftOut&)>& onLeftOut) {
    Trap trap(ui, kScanProcedurePath);
    const char separator = Separator(system.style());
    std::vector<std::string> newFolders;

    // Once the first subfolder walk has begun, failures pass unreported until the next level
    // is done; a failing test still counts as held.
    bool quiet = false;
    const auto check = [&](int line, const auto& condition) {
        if (!quiet) {
            return trap.test(line, condition);
        }
        bool held = true;
        Quietly([&] { held = static_cast<bool>(condition()); });
        return held;
    };

    // Each folder given is examined once, even when an unreadable one is removed meanwhile.
    const std::vector<std::string> given = folders;
    for (const std::string& folder : given) {
        if (!check(100, [&] { return IsWithinPathLimit(folder) && system.isFolder(folder); })) {
            continue;
        }
        if (quiet) {
            Quietly([&] { ui.processEvents(); });
        } else {
            trap.run(102, [&] { ui.processEvents(); });
        }
        if (!check(104, [&] { return system.passesExamination(folder); })) {
            continue;
        }
        quiet = true;

        // The subfolder walk runs under a silent trap: a failing step is skipped unreported.
        int listingError = 0;
        try {
            system.listSubfolders(folder, [&](const std::string& name) {
                Quietly([&] { ui.processEvents(); });
                Quietly([&] {
                    if (IsFollowedSubfolderName(name)) {
                        newFolders.push_back(folder + name + separator);
                    } else if (onLeftOut && IsHiddenFolderName(name)) {
                        onLeftOut({folder + name + separator, LeftOut::Why::HiddenFolder});
                    }
                });
            });
        } catch (const FolderListingError& e) {
            listingError = e.number();
        } catch (...) {
            // Any other listing failure is passed over; what was found so far stays.
        }
        // A folder that cannot be read is dropped: its files are not searched either.
        if (listingError == FolderListingError::kPermissionDenied ||
            listingError == FolderListingError::kPathNotFound) {
            const auto it = std::find(folders.begin(), folders.end(), folder);
            if (it != folders.end()) {
                folders.erase(it);
            }
        }
    }

    // The next level down, still under the silent trap (the deeper call reports on its own).
    if (recurse && !newFolders.empty()) {
        Quietly([&] { GetSubDirectories2016(newFolders, true, ui, system, onLeftOut); });
    }

    for (const std::string& found : newFolders) {
        if (trap.test(106, [&] { return system.isFolder(found); })) {
            trap.run(108, [&] { ui.processEvents(); });
            if (trap.test(110, [&] { return system.passesExamination(found); })) {
                trap.run(112, [&] { folders.push_back(found); });
            }
        }
    }
}

bool NameOrderLess(std::string_view a, std::string_view b) {
    // Unit by unit rather than through whole keys: sorting a folder of many thousand names
    // then takes no memory beyond the names.
    NameOrderUnits x(a), y(b);
    for (;;) {
        const int ux = x.next(), uy = y.next();
        if (ux != uy) {
            return ux < uy;
        }
        if (ux < 0) {
            return a < b;
        }
    }
}

bool MatchesWildcard(const std::string& name, const std::string& pattern) {
    // "x.*" also matches "x" (the dot may stand for the end of a name without extension), so
    // "*.*" matches every name.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos &&
        GlobMatch(name, std::string_view(pattern).substr(0, pattern.size() - 2))) {
        return true;
    }
    // A trailing dot asks for names without an extension ("*." lists "README", not "a.txt").
    if (EndsWith(pattern, '.') && pattern != "." && pattern != "..") {
        std::string_view stem(pattern);
        while (!stem.empty() && stem.back() == '.') {
            stem.remove_suffix(1);
        }
        return name.find('.') == std::string::npos && GlobMatch(name, stem);
    }
    return GlobMatch(name, pattern);
}

#ifndef _WIN32
std::vector<std::string> ListFilesInFolder(const std::string& folder, const std::string& pattern) {
    std::string base = folder;
    if (!EndsWith(base, '/')) {
        base += '/';
    }
    std::vector<std::string> names;
    // The pattern names files of this folder only; a separator in it can match no name here.
    if (pattern.find('/') != std::string::npos) {
        return names;
    }
    names.reserve(100);
    DirHandle dir(opendir(base.c_str()));
    if (!dir) {
        return names;  // an unreadable or missing folder has no files to offer
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (IsSelfOrParent(entry->d_name) || entry->d_type == DT_DIR ||
            !MatchesWildcard(name, pattern)) {
            continue;
        }
        if (IsExistingFile(base + name)) {
            names.push_back(name);
        }
    }
    SortByNameOrder(names);  // the order a Windows file system lists them in
    return names;
}

bool IsExistingFile(const std::string& path) {
    // Any name the file system holds: the program opens files by their own names, whatever
    // script they are written in (or bytes that are no text at all).
    // Opened with no access requested (O_PATH), as the Windows test asks for none; folders fail.
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    const bool isFile = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    return isFile;
}
#endif

bool HasUnsafeCharacters(const std::string& name) {
    // The ANSI code page is taken as Windows-1252; the name's text is UTF-8.
    for (std::size_t i = 0; i < name.size();) {
        const int code = AnsiCode(NextCodePoint(name, i));
        if (code < 32 || (code >= 127 && code <= 159) || code == 63) {
            return true;
        }
    }
    return false;
}

bool IsFollowedSubfolderName(const std::string& name) {
    return CharacterLength(name) < kMaxPathLength && name != "." && name != ".." &&
           !IsHiddenFolderName(name);
}

bool IsHiddenFolderName(const std::string& name) {
#ifndef _WIN32
    // A dot-named folder is hidden here (.git, .cache): users expect a search to pass it by.
    return IsDotName(name) && name != "." && name != "..";
#else
    (void)name;  // Windows hides a folder by its attributes, which the examination test reads
    return false;
#endif
}

bool IsWithinPathLimit(const std::string& folder) {
    return CharacterLength(folder) < kMaxPathLength;
}

bool NarrowCodePageCanSpell(const std::string& path) {
    for (std::size_t i = 0; i < path.size();) {
        const char32_t c = NextCodePoint(path, i);
        if (c != U'?' && AnsiCode(c) == '?') {
            return false;
        }
    }
    return true;
}

bool IsOwnerFileName(const std::string& name) {
    return name.starts_with("~$");
}

std::string LeftOutReason(const LeftOut& leftOut) {
    return leftOut.why == LeftOut::Why::LockFile
               ? "an editor's lock file of an open document, not a document"
               : "a hidden folder, not searched";
}

std::string LeftOutSummary(const std::vector<LeftOut>& leftOut) {
    const auto lockFiles = std::count_if(leftOut.begin(), leftOut.end(), [](const LeftOut& l) {
        return l.why == LeftOut::Why::LockFile;
    });
    return "left out of the folder search: " + std::to_string(lockFiles) +
           " editor's lock files, " +
           std::to_string(leftOut.size() - static_cast<std::size_t>(lockFiles)) + " hidden folders";
}

void LogLeftOut(const std::vector<LeftOut>& leftOut, UserInterface& ui) {
    if (leftOut.empty()) {
        return;
    }
    for (const LeftOut& left : leftOut) {
        ui.log(left.path + ": left out: " + LeftOutReason(left));
    }
    ui.log(LeftOutSummary(leftOut));
}

#ifndef _WIN32
bool IsHiddenArchiveOnlyEntry(const std::string&, bool, bool) {
    // Linux files carry no hidden or archive attribute: a dot-named document is still a
    // document the user may mean (only hidden folders are passed by).
    return false;
}

bool IsHiddenArchiveOnly(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return false;
    }
    return IsHiddenArchiveOnlyEntry(GetFileName(path, PathStyle::Posix), S_ISREG(info.st_mode),
                                    (info.st_mode & S_IWUSR) != 0);
}
#endif

std::optional<std::string> QualifyingPath(const std::string& folder, const std::string& name,
                                          FolderScanSystem& system) {
    if (IsOwnerFileName(name)) {
        return std::nullopt;
    }
    const std::string path = folder + Separator(system.style()) + name;
    if (!system.isExistingFile(path) || system.isHiddenArchiveOnly(path)) {
        return std::nullopt;
    }
    return FixDoubleBackslashes(path, system.style());
}

void AddFolderByPrompt(FileList& list, UserInterface& ui, Dialogs& dialogs,
                       SettingsStore& settings) {
    AddFolderByPrompt(list, ui, dialogs, settings, NativeFolderScanSystem());
}

void AddFolderByPrompt(FileList& list, UserInterface& ui, Dialogs& dialogs, SettingsStore& settings,
                       FolderScanSystem& system) {
    Trap trap(ui, kAddFolderProcedurePath);
    const auto setting = [&](const char* key, const char* fallback) {
        return GetSetting(settings, kSettingsApplication, kSettingsSection, key, fallback);
    };
    const auto store = [&](const char* key, const std::string& value) {
        SaveSetting(settings, kSettingsApplication, kSettingsSection, key, value);
    };

    std::string extension;
    // An empty title: the prompt shows the application title.
    trap.run(100, [&] {
        extension = dialogs.inputBox(kExtensionPrompt, "", setting("Extension", "pub"));
    });
    if (!trap.test(102, [&] { return !extension.empty(); })) {
        return;
    }
    trap.run(104, [&] { store("Extension", extension); });

    std::string chosen;
    trap.run(106, [&] {
        chosen = BrowseForFolder(dialogs, kSelectFolderTitle, setting("LastFolder", ""));
    });
    if (!trap.test(108, [&] { return !chosen.empty(); })) {
        return;
    }
    trap.run(110, [&] { store("LastFolder", chosen); });

    trap.run(112, [&] { ui.setPointer(PointerMode::Hourglass); });
    std::vector<std::string> folders;
    std::vector<LeftOut> leftOut;  // what the search passes by on purpose
    trap.run(114, [&] {
        folders.push_back(chosen + Separator(system.style()));
        GetSubDirectories2016(folders, true, ui, system,
                              [&leftOut](const LeftOut& left) { leftOut.push_back(left); });
    });
    const std::string pattern = "*." + extension;
    for (const std::string& entry : folders) {
        const std::string folder = entry.substr(0, entry.size() - 1);
        const auto names = trap.value<std::vector<std::string>>(
            116, [&] { return system.listFiles(folder, pattern); });
        for (const std::string& name : names) {
            trap.run(118, [&] {
                if (const auto path = QualifyingPath(folder, name, system)) {
                    list.Add(*path);
                } else if (IsOwnerFileName(name)) {
                    leftOut.push_back(
                        {folder + Separator(system.style()) + name, LeftOut::Why::LockFile});
                }
            });
        }
    }
    trap.run(120, [&] { ui.setPointer(PointerMode::Default); });
    // No message box says what was passed by on purpose; the log does.
    LogLeftOut(leftOut, ui);
}

}  // namespace orrindale
