// The workbook file on Windows: the program's own compound file (the same bytes as on Linux),
// written beside the target under a temporary name, flushed, and moved over the target with
// MoveFileExW, so the target name never holds half a workbook.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "office/excel/xls_file.h"
#include "support/temporary_files.h"
#include "support/wide_text.h"

namespace orrindale::office::excel {

namespace {

class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool close() {
        const bool ok = h_ == INVALID_HANDLE_VALUE || ::CloseHandle(h_) != FALSE;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

  private:
    HANDLE h_;
};

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw SaveError("Cannot save the workbook as \"" + path + "\": " + reason + ".");
}

}  // namespace

void writeFileAtomically(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
    namespace fs = std::filesystem;
    if (path.empty()) {
        throw SaveError("Cannot save the workbook: no file name was given.");
    }
    const std::wstring target = WideFromUtf8(path);
    const DWORD existing = ::GetFileAttributesW(target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        fail(path, "it is a folder");
    }
    fs::path folder = fs::path(target).parent_path();
    if (folder.empty()) {
        folder = L".";
    }
    const std::string folderName = Utf8FromWide(folder.wstring());
    const DWORD folderAttributes = ::GetFileAttributesW(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        fail(path, error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                       ? "the folder \"" + folderName + "\" does not exist"
                       : WindowsErrorText(error));
    }
    if ((folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        fail(path, "\"" + folderName + "\" is not a folder");
    }

    // A name in the same folder, so the final move stays on one volume.
    thread_local std::mt19937 random(std::random_device{}());
    std::wstring temporary;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
        temporary =
            (folder / (L"~workbook-" + std::to_wstring(random() % 100000000) + L".tmp")).wstring();
        created = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            fail(path, "no file can be created in the folder \"" + folderName + "\" (" +
                           WindowsErrorText(::GetLastError()) + ")");
        }
    }
    if (created == INVALID_HANDLE_VALUE) {
        fail(path, "no temporary file could be created beside it");
    }
    Handle file(created);
    // Removed should Ctrl+C or the window's close end the program before the move.
    PendingTemporaryFile pending(Utf8FromWide(temporary));
    DWORD error = 0;
    std::size_t at = 0;
    while (error == 0 && at < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - at, 1u << 24));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes + at, chunk, &written, nullptr)) {
            error = ::GetLastError();
        } else if (written == 0) {
            error = ERROR_DISK_FULL;
        }
        at += written;
    }
    if (error == 0 && !::FlushFileBuffers(file.get())) {
        error = ::GetLastError();
    }
    if (!file.close() && error == 0) {
        error = ::GetLastError();
    }
    if (error == 0 && !::MoveFileExW(temporary.c_str(), target.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ::GetLastError();
    }
    if (error != 0) {
        ::DeleteFileW(temporary.c_str());
        fail(path, WindowsErrorText(error));
    }
}

// A save here flushes the file once and syncs no folder after the rename, so a batch has
// nothing to collect.
SaveBatch::SaveBatch() = default;
SaveBatch::~SaveBatch() = default;
std::size_t SaveBatch::pendingFolderSyncs() {
    return 0;
}

}  // namespace orrindale::office::excel
