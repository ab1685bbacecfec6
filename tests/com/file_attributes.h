// File attributes for the Windows tests, over the tests' one temporary folder.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "test_doubles/temp_folder.h"

namespace orrindale::test {

inline bool IsReadOnly(const std::string& path) {
    const DWORD a = ::GetFileAttributesW(PathFromUtf8(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0;
}

inline void MakeReadOnly(const std::string& path) {
    SetAttributes(path, FILE_ATTRIBUTE_READONLY);
}

inline bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(PathFromUtf8(path), ignored);
}

}  // namespace orrindale::test
