// A fresh folder under the system's temporary folder for one test, removed with everything in it
// afterwards (read-only, hidden and locked-down files and folders too). Paths are UTF-8 text in
// the platform's own form (backslashes on Windows), as the program passes them.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace orrindale::test {

// UTF-8 text of a path, the form the program passes around.
inline std::string Utf8Path(const std::filesystem::path& p) {
    const std::u8string text = p.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

#ifdef _WIN32
// Sets a file's or folder's attributes (FILE_ATTRIBUTE_HIDDEN, _SYSTEM, _READONLY...).
inline bool SetAttributes(const std::string& path, DWORD attributes) {
    return ::SetFileAttributesW(PathFromUtf8(path).c_str(), attributes) != 0;
}
#endif

class TempFolder {
  public:
#ifdef _WIN32
    static constexpr char kSeparator = '\\';
#else
    static constexpr char kSeparator = '/';
#endif

    TempFolder() {
        // A name no other test or run has: a random part, and a count within this process.
        static std::atomic<unsigned> counter{0};
        static const unsigned run = std::random_device{}();
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ =
                base / ("orrindale-test-" + std::to_string(run) + "-" + std::to_string(counter++));
            if (std::filesystem::create_directory(path_)) {
                path_.make_preferred();
                return;
            }
        }
        throw std::runtime_error("cannot create a temporary folder in " + Utf8Path(base));
    }
    ~TempFolder() {
        // Give back what a test took away (permissions, read-only and hidden attributes), so
        // everything can be removed.
        namespace fs = std::filesystem;
        std::error_code ignored;
        Unlock(path_);
        for (auto it = fs::recursive_directory_iterator(
                 path_, fs::directory_options::skip_permission_denied, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            if (!it->is_symlink(ignored)) {
                Unlock(it->path());
            }
        }
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder itself, without a trailing separator.
    std::string path() const {
        return Utf8Path(path_);
    }
    const std::filesystem::path& dir() const {
        return path_;
    }
    // The path of `relative` (written with "/") inside the folder, which need not exist.
    std::string sub(const std::string& relative) const {
        std::string text = path() + kSeparator + relative;
        for (char& c : text) {
            if (c == '/') {
                c = kSeparator;
            }
        }
        return text;
    }
    // Creates the file (and its folders) holding `text` byte for byte.
    std::string file(const std::string& relative, const std::string& text = "x") const {
        const std::string p = sub(relative);
        std::filesystem::create_directories(PathFromUtf8(p).parent_path());
        std::ofstream(PathFromUtf8(p), std::ios::binary) << text;
        return p;
    }
    std::string folder(const std::string& relative) const {
        std::filesystem::create_directories(PathFromUtf8(sub(relative)));
        return sub(relative);
    }

  private:
    static void Unlock(const std::filesystem::path& p) {
#ifdef _WIN32
        ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
        std::error_code ignored;
        std::filesystem::permissions(p, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
#endif
    }

    std::filesystem::path path_;
};

}  // namespace orrindale::test
