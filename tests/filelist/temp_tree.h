// A temporary folder tree for tests that touch the real file system; removed afterwards. Paths
// are UTF-8 text in the platform's own form (backslashes on Windows).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "support/wide_text.h"
#endif

namespace orrindale::test {

class TempTree {
  public:
#ifdef _WIN32
    static constexpr char kSeparator = '\\';
#else
    static constexpr char kSeparator = '/';
#endif

    TempTree() {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() /
                ("orrindale-filelist-" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                root_ = Text(candidate);
            }
        }
        if (root_.empty()) {
            ADD_FAILURE() << "cannot create a temporary folder";
        }
    }
    ~TempTree() {
        // Give back permissions and attributes a test took away, so everything can be removed.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 Native(root_), std::filesystem::directory_options::skip_permission_denied, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
#ifdef _WIN32
            ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
#else
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                chmod(it->path().c_str(), 0755);
            }
#endif
        }
#ifndef _WIN32
        chmod(root_.c_str(), 0755);
#endif
        std::filesystem::remove_all(Native(root_), ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root folder, without a trailing separator.
    const std::string& root() const {
        return root_;
    }
    // `relative` is written with "/"; the result has the platform's separators.
    std::string path(std::string relative) const {
        for (char& c : relative) {
            if (c == '/') {
                c = kSeparator;
            }
        }
        return root_ + kSeparator + relative;
    }

    std::string folder(const std::string& relative) const {
        std::filesystem::create_directories(Native(path(relative)));
        return path(relative);
    }
    std::string file(const std::string& relative) const {
        const std::string p = path(relative);
        std::filesystem::create_directories(Native(p).parent_path());
        std::ofstream(Native(p)) << "x";
        return p;
    }

#ifdef _WIN32
    // Sets a file's or folder's attribute value (2 hidden, 4 system, 32 archive...).
    static void setAttributes(const std::string& path, DWORD attributes) {
        ASSERT_TRUE(::SetFileAttributesW(Native(path).c_str(), attributes)) << path;
    }
#endif

    // UTF-8 text and the file system's own path form.
    static std::filesystem::path Native(const std::string& text) {
#ifdef _WIN32
        return std::filesystem::path(WideFromUtf8(text));
#else
        return std::filesystem::path(text);
#endif
    }
    static std::string Text(const std::filesystem::path& path) {
#ifdef _WIN32
        return Utf8FromWide(path.native());
#else
        return path.string();
#endif
    }

  private:
    std::string root_;
};

}  // namespace orrindale::test
