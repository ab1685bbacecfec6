// Reading a .pub file on Windows. The name is UTF-8 and is opened through the wide functions, so
// every name works, not only those the ANSI code page can spell (librevenge opens files with the
// narrow C library calls). The file is read whole into memory and parsed from there; the worker's
// job object bounds what that may cost.
#include <windows.h>

#include <librevenge-stream/librevenge-stream.h>
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "office/publisher/document_reader.h"
#include "support/wide_text.h"

namespace orrindale::office {

namespace {

class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }

  private:
    HANDLE h_;
};

}  // namespace

ReadResult ReadPublisherFile(const std::string& path) {
    ReadResult result;
    const std::wstring name = WideFromUtf8(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH) {
            result.failure = ReadFailure::Missing;
        } else {
            result.failure = ReadFailure::Unreadable;
            result.detail = WindowsErrorText(error);
        }
        return result;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.failure = ReadFailure::Folder;
        return result;
    }
    Handle file(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        result.failure = ReadFailure::Unreadable;
        result.detail = WindowsErrorText(::GetLastError());
        return result;
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        result.failure = ReadFailure::Unreadable;
        result.detail = "not a regular file";
        return result;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) {
        result.failure = ReadFailure::Unreadable;
        result.detail = WindowsErrorText(::GetLastError());
        return result;
    }
    if (size.QuadPart == 0) {
        result.failure = ReadFailure::Empty;
        return result;
    }
    // librevenge addresses its memory streams with 32-bit sizes; no Publisher file comes near.
    if (size.QuadPart >= static_cast<LONGLONG>(UINT_MAX)) {
        result.failure = ReadFailure::NotPublisher;
        return result;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t at = 0;
    while (at < bytes.size()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1u << 24));
        DWORD got = 0;
        if (!::ReadFile(file.get(), bytes.data() + at, want, &got, nullptr)) {
            result.failure = ReadFailure::Unreadable;
            result.detail = WindowsErrorText(::GetLastError());
            return result;
        }
        if (got == 0) {
            break;  // the file shrank while we read it: parse what is there
        }
        at += got;
    }
    bytes.resize(at);
    librevenge::RVNGStringStream input(bytes.data(), static_cast<unsigned>(bytes.size()));
    return ReadPublisherInput(input);
}

}  // namespace orrindale::office
