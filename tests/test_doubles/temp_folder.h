// A fresh folder under the system's temporary folder for one test, removed with everything in it
// afterwards (read-only files and folders too). Paths are UTF-8 text, as the program passes them.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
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
        // A name no other test or run has: a random part, and a count within this process.
        static std::atomic<unsigned> counter{0};
        static const unsigned run = std::random_device{}();
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ =
                base / ("orrindale-test-" + std::to_string(run) + "-" + std::to_string(counter++));
            if (std::filesystem::create_directory(path_)) {
                return;
            }
        }
        throw std::runtime_error("cannot create a temporary folder in " + Utf8Path(base));
    }
    ~TempFolder() {
        std::error_code ignored;
        namespace fs = std::filesystem;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(path_, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            if (!it->is_symlink(ignored)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path() const { return Utf8Path(path_); }
    const std::filesystem::path& dir() const { return path_; }
    // The path of `relative` inside the folder, which need not exist.
    std::string sub(const std::string& relative) const {
        return Utf8Path(path_ / PathFromUtf8(relative));
    }
    std::string child(const std::string& name) const { return sub(name); }
    // Creates the file (and its folders) holding `text` byte for byte.
    std::string file(const std::string& relative, const std::string& text = "x") const {
        const std::filesystem::path p = path_ / PathFromUtf8(relative);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return Utf8Path(p);
    }
    std::string make(const std::string& name) const { return file(name); }
    std::string folder(const std::string& relative) const {
        std::filesystem::create_directories(path_ / PathFromUtf8(relative));
        return sub(relative);
    }

  private:
    std::filesystem::path path_;
};

}  // namespace orrindale::test
