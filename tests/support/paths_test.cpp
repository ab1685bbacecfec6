/*
 * Table-driven checks of the text helpers that split and tidy Windows and POSIX paths, and of
 * ListHasItem's exact matching. On POSIX builds, a fixture over a temporary folder also checks the
 * file-system helpers: existence and folder tests, quiet and scripted deletion, and how the
 * desktop folder is found from HOME and the XDG variables. apply maps each table row to its helper
 * by name, so every row goes through one loop.
 */
#include "support/paths.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "test_doubles/scripted_ui.h"
#include "test_doubles/temp_folder.h"

namespace orrindale {
namespace {

// Short aliases that keep the table rows on one line.
constexpr auto W = PathStyle::Windows;
constexpr auto P = PathStyle::Posix;

// One table row: the helper's name, the path style to apply, the input text and the text it must
// return.
struct TextCase {
    const char* function;
    PathStyle style;
    std::string input;
    std::string expected;
};

// Any name other than the first three falls through to FixDoubleBackslashes, so a misspelt name
// tests that helper.
std::string apply(const TextCase& c) {
    const std::string f = c.function;
    if (f == "GetParentFolder")
        return GetParentFolder(c.input, c.style);
    if (f == "GetFileName")
        return GetFileName(c.input, c.style);
    if (f == "StripExtension")
        return StripExtension(c.input);
    return FixDoubleBackslashes(c.input, c.style);
}

TEST(PathText, WindowsExamplesAndTheirPosixCounterparts) {
    // The parent keeps its trailing separator, a root is its own parent, and a bare name has none.
    // FixDoubleBackslashes halves each pair of separators in one pass, so a run of three becomes
    // two. A leading run is treated differently: on Windows it becomes exactly two backslashes,
    // even from one, while on POSIX it becomes a single slash.
    const std::vector<TextCase> cases = {
        {"GetParentFolder", W, R"(C:\a\b.pub)", R"(C:\a\)"},
        {"GetParentFolder", W, R"(C:\)", R"(C:\)"},
        {"GetParentFolder", W, "b.pub", ""},
        {"GetParentFolder", W, "", ""},
        {"GetParentFolder", W, R"(\\srv\share)", R"(\\srv\)"},
        {"GetParentFolder", P, "/a/b.pub", "/a/"},
        {"GetParentFolder", P, "/", "/"},
        {"GetParentFolder", P, "b.pub", ""},
        {"GetFileName", W, R"(C:\a\b.pub)", "b.pub"},
        {"GetFileName", W, "b.pub", "b.pub"},
        {"GetFileName", W, R"(C:\a\)", ""},
        {"GetFileName", P, "/a/b.pub", "b.pub"},
        {"GetFileName", P, "/a/", ""},
        {"GetFileName", P, R"(C:\a\b.pub)", R"(C:\a\b.pub)"},  // a backslash is no separator
        {"StripExtension", W, "report.final.pub", "report.final"},
        {"StripExtension", W, ".pub", ".pub"},
        {"StripExtension", W, "noext", "noext"},
        {"StripExtension", W, R"(C:\my.dir\file)", R"(C:\my)"},  // the folder's dot counts
        {"StripExtension", W, "", ""},
        {"StripExtension", P, "annual.report.pub", "annual.report"},
        {"FixDoubleBackslashes", W, R"(C:\\a\\b)", R"(C:\a\b)"},
        {"FixDoubleBackslashes", W, R"(C:\\\a)", R"(C:\\a)"},
        {"FixDoubleBackslashes", W, R"(C:\\\\a)", R"(C:\\a)"},
        {"FixDoubleBackslashes", W, R"(\\\\srv\x)", R"(\\srv\x)"},
        {"FixDoubleBackslashes", W, R"(\\\server\\share)", R"(\\server\share)"},
        {"FixDoubleBackslashes", W, R"(\folder\file)", R"(\\folder\file)"},
        {"FixDoubleBackslashes", W, R"(\)", R"(\\)"},
        {"FixDoubleBackslashes", W, R"(\\)", R"(\\)"},
        {"FixDoubleBackslashes", W, "", ""},
        {"FixDoubleBackslashes", P, "/home//me//Converted.xls", "/home/me/Converted.xls"},
        {"FixDoubleBackslashes", P, "///srv//x", "/srv/x"},  // POSIX has no network prefix
        {"FixDoubleBackslashes", P, "/", "/"},
        {"FixDoubleBackslashes", P, "a///b", "a//b"},
        {"FixDoubleBackslashes", P, R"(C:\\a)", R"(C:\\a)"},
    };
    for (const TextCase& c : cases) {
        // The message names the helper, the style and the input, so a failing row can be found in
        // the table.
        EXPECT_EQ(apply(c), c.expected)
            << c.function << (c.style == W ? " (Windows) " : " (POSIX) ") << c.input;
    }
}

// A minimal FileListItems over a vector, so ListHasItem can be tested without a real list control.
struct ListOf : FileListItems {
    std::vector<std::string> items;
    int Count() const override { return static_cast<int>(items.size()); }
    // Positions are 1-based; at() throws on position 0 or past the end instead of reading out of
    // range.
    std::string Text(int position) const override { return items.at(position - 1); }
};

TEST(PathText, ListHasItemComparesExactly) {
    ListOf list;
    EXPECT_FALSE(ListHasItem(list, R"(C:\A.pub)"));
    list.items = {"x", R"(C:\A.pub)"};
    EXPECT_TRUE(ListHasItem(list, R"(C:\A.pub)"));
    // A difference in letter case alone is enough for no match.
    EXPECT_FALSE(ListHasItem(list, R"(c:\a.pub)"));
}

// The POSIX file-system functions; their Windows versions are tested in tests/com.
#ifndef _WIN32
class FileSystem : public ::testing::Test {
  protected:
    // Creates a one-byte file in the temporary folder and returns its full path.
    std::string make(const std::string& name) {
        std::string p = (dir_ / name).string();
        std::ofstream(p) << "x";
        return p;
    }
    test::TempFolder temp_;
    // Declared after temp_, so the folder exists before dir_ is read from it.
    std::filesystem::path dir_ = temp_.dir();
};

TEST_F(FileSystem, ExistenceAndFolderTestsNeverFail) {
    std::string file = make("a file.pub");
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists((dir_ / "missing").string()));
    EXPECT_TRUE(IsFolder(dir_.string()));
    EXPECT_FALSE(IsFolder(file));
    EXPECT_FALSE(IsFolder((dir_ / "missing").string()));
    // A 5000-character name must give false rather than throw.
    EXPECT_FALSE(IsFolder(std::string(5000, 'x')));
}

TEST_F(FileSystem, DeleteFileQuietlyRemovesReadOnlyFilesAndIgnoresMissingOnes) {
    test::ScriptedUi ui;
    std::string plain = make("plain.xls");
    std::string readOnly = make("read only.xls");
    ::chmod(readOnly.c_str(), 0444);
    DeleteFileQuietly(ui, plain);
    DeleteFileQuietly(ui, readOnly);
    DeleteFileQuietly(ui, (dir_ / "missing.xls").string());
    DeleteFileQuietly(ui, dir_.string());  // a folder is left alone
    EXPECT_FALSE(FileExists(plain));
    EXPECT_FALSE(FileExists(readOnly));
    EXPECT_TRUE(IsFolder(dir_.string()));
    // One event-processing call per DeleteFileQuietly call, including the missing file and the
    // folder, and no message shown for any of them.
    EXPECT_EQ(ui.processEventsCalls, 4);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FileSystem, DeleteFileQuietlyTakesNoWildcards) {
    test::ScriptedUi ui;
    std::string keep = make("keep.xls");
    // The asterisk is taken as a literal file name, so keep.xls must remain.
    DeleteFileQuietly(ui, (dir_ / "*.xls").string());
    EXPECT_TRUE(FileExists(keep));
}

TEST_F(FileSystem, DeleteFileByScriptingFailsLoudlyOnAMissingFile) {
    EXPECT_THROW(DeleteFileByScripting((dir_ / "missing").string()), std::exception);
}

// HOME ends in a doubled slash, which must not survive into the result.
TEST_F(FileSystem, DesktopFolderEndsInExactlyOneSeparator) {
    const char* oldHome = std::getenv("HOME");
    std::string saved = oldHome ? oldHome : "";
    std::filesystem::create_directories(dir_ / "Desktop");
    ::setenv("HOME", (dir_.string() + "//").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "no-config").c_str(), 1);
    ::unsetenv("XDG_DESKTOP_DIR");
    std::string desktop = GetDesktopFolder();
    // parent_path of a path ending in a slash is the path without that slash, so this compares the
    // folder itself.
    EXPECT_EQ(std::filesystem::path(desktop).parent_path(), dir_ / "Desktop");
    EXPECT_EQ(desktop.back(), '/');
    EXPECT_NE(desktop[desktop.size() - 2], '/');

    std::filesystem::remove_all(dir_ / "Desktop");  // no desktop folder: the home folder
    desktop = GetDesktopFolder();
    // The fallback is the home folder, also ending in exactly one slash.
    EXPECT_EQ(desktop, dir_.string() + "/");
    ::setenv("HOME", saved.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
}
#endif  // _WIN32

}  // namespace
}  // namespace orrindale
