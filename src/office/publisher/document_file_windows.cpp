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

namespace orrindale::office {

namespace {

std::wstring wide(const std::string& text) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              n);
    }
    return out;
}

// The system's own words for an error code, without the trailing line break and period.
std::string reason(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer != nullptr) {
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0,
                                               nullptr, nullptr);
        text.resize(static_cast<std::size_t>(size > 0 ? size : 0));
        ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), text.data(), size, nullptr,
                              nullptr);
    }
    if (buffer != nullptr) {
        ::LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    return text.empty() ? "system error " + std::to_string(error) : text;
}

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
    const std::wstring name = wide(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH) {
            result.failure = ReadFailure::Missing;
        } else {
            result.failure = ReadFailure::Unreadable;
            result.detail = reason(error);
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
        result.detail = reason(::GetLastError());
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
        result.detail = reason(::GetLastError());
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
            result.detail = reason(::GetLastError());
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
