// The folder add, the scan and the file tests on a real Windows file system: attribute values set
// with SetFileAttributesW, names outside the ANSI code page, native listing failures.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <iostream>

#include "filelist/add_folder.h"
#include "filelist/add_folder_windows.h"
#include "filelist/drop.h"
#include "test_doubles/temp_folder.h"
#include "test_doubles/scripted_ui.h"

namespace orrindale {
namespace {

using Texts = std::vector<std::string>;
using test::ScriptedDialogs;
using test::ScriptedUi;
using test::TempFolder;

// The constants are the Windows attribute bits that the tests add together and assert. For
// example, hidden 2 plus archive 32 gives 34, and adding read-only 1 gives 35.
constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;  // 1
constexpr DWORD kHidden = FILE_ATTRIBUTE_HIDDEN;      // 2
constexpr DWORD kSystem = FILE_ATTRIBUTE_SYSTEM;      // 4
constexpr DWORD kArchive = FILE_ATTRIBUTE_ARCHIVE;    // 32

// Takes its argument by value and sorts that copy, so tests can compare results whose order the
// listing does not fix.
Texts Sorted(Texts t) {
    std::sort(t.begin(), t.end());
    return t;
}

// Converts the UTF-8 test path and reads the raw value through the wide-character API, so names
// outside the ANSI code page can be read too.
DWORD Attributes(const std::string& path) {
    return ::GetFileAttributesW(test::PathFromUtf8(path).c_str());
}

// Wine keeps the archive bit on every file and no read-only or archive bit on a folder, so some
// attribute values cannot be made there.
constexpr const char* kValueNotKept = "the file system does not keep this attribute value";

// Each test gets a fresh list, scripted UI, scripted dialogs, in-memory settings and its own
// temporary tree.
class AddFolderWindowsTest : public ::testing::Test {
  protected:
    FileList list;
    ScriptedUi ui;
    ScriptedDialogs dialogs;
    MemorySettingsStore settings;
    TempFolder tree;

