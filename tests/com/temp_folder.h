// A fresh folder for one test, removed with everything in it (read-only files too) afterwards.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace orrindale::test {

// UTF-8 text of a path, the form the program passes around.
inline std::string Utf8Path(const std::filesystem::path& p) {
    const std::u8string text = p.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

class TempFolder {
  public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("orrindale-com-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path() const { return Utf8Path(path_); }
    // Creates a small file with a UTF-8 name and returns its full path.
    std::string make(const std::string& name) const {
        const std::filesystem::path p = path_ / PathFromUtf8(name);
        std::ofstream(p) << "x";
        return Utf8Path(p);
    }
    std::string child(const std::string& name) const {
        return Utf8Path(path_ / PathFromUtf8(name));
    }

  private:
    std::filesystem::path path_;
};

inline bool IsReadOnly(const std::string& path) {
    const DWORD a = ::GetFileAttributesW(PathFromUtf8(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0;
}

inline void MakeReadOnly(const std::string& path) {
    ::SetFileAttributesW(PathFromUtf8(path).c_str(), FILE_ATTRIBUTE_READONLY);
}

inline bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(PathFromUtf8(path), ignored);
}

}  // namespace orrindale::test
