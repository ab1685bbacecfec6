// Path text and file-system utilities of the program's Main module. The text functions take the
// separator style as a parameter, so both the Windows form (backslash, drive letters, network
// paths) and the POSIX form used on Linux are exercised by the tests.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/file_list_items.h"

namespace orrindale {

enum class PathStyle { Windows, Posix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

constexpr char Separator(PathStyle style) {
    return style == PathStyle::Windows ? '\\' : '/';
}

// Text up to and including the last separator; empty when there is none.
std::string GetParentFolder(std::string_view path, PathStyle style = kNativePathStyle);
// Text after the last separator (all of it when there is none).
std::string GetFileName(std::string_view path, PathStyle style = kNativePathStyle);
// Text before the last "." when that dot is at position 2 or later; otherwise unchanged.
std::string StripExtension(std::string_view name);
// Collapses doubled separators in one left-to-right pass. Windows: a path that begins with a
// backslash begins with exactly two (a network path). POSIX: a leading run collapses to one.
std::string FixDoubleBackslashes(std::string_view path, PathStyle style = kNativePathStyle);

// File-system tests; none reports a failure.
bool FileExists(const std::string& path);  // the file's date stamp can be read
bool IsFolder(const std::string& path);    // the attributes carry the directory bit
// What a file is, whatever path names it (links followed): its volume and its number there.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileIdentity&) const = default;
};
// The identity of the file at `path`; none when there is no file there.
std::optional<FileIdentity> IdentityOf(const std::string& path);
// Deletes a file without complaint (processing pending events first); read-only files go too.
class UserInterface;
void DeleteFileQuietly(UserInterface& ui, const std::string& path);
// A forced delete (read-only files too); throws AutomationError when the delete fails.
void DeleteFileByScripting(const std::string& path);

// The user's desktop folder with one trailing separator (XDG desktop, else home, on Linux).
std::string GetDesktopFolder();

// Whether any item of the list holds exactly this text (case-sensitive).
bool ListHasItem(const FileListItems& list, std::string_view text);

}  // namespace orrindale