    // Creates the file, then sets its attributes. EXPECT_TRUE rather than ASSERT lets the test
    // continue, so a later check of the value actually kept can skip instead of abort.
    std::string file(const std::string& relative, DWORD attributes) {
        const std::string path = tree.file(relative);
        EXPECT_TRUE(test::SetAttributes(path, attributes));
        return path;
    }
    std::string folder(const std::string& relative, DWORD attributes) {
        const std::string path = tree.folder(relative);
        EXPECT_TRUE(test::SetAttributes(path, attributes));
        return path;
    }
    // Queues exactly one extension answer and one folder answer before the prompt runs, so the
    // input dialog gets the extension and the folder dialog gets the start folder. The whole list
    // is returned, so a second call also holds the first call's entries unless the list is
    // cleared.
    Texts add(const std::string& extension, const std::string& start) {
        dialogs.inputAnswers.push_back(extension);
        dialogs.folderAnswers.push_back(start);
        AddFolderByPrompt(list, ui, dialogs, settings);
        return list.Texts();
    }
};

// Only the exact value 34 is left out. The read-only variant is 35 and the hidden-system one is
// 2+4+32 = 38, and both are added. The ASSERTs confirm the file system kept the values before the
// result is judged.
TEST_F(AddFolderWindowsTest, HiddenArchiveFilesAreLeftOutButNotHiddenFilesWithMoreBits) {
    const std::string hiddenArchive = file("S/hidden-archive.pub", kHidden | kArchive);  // 34
    const std::string readOnly = file("S/hidden-archive-ro.pub", kHidden | kArchive | kReadOnly);
    const std::string system = file("S/hidden-system.pub", kHidden | kSystem | kArchive);
    const std::string plain = file("S/plain.pub", kArchive);
    ASSERT_EQ(Attributes(hiddenArchive), 34u);
    ASSERT_EQ(Attributes(readOnly), 35u);
    EXPECT_EQ(Sorted(add("pub", tree.sub("S"))), Sorted({readOnly, system, plain}));
    EXPECT_TRUE(ui.messages.empty());
}

// Hidden alone (2) is not the left-out value. The test skips where the file system adds bits of
// its own.
TEST_F(AddFolderWindowsTest, AHiddenOnlyFileIsAdded) {
    const std::string hidden = file("S/hidden.pub", kHidden);  // 2
    if (Attributes(hidden) != kHidden) {
        GTEST_SKIP() << kValueNotKept << " (2): " << Attributes(hidden);
    }
    EXPECT_EQ(add("pub", tree.sub("S")), (Texts{hidden}));
}

// On a folder, hidden 2 plus system 4 plus the directory bit 16 gives 22, which is passed by with
// everything below it. A hidden-only folder (18) is still searched.
TEST_F(AddFolderWindowsTest, AHiddenSystemFolderIsNeitherListedNorSearched) {
    tree.file("S/top.pub");
    tree.file("S/Secret/s.pub");
    tree.file("S/Secret/Inner/i.pub");
    folder("S/Secret", kHidden | kSystem);  // 22
    const std::string hiddenOnly = tree.file("S/Hidden/h.pub");
    folder("S/Hidden", kHidden);  // 18
    ASSERT_EQ(Attributes(tree.sub("S/Secret")), 22u);

    const Texts added = add("pub", tree.sub("S"));
    EXPECT_EQ(added, (Texts{tree.sub("S/top.pub"), hiddenOnly}));

    // Chosen as the start folder it gives its own files only.
    list.Clear();
    // Clearing first keeps this result to the second add alone. Inner/i.pub is absent, so
    // subfolders of that start are still passed by.
    EXPECT_EQ(add("pub", tree.sub("S/Secret")), (Texts{tree.sub("S/Secret/s.pub")}));
}

// Skips rather than fails where the file system will not hold 23 on a folder.
TEST_F(AddFolderWindowsTest, AHiddenSystemFolderWithAnotherBitIsSearched) {
    // Values are compared whole: 23 (also read-only) is not 22.
    const std::string inside = tree.file("S/ReadOnlySecret/r.pub");
    const std::string secret = folder("S/ReadOnlySecret", kHidden | kSystem | kReadOnly);
    if (Attributes(secret) != 23u) {
        GTEST_SKIP() << kValueNotKept << " (23): " << Attributes(secret);
    }
    EXPECT_EQ(add("pub", tree.sub("S")), (Texts{inside}));
}

// The list starts with S plus its trailing backslash, and subfolders are appended level by level:
// A and B before A1. The add follows the same order: S gives z.pub, A gives nothing, B gives
// y.pub, then A1 gives x.pub.
TEST_F(AddFolderWindowsTest, LevelByLevelWithTheScansOwnFolderEntries) {
    tree.file("S/A/A1/x.pub");
    tree.file("S/B/y.pub");
    tree.file("S/z.pub");
    Texts folders{tree.sub("S") + '\\'};
    GetSubDirectories2016(folders, true, ui);
    EXPECT_EQ(folders,
              (Texts{tree.sub("S/"), tree.sub("S/A/"), tree.sub("S/B/"), tree.sub("S/A/A1/")}));
    EXPECT_EQ(add("pub", tree.sub("S")),
              (Texts{tree.sub("S/z.pub"), tree.sub("S/B/y.pub"), tree.sub("S/A/A1/x.pub")}));
}

TEST_F(AddFolderWindowsTest, ADoubledBackslashAsAfterADriveRootIsCleanedFromTheItems) {
    // A chosen "D:\" gets a second backslash appended; a folder given with its own trailing
    // backslash takes the same way.
    tree.file("S/a.pub");
    tree.file("S/Sub/b.pub");
    // Both files come back with single separators even though the start folder was given with a
    // trailing backslash.
    EXPECT_EQ(add("pub", tree.sub("S") + '\\'),
              (Texts{tree.sub("S/a.pub"), tree.sub("S/Sub/b.pub")}));
}

// Only an editor's lock file is passed by; a name that merely starts with a tilde is a document.
TEST_F(AddFolderWindowsTest, OnlyAnEditorsLockFilesAreLeftOut) {
    // Only the "~$" prefix marks a lock file. The lock file is written to the log with a reason,
    // followed by a summary line of counts, while "~draft" and "a~" are kept.
    const std::string lockFile = tree.file("S/~$report.pub");
    const std::string draft = tree.file("S/~draft.pub");
    const std::string kept = tree.file("S/a~.pub");
    EXPECT_EQ(Sorted(add("pub", tree.sub("S"))), Sorted(Texts{kept, draft}));
    EXPECT_EQ(
        ui.logged,
        (Texts{lockFile + ": left out: an editor's lock file of an open document, not a document",
               "left out of the folder search: 1 editor's lock files, 0 hidden folders"}));
}

// Every folder and document is reached whatever script its name is in, also where the ANSI
// code page cannot spell it.
TEST_F(AddFolderWindowsTest, FoldersAndFilesWithNamesInAnyScriptAreAdded) {
    // The names mix accented Latin, an en dash, CJK, Cyrillic and Polish letters. No message box
    // may be raised for any of them.
    const Texts found = {tree.file("S/Résumé/ok.pub"), tree.file("S/Q1–Q2/dash.pub"),
                         tree.file("S/日本/報告.pub"), tree.file("S/Пример.pub"),
                         tree.file("S/Zażółć/gęślą.pub")};
    EXPECT_EQ(Sorted(add("pub", tree.sub("S"))), Sorted(found));
    EXPECT_TRUE(ui.messages.empty());
}

// A drop applies the same whole-value rule: 35 is kept and 34 is left out.
TEST_F(AddFolderWindowsTest, ADroppedFolderLeavesOutHiddenArchiveFiles) {
    const std::string kept = file("D/kept.pub", kHidden | kArchive | kReadOnly);
    file("D/left-out.pub", kHidden | kArchive);
    DropPaths(list, {tree.sub("D")}, ui);
    EXPECT_EQ(list.Texts(), (Texts{kept}));
}

// Returns bare names, matches the pattern without regard to letter case, and ignores the 8.3 alias
// of report.pubx. The folder dir.pub is excluded while hidden and system files are included. "*.*"
// gives the six files and not the folder. A missing folder yields an empty list rather than an
// exception, and so does a pattern holding a separator.
TEST(ListFilesInFolderOnWindows, ListsHiddenAndSystemFilesButNoFoldersOrAliases) {
    TempFolder tree;
    tree.file("F/a.pub");
    tree.file("F/c.PUB");
    tree.file("F/report.pubx");  // its 8.3 alias ends in ".PUB"
    tree.file("F/e.txt");
    tree.folder("F/dir.pub");
    EXPECT_TRUE(test::SetAttributes(tree.file("F/h.pub"), kHidden));
    EXPECT_TRUE(test::SetAttributes(tree.file("F/s.pub"), kHidden | kSystem | kReadOnly));
    const Texts expected{"a.pub", "c.PUB", "h.pub", "s.pub"};
    EXPECT_EQ(Sorted(ListFilesInFolder(tree.sub("F"), "*.pub")), expected);
    EXPECT_EQ(Sorted(ListFilesInFolder(tree.sub("F") + '\\', "*.pub")), expected);
    EXPECT_EQ(ListFilesInFolder(tree.sub("F"), "*.*").size(), 6u);
    EXPECT_TRUE(ListFilesInFolder(tree.sub("nowhere"), "*.*").empty());
    EXPECT_TRUE(ListFilesInFolder(tree.path(), "F\\a.pub").empty());
}

// Names are listed as the file system holds them, also those the ANSI code page cannot spell.
TEST(ListFilesInFolderOnWindows, ListsNamesTheCodePageCannotSpell) {
    TempFolder tree;
    tree.file("F/日本.pub");
    tree.file("F/ā.pub");  // best-fit "a.pub" would name another file
    tree.file("F/plain.pub");
    // The names come back in UTF-8 exactly as created, so "ā.pub" is not turned into another name.
    EXPECT_EQ(Sorted(ListFilesInFolder(tree.sub("F"), "*.pub")),
              Sorted({"plain.pub", "ā.pub", "日本.pub"}));
}

// Read-only, hidden and system attributes do not make the test false. A folder, a missing file, a
// missing parent folder and an empty path all give false. The embedded NUL does not cut the path
// short to the existing file.
TEST(IsExistingFileOnWindows, OpensFilesWithoutAskingForAccess) {
    TempFolder tree;
    const std::string file = tree.file("f.pub");
    const std::string locked = tree.file("locked.pub");
    EXPECT_TRUE(test::SetAttributes(locked, kReadOnly | kHidden | kSystem));
    EXPECT_TRUE(IsExistingFile(file));
    EXPECT_TRUE(IsExistingFile(locked));
    EXPECT_FALSE(IsExistingFile(tree.folder("dir")));
    EXPECT_FALSE(IsExistingFile(tree.sub("missing.pub")));
    EXPECT_FALSE(IsExistingFile(tree.sub("nowhere/f.pub")));
    EXPECT_FALSE(IsExistingFile(""));
    EXPECT_FALSE(IsExistingFile(file + std::string(1, '\0') + "x"));
}

TEST(IsExistingFileOnWindows, IsTrueWhateverScriptTheNameIsIn) {
    TempFolder tree;
    const std::string cjk = tree.file("日本/日本.pub");
    const std::string bestFit = tree.file("ā.pub");
    // Confirms both files were created first, so a false result below points at IsExistingFile and
    // not at the setup.
    ASSERT_TRUE(FileExists(cjk));
    ASSERT_TRUE(FileExists(bestFit));
    EXPECT_TRUE(IsExistingFile(cjk));
    EXPECT_TRUE(IsExistingFile(bestFit));
    EXPECT_TRUE(IsExistingFile(tree.file("Résumé.pub")));
    EXPECT_FALSE(IsExistingFile(tree.sub("日本/missing.pub")));
}

// Where the file system did not keep a case's value, that case is printed and skipped rather than
// failed.
TEST(IsHiddenArchiveOnlyOnWindows, ComparesTheWholeAttributeValue) {
    TempFolder tree;
    struct Case {
        const char* name;
        DWORD attributes;
        bool hiddenArchiveOnly;
    };
    const Case cases[] = {
        {"ha.pub", kHidden | kArchive, true},
        {"h.pub", kHidden, false},
        {"a.pub", kArchive, false},
        {"har.pub", kHidden | kArchive | kReadOnly, false},
        {"has.pub", kHidden | kArchive | kSystem, false},
    };
    for (const auto& c : cases) {
        const std::string path = tree.file(c.name);
        EXPECT_TRUE(test::SetAttributes(path, c.attributes));
        if (Attributes(path) != c.attributes) {
            std::cout << c.name << ": " << kValueNotKept << " (" << c.attributes << ")\n";
            continue;
        }
        EXPECT_EQ(IsHiddenArchiveOnly(path), c.hiddenArchiveOnly) << c.name;
    }
    // A missing path is false.
    EXPECT_FALSE(IsHiddenArchiveOnly(tree.sub("missing.pub")));
    const std::string hiddenFolder = tree.folder("dir");
    EXPECT_TRUE(test::SetAttributes(hiddenFolder, kHidden));
    // The hidden folder's value is 2 plus 16, so it is not 34.
    EXPECT_FALSE(IsHiddenArchiveOnly(hiddenFolder));  // a folder carries the directory bit
}

// The callback receives bare names of subfolders only, including the hidden-system H, and never
// the file. The examination then rejects H and accepts A.
TEST(NativeFolderScanOnWindows, ListsSubfoldersIncludingHiddenOnes) {
    TempFolder tree;
    tree.folder("S/A");
    tree.folder("S/B");
    EXPECT_TRUE(test::SetAttributes(tree.folder("S/H"), kHidden | kSystem));
    tree.file("S/file.pub");
    Texts names;
    NativeFolderScanSystem().listSubfolders(tree.sub("S"),
                                            [&](const std::string& n) { names.push_back(n); });
    EXPECT_EQ(Sorted(names), (Texts{"A", "B", "H"}));
    EXPECT_FALSE(NativeFolderScanSystem().passesExamination(tree.sub("S/H")));
    EXPECT_TRUE(NativeFolderScanSystem().passesExamination(tree.sub("S/A")));
}

// Both a missing folder and a path naming a file must throw FolderListingError with kPathNotFound.
// ADD_FAILURE records the case where nothing was thrown.
TEST(NativeFolderScanOnWindows, AMissingFolderFailsWithPathNotFound) {
    TempFolder tree;
    for (const std::string& missing : {tree.sub("nowhere"), tree.file("file.pub")}) {
        try {
            NativeFolderScanSystem().listSubfolders(missing, [](const std::string&) {});
            ADD_FAILURE() << missing << " was listed";
        } catch (const FolderListingError& e) {
            EXPECT_EQ(e.number(), FolderListingError::kPathNotFound) << missing;
        }
    }
}

// A drive letter followed by zero, one or two backslashes counts as a root, in either case. So
// does server\share, with or without a trailing backslash. A subfolder, a bare server, a digit
// before the colon and an empty string do not.
TEST(NativeFolderScanOnWindows, ADriveRootPassesTheExamination) {
    EXPECT_TRUE(NativeFolderScanSystem().passesExamination("C:\\"));
    EXPECT_TRUE(NativeFolderScanSystem().passesExamination("C:\\\\"));
    struct Case {
        const char* folder;
        bool root;
    };
    const Case cases[] = {
        {"C:", true},
        {"d:\\", true},
        {"D:\\\\", true},
        {"D:\\Sub", false},
        {"\\\\srv\\share", true},
        {"\\\\srv\\share\\", true},
        {"\\\\srv", false},
        {"\\\\srv\\share\\Sub", false},
        {"1:\\", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsDriveRoot(c.folder), c.root) << c.folder;
    }
}

// Several distinct system errors for a missing path or name all collapse onto the same number.
TEST(NativeFolderScanOnWindows, SystemErrorsBecomeTheRuntimesNumbers) {
    struct Case {
        unsigned long systemError;
        int number;
    };
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, 70}, {ERROR_PATH_NOT_FOUND, 76},    {ERROR_FILE_NOT_FOUND, 76},
        {ERROR_DIRECTORY, 76},     {ERROR_BAD_NETPATH, 76},       {ERROR_INVALID_NAME, 76},
        {ERROR_NOT_READY, 75},     {ERROR_SHARING_VIOLATION, 75},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderListingErrorFromSystem(c.systemError).number(), c.number) << c.systemError;
    }
}

}  // namespace
}  // namespace orrindale

#endif  // _WIN32
