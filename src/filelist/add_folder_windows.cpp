// The folder scan's file-system access on Windows: wildcard listings with FindFirstFileW, whole
// attribute values from GetFileAttributesW and the existence test with CreateFileW. Paths are
// UTF-8 in the program and go to the wide ("W") functions.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "filelist/add_folder.h"
#include "filelist/add_folder_windows.h"
#include "support/paths.h"
#include "support/wide_text.h"

namespace orrindale {
namespace {

// Attribute values compared whole: a hidden + system folder, also as a reparse point (a junction
// such as "Application Data"), and a file that is hidden + archive and nothing else.
constexpr DWORD kHiddenSystemFolder =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;  // 22
constexpr DWORD kHiddenSystemFolderLink =
    kHiddenSystemFolder | FILE_ATTRIBUTE_REPARSE_POINT;                               // 1046
constexpr DWORD kHiddenArchiveFile = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;  // 34

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string WithSeparator(const std::string& folder) {
    return !folder.empty() && IsSeparator(folder.back()) ? folder : folder + '\\';
}

bool IsSelfOrParent(const wchar_t* name) {
    return std::wstring_view(name) == L"." || std::wstring_view(name) == L"..";
}

struct FindCloser {
    void operator()(HANDLE find) const { ::FindClose(find); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

// Starts a wildcard listing; an empty handle when it finds nothing or fails (GetLastError says
// which).
FindHandle FindFirst(const std::string& pattern, WIN32_FIND_DATAW& found) {
    const HANDLE find = ::FindFirstFileW(WideFromUtf8(pattern).c_str(), &found);
    return FindHandle(find == INVALID_HANDLE_VALUE ? nullptr : find);
}

class WindowsFolderScanSystem final : public FolderScanSystem {
  public:
    PathStyle style() const override { return PathStyle::Windows; }
    bool isFolder(const std::string& path) override { return IsFolder(path); }
    bool passesExamination(const std::string& folder) override {
        if (IsDriveRoot(folder)) {
            return true;
        }
        const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(folder).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            throw FolderListingErrorFromSystem(::GetLastError());
        }
        return attributes != kHiddenSystemFolder && attributes != kHiddenSystemFolderLink;
    }
    void listSubfolders(const std::string& folder,
                        const std::function<void(const std::string&)>& onSubfolder) override {
        WIN32_FIND_DATAW found{};
        const FindHandle find = FindFirst(WithSeparator(folder) + '*', found);
        if (!find) {
            const DWORD error = ::GetLastError();
            // A folder without any entry (a drive root has no "." or "..") has no subfolders.
            if (error == ERROR_FILE_NOT_FOUND && IsFolder(folder)) {
                return;
            }
            throw FolderListingErrorFromSystem(error);
        }
        // Hidden and system folders are listed too; the examination test judges them.
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                !IsSelfOrParent(found.cFileName)) {
                onSubfolder(Utf8FromWide(found.cFileName));
            }
        } while (::FindNextFileW(find.get(), &found));
        const DWORD error = ::GetLastError();
        if (error != ERROR_NO_MORE_FILES) {
            throw FolderListingErrorFromSystem(error);
        }
    }
    std::vector<std::string> listFiles(const std::string& folder,
                                       const std::string& pattern) override {
        return ListFilesInFolder(folder, pattern);
    }
    bool isExistingFile(const std::string& path) override { return IsExistingFile(path); }
    bool isHiddenArchiveOnly(const std::string& path) override { return IsHiddenArchiveOnly(path); }
};

}  // namespace

FolderListingError FolderListingErrorFromSystem(unsigned long systemError) {
    switch (systemError) {
        case ERROR_ACCESS_DENIED:
            return {FolderListingError::kPermissionDenied, "Permission denied"};
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
            return {FolderListingError::kPathNotFound, "Path not found"};
        default:
            return {75,
                    "Path/File access error (system error " + std::to_string(systemError) + ")"};
    }
}

bool IsDriveRoot(const std::string& folder) {
    std::string text = folder;
    while (!text.empty() && IsSeparator(text.back())) {
        text.pop_back();
    }
    if (text.size() == 2 && text[1] == ':' &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
        return true;
    }
    // "\\server\share": two names after the leading pair of separators.
    if (text.size() < 3 || !IsSeparator(text[0]) || !IsSeparator(text[1])) {
        return false;
    }
    int names = 0;
    bool inName = false;
    for (std::size_t i = 2; i < text.size(); ++i) {
        if (IsSeparator(text[i])) {
            inName = false;
        } else if (!inName) {
            inName = true;
            ++names;
        }
    }
    return names == 2;
}

FolderScanSystem& NativeFolderScanSystem() {
    static WindowsFolderScanSystem system;
    return system;
}

std::vector<std::string> ListFilesInFolder(const std::string& folder, const std::string& pattern) {
    const std::string base = WithSeparator(folder);
    std::vector<std::string> names;
    // The pattern names files of this folder only; with a separator it would list another one.
    if (pattern.find_first_of("\\/") != std::string::npos) {
        return names;
    }
    names.reserve(100);
    WIN32_FIND_DATAW found{};
    const FindHandle find = FindFirst(base + pattern, found);
    if (!find) {
        return names;  // no match, or an unreadable or missing folder: no files to offer
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        // The file system also matches a long name through its 8.3 alias ("report.pubx" is
        // "REPORT~1.PUB"); only the name itself counts.
        const std::string name = Utf8FromWide(found.cFileName);
        if (MatchesWildcard(name, pattern) && IsExistingFile(base + name)) {
            names.push_back(name);
        }
    } while (::FindNextFileW(find.get(), &found));
    return names;
}

bool IsExistingFile(const std::string& path) {
    // A NUL would cut the name short and test another path.
    if (path.empty() || path.find('\0') != std::string::npos) {
        return false;
    }
    // Any name the file system holds, whatever the ANSI code page can spell: the program opens
    // files by their UTF-16 names. No access asked for, so a file that may not be read still
    // counts; a folder does not open without backup semantics.
    const HANDLE file =
        ::CreateFileW(WideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::CloseHandle(file);
    return true;
}

bool IsHiddenArchiveOnly(const std::string& path) {
    return !path.empty() && ::GetFileAttributesW(WideFromUtf8(path).c_str()) == kHiddenArchiveFile;
}

}  // namespace orrindale
