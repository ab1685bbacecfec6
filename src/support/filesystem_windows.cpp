// The file-system half of the Main module on Windows. Paths arrive as UTF-8 and go to the wide
// ("W") functions: the narrow ones convert through the ANSI code page, which cannot spell every
// file name a user may have.
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "base/automation.h"
#include "support/error_report.h"
#include "support/paths.h"
#include "support/user_interface.h"
#include "support/wide_text.h"

namespace orrindale {

namespace {

// The ordinary delete (the runtime's Kill): read-only files refuse it.
bool deleteOrdinary(const std::string& path) {
    return !path.empty() && ::DeleteFileW(WideFromUtf8(path).c_str()) != 0;
}

}  // namespace

bool FileExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return ::GetFileAttributesExW(WideFromUtf8(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

bool IsFolder(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    // No access asked for, so files others hold open count too; backup semantics open folders.
    const HANDLE file = ::CreateFileW(WideFromUtf8(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

void DeleteFileByScripting(const std::string& path) {
    // The file object's DeleteFile expands wildcards in the last component; a forced delete must
    // remove the one named file, never a pattern's matches.
    // (Only the file name counts: a "\\?\" long-path prefix is no pattern.)
    if (GetFileName(path, PathStyle::Windows).find_first_of("*?") != std::string::npos) {
        throw automation::AutomationError("Bad file name or number", 52);
    }
    // Reached like any automation server: through COM once the program has installed it.
    automation::Object files(automation::CreateObject("Scripting.FileSystemObject"));
    files.call("DeleteFile", {path, true});
}

void DeleteFileQuietly(UserInterface& ui, const std::string& path) {
    ui.processEvents();
    if (!deleteOrdinary(path)) {
        Quietly([&] { DeleteFileByScripting(path); });
    }
}

std::string GetDesktopFolder() {
    std::wstring folder;
    PIDLIST_ABSOLUTE items = nullptr;
    if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &items)) && items) {
        wchar_t buffer[MAX_PATH + 1] = {};
        if (::SHGetPathFromIDListW(items, buffer)) {
            folder = buffer;
        }
        ::CoTaskMemFree(items);
    }
    if (folder.empty()) {
        throw automation::AutomationError("Invalid procedure call or argument", 5);
    }
    std::string text = Utf8FromWide(folder);
    return text.back() == '\\' ? text : text + '\\';
}

}  // namespace orrindale
