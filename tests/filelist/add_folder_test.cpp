/*
 * Tests the Add Folder command and its helpers. AddFolderByPrompt asks for an extension and a
 * folder and stores both in the settings store. It then collects matching files below the folder,
 * level by level, into the FileList. Real-disk tests run on a TempFolder, mostly on Linux.
 * FolderScanTest and WindowsFormAddTest run GetSubDirectories2016 and AddFolderByPrompt over
 * FakeWindowsFiles, whose folders can fail listing, carry hidden and system marks, or throw when
 * examined. The smaller helpers are checked case by case in tables.
 */
#include "filelist/add_folder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>

#include "filelist/fake_folder_system.h"
#include "test_doubles/temp_folder.h"
#include "test_doubles/scripted_ui.h"

namespace orrindale {
namespace {

using Texts = std::vector<std::string>;
using test::FakeWindowsFiles;
using test::ScriptedDialogs;
using test::ScriptedUi;
using test::TempFolder;

// Reads one setting from the application's section with "<missing>" as the default, so an absent
// key is told apart from an empty value.
std::string Setting(const SettingsStore& s, const char* key) {
    return GetSetting(s, kSettingsApplication, kSettingsSection, key, "<missing>");
}

// Returns a sorted copy, for tests where the order of the scan is not what is being checked.
Texts Sorted(Texts t) {
    std::sort(t.begin(), t.end());
    return t;
}

// The folder button with scripted answers: the extension, then the folder.
class AddFolderTest : public ::testing::Test {
  protected:
    FileList list;
    ScriptedUi ui;
    ScriptedDialogs dialogs;
    MemorySettingsStore settings;
    TempFolder tree;

    // Queues one extension answer and one folder answer, which the prompt uses in that order. An
    // empty folder answer acts as cancelling the browser.
    void add(const std::string& extension, const std::string& folder) {
        dialogs.inputAnswers.push_back(extension);
        dialogs.folderAnswers.push_back(folder);
        AddFolderByPrompt(list, ui, dialogs, settings);
    }
};

// Files one level down come before those two and three levels down, and every entry is a full
// path.
TEST_F(AddFolderTest, AddsLevelByLevelWithFullPaths) {
    tree.file("S/c1/c2/c.pub");
    tree.file("S/c1/b.pub");
    tree.file("S/a.pub");
    add("pub", tree.sub("S"));
    EXPECT_EQ(list.Texts(),
              (Texts{tree.sub("S/a.pub"), tree.sub("S/c1/b.pub"), tree.sub("S/c1/c2/c.pub")}));
    EXPECT_TRUE(ui.messages.empty());
}

// Order is breadth first rather than one branch at a time: y.pub, one folder below S, comes before
// x.pub, two below, even though A sorts before B.
TEST_F(AddFolderTest, AShallowFileInALaterBranchComesBeforeADeepOne) {
    tree.file("S/A/A1/x.pub");
    tree.file("S/B/y.pub");
    add("pub", tree.sub("S"));
    EXPECT_EQ(list.Texts(), (Texts{tree.sub("S/B/y.pub"), tree.sub("S/A/A1/x.pub")}));
}

#ifndef _WIN32
// Linux folders list their entries in hash order; the scan hands them on as a Windows file
// system would, in case-insensitive name order, still level by level and grouped by parent.
TEST_F(AddFolderTest, OnLinuxEachFolderIsSearchedInCaseInsensitiveNameOrder) {
    // Created in scrambled order, so any ordering in the result comes from the scan itself.
    for (const char* f : {"S/zeta/Z.pub", "S/b.pub", "S/Beta/deeper/t.pub", "S/C.pub",
                          "S/alpha/Deep/v.pub", "S/a.pub", "S/Beta/x.pub", "S/alpha/w.pub",
                          "S/alpha/deeper/u.pub", "S/Beta/Deep/s.pub"}) {
        tree.file(f);
    }
    add("pub", tree.sub("S"));
    // Expected order: S's own files by case-insensitive name (a, b, C), then the files of the
    // first-level folders alpha, Beta and zeta, then the second-level folders grouped by parent,
    // with Deep before deeper in each.
    Texts expected;
    for (const char* f : {"S/a.pub", "S/b.pub", "S/C.pub", "S/alpha/w.pub", "S/Beta/x.pub",
                          "S/zeta/Z.pub", "S/alpha/Deep/v.pub", "S/alpha/deeper/u.pub",
                          "S/Beta/Deep/s.pub", "S/Beta/deeper/t.pub"}) {
        expected.push_back(tree.sub(f));
    }
    EXPECT_EQ(list.Texts(), expected);
}

TEST(ListFilesInFolder, OnLinuxListsInCaseInsensitiveNameOrder) {
    TempFolder tree;
    for (const char* name : {"\xc3\x89mile.pub", "b.pub", "eve.pub", "A.pub",
                             "\xc3\xa9"
                             "clair.pub",
                             "_x.pub", "C.pub"}) {
        tree.file(std::string("F/") + name);
    }
    // The expected list puts _ after the letters and both accented names after every plain name,
    // matching NameOrderLess below.
    EXPECT_EQ(ListFilesInFolder(tree.sub("F"), "*.pub"),
              (Texts{"A.pub", "b.pub", "C.pub", "eve.pub", "_x.pub",
                     "\xc3\xa9"
                     "clair.pub",
                     "\xc3\x89mile.pub"}));
}
#endif

TEST(NameOrderLess, ComparesNamesInUpperCaseAsNtfsDoes) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Names are compared after upper-casing. So _, which follows the upper-case letters in code
    // order, sorts after letters, and a blank sorts before them. Only names that differ in nothing
    // but case fall back to byte order.
    const Case cases[] = {
        {"apple", "Banana", true},   // letter case does not count
        {"Banana", "apple", false},  //
        {"ab", "a_b", true},         // "_" sorts after the upper-case letters
        {"a b", "ab", true},         // the blank before every letter
        {"Deep", "deeper", true},    // a prefix first
        {"eve",
         "\xc3\xa9"
         "clair",
         true},  // accented letters after the plain ones
        {"\xc3\xa9"
         "clair",
         "\xc3\x89mile", true},                       // and among themselves by their upper case
        {"\xd0\xb1", "\xd0\x92", true},               // Cyrillic be before Ve, whatever the case
        {"\xcf\x82", "\xcf\x84", true},               // final sigma counts as sigma, before tau
        {"\xef\xbd\x81", "\xf0\x9f\x98\x80", false},  // UTF-16 order: U+FF41 after a surrogate
        {"ABC", "abc", true},                         // equal but for case: byte order decides
        {"abc", "ABC", false},
        {"same", "same", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameOrderLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    }
}

TEST_F(AddFolderTest, AskesForExtensionAndFolderAndRemembersBoth) {
    tree.file("S/a.pub");
    add("pub", tree.sub("S"));
    // The first call checks the two prompts and their defaults.
    ASSERT_EQ(dialogs.inputRequests.size(), 1u);
    EXPECT_EQ(dialogs.inputRequests[0].prompt,
              "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for "
              "all doc files, etc.)");
    EXPECT_EQ(dialogs.inputRequests[0].title, "");  // the application title
    EXPECT_EQ(dialogs.inputRequests[0].defaultAnswer, "pub");
    ASSERT_EQ(dialogs.folderRequests.size(), 1u);
    EXPECT_EQ(dialogs.folderRequests[0].title, "Please select folder:");
    EXPECT_EQ(dialogs.folderRequests[0].initialFolder, "");

    // The second prompt offers the extension and the folder the first call stored. The stored
    // extension then keeps the letters exactly as typed, and the files still match.
    add("PuB", tree.sub("S"));
    EXPECT_EQ(dialogs.inputRequests[1].defaultAnswer, "pub");
    EXPECT_EQ(dialogs.folderRequests[1].initialFolder, tree.sub("S"));
    EXPECT_EQ(Setting(settings, "Extension"), "PuB");  // exactly as typed
    // The same folder twice lists its files twice; the extension's letter case does not matter.
    EXPECT_EQ(list.Texts(), (Texts{tree.sub("S/a.pub"), tree.sub("S/a.pub")}));
}

// An empty extension answer cancels before the folder browser opens. The stored extension stays as
// it was and the pointer never changes.
TEST_F(AddFolderTest, CancellingThePromptChangesNothing) {
    SaveSetting(settings, kSettingsApplication, kSettingsSection, "Extension", "doc");
    dialogs.inputAnswers.push_back("");
    AddFolderByPrompt(list, ui, dialogs, settings);
    EXPECT_EQ(Setting(settings, "Extension"), "doc");
    EXPECT_TRUE(dialogs.folderRequests.empty());
    EXPECT_TRUE(ui.pointerChanges.empty());
}

// The extension is stored as soon as it is typed, but an empty folder answer leaves LastFolder
// alone and adds nothing.
TEST_F(AddFolderTest, CancellingTheBrowserKeepsTheFolderButStoresTheExtension) {
    SaveSetting(settings, kSettingsApplication, kSettingsSection, "LastFolder", "/old");
    add("txt", "");
    EXPECT_EQ(Setting(settings, "Extension"), "txt");
    EXPECT_EQ(Setting(settings, "LastFolder"), "/old");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(ui.pointerChanges.empty());
}

TEST_F(AddFolderTest, ShowsTheHourglassWhileScanning) {
    tree.file("S/sub/a.pub");
    std::vector<PointerMode> seen;
    // Samples the pointer at every event pump, so the hourglass must be on before scanning starts
    // and stay on until it ends.
    ui.onProcessEvents = [&] { seen.push_back(ui.mode); };
    add("pub", tree.sub("S"));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(),
                            [](PointerMode m) { return m == PointerMode::Hourglass; }));
    // Exactly one switch each way, and the pointer ends on the default.
    EXPECT_EQ(ui.pointerChanges,
              (std::vector<PointerMode>{PointerMode::Hourglass, PointerMode::Default}));
}

// * matches names with no dot and names with several dots, but the folder named empty.pub is not
// added.
TEST_F(AddFolderTest, StarAddsEveryFileWhateverItsName) {
    tree.file("S/a.pub");
    tree.file("S/README");
    tree.file("S/d/x.tar.gz");
    tree.folder("S/empty.pub");  // a folder is never a file
    add("*", tree.sub("S"));
    EXPECT_EQ(Sorted(list.Texts()),
              Sorted({tree.sub("S/a.pub"), tree.sub("S/README"), tree.sub("S/d/x.tar.gz")}));
}

#ifndef _WIN32
// Only names starting with ~$ and folders whose names start with a dot are left out. Dot-named and
// read-only files are still added.
TEST_F(AddFolderTest, LeavesOutEditorsLockFilesAndHiddenFoldersOnly) {
    tree.file("S/~$report.pub");     // an editor's lock file: left out
    tree.file("S/.git/inside.pub");  // in a hidden folder: left out
    const std::string tilde = tree.file("S/~draft.pub");
    const std::string dotted = tree.file("S/.hidden.pub");
    const std::string readOnlyDotted = tree.file("S/.kept.pub");
    chmod(readOnlyDotted.c_str(), 0444);
    const std::string plain = tree.file("S/plain.pub");
    add("pub", tree.sub("S"));
    EXPECT_EQ(Sorted(list.Texts()), Sorted({tilde, dotted, readOnlyDotted, plain}));
    // No message box says so (none is meant to); the log names each and counts them.
    EXPECT_TRUE(ui.messages.empty());
    // The log has one line per item left out, then a summary that counts each kind.
    EXPECT_EQ(ui.logged,
              (Texts{tree.sub("S/.git/") + ": left out: a hidden folder, not searched",
                     tree.sub("S/~$report.pub") +
                         ": left out: an editor's lock file of an open document, not a document",
                     "left out of the folder search: 1 editor's lock files, 1 hidden folders"}));
}
#endif

#ifndef _WIN32
TEST_F(AddFolderTest, SearchesSubfoldersWhateverScriptTheirNamesAreIn) {
    // Folder names with a dash, accents, a tab, a question mark or CJK text are all searched.
    const Texts found = {tree.file("S/Q1–Q2/dash.pub"), tree.file("S/Résumé/ok.pub"),
                         tree.file("S/tab\there/t.pub"), tree.file("S/what?/q.pub"),
                         tree.file("S/日本/cjk.pub")};
    add("pub", tree.sub("S"));
    EXPECT_EQ(Sorted(list.Texts()), Sorted(found));
}
#endif

#ifndef _WIN32
// Files are judged like folders: every name the file system holds is added, also one no code
// page can spell and bytes that are no UTF-8.
TEST_F(AddFolderTest, AddsFilesWhateverScriptTheirNamesAreIn) {
    const Texts found = {tree.file("S/Résumé.pub"), tree.file("S/Q1–Q2.pub"),
                         tree.file("S/日本.pub"), tree.file("S/bad\xff.pub"),
                         tree.file("S/smile\U0001F600.pub")};
    add("pub", tree.sub("S"));
    EXPECT_EQ(Sorted(list.Texts()), Sorted(found));
}
#endif

#ifndef _WIN32
// One link leads back to S and one leads elsewhere. Neither is followed, which also keeps the scan
// from looping forever.
TEST_F(AddFolderTest, DoesNotFollowLinksToFolders) {
    tree.file("S/a/x.pub");
    std::filesystem::create_directory_symlink(tree.sub("S"), tree.sub("S/a/loop"));
    tree.file("Elsewhere/e.pub");
    std::filesystem::create_directory_symlink(tree.sub("Elsewhere"), tree.sub("S/link"));
    add("pub", tree.sub("S"));
    EXPECT_EQ(list.Texts(), (Texts{tree.sub("S/a/x.pub")}));
}
#endif

TEST_F(AddFolderTest, DoesNotGoBelowFolderPathsOf260CharactersOrMore) {
    // A folder path of exactly 260 characters, whatever the temporary folder's length: its own
    // files are listed, its subfolders are not searched.
    std::string deep = "S";
    // Adds 20-character segments while the path is under 238 characters, then one last segment
    // that brings it to exactly 260. For example, at 250 the last segment is 260 - 250 - 1 = 9
    // characters.
    while (tree.sub(deep).size() < 238) {
        deep += "/" + std::string(20, 'd');
    }
    deep += "/" + std::string(260 - tree.sub(deep).size() - 1, 'd');
    ASSERT_EQ(tree.sub(deep).size(), 260u);
    tree.file(deep + "/near.pub");
    // tooDeep is 260 + 1 + 20 = 281 characters long.
    const std::string tooDeep = deep + "/" + std::string(20, 'e');
    ASSERT_GE(tree.sub(tooDeep).size() + 1, 260u);
    tree.file(tooDeep + "/far.pub");
    // near.pub sits in the 260-character folder and is listed. far.pub is one level lower and
    // never reached.
    add("pub", tree.sub("S"));
    EXPECT_EQ(list.Texts(), (Texts{tree.sub(deep + "/near.pub")}));
}

#ifndef _WIN32
TEST_F(AddFolderTest, AFolderThatCannotBeReadIsLeftOutWithItsFiles) {
    // Root reads folders of mode 0 anyway, so the test is skipped rather than passing without
    // testing anything.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder; the injected failures below cover this";
    }
    tree.file("S/open/a.pub");
    tree.file("S/closed/b.pub");
    // Mode 0 makes the folder unreadable. It and its files are left out without a message.
    chmod(tree.sub("S/closed").c_str(), 0);
    add("pub", tree.sub("S"));
    EXPECT_EQ(list.Texts(), (Texts{tree.sub("S/open/a.pub")}));
    EXPECT_TRUE(ui.messages.empty());
}
#endif

// The scan on a Windows-form file system.
class FolderScanTest : public ::testing::Test {
  protected:
    FakeWindowsFiles drive;
    ScriptedUi ui;

    // GetSubDirectories2016 extends the list holding the start folder, in place, with every folder
    // it finds, each ending in a backslash.
    Texts scan(const std::string& start) {
        Texts folders{start};
        GetSubDirectories2016(folders, true, ui, drive);
        return folders;
    }
};

TEST_F(FolderScanTest, ListsLevelByLevelGroupedByParent) {
    drive.addFolder(R"(C:\S\A\A1)");
    drive.addFolder(R"(C:\S\B\B1)");
    drive.addFolder(R"(C:\S\A\A2)");
    // A and B come before any grandchild. A1 and A2 stay together under A even though B1 was added
    // between them.
    EXPECT_EQ(scan(R"(C:\S\)"), (Texts{R"(C:\S\)", R"(C:\S\A\)", R"(C:\S\B\)", R"(C:\S\A\A1\)",
                                       R"(C:\S\A\A2\)", R"(C:\S\B\B1\)"}));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FolderScanTest, AFolderThatCannotBeListedIsRemoved) {
    // Both listing errors remove the folder and everything below it, silently.
    for (int number : {70, 76}) {
        drive.folders.clear();
        drive.addFolder(R"(C:\S\Denied\Below)");
        drive.addFolder(R"(C:\S\Open)");
        drive.addFolder(R"(C:\S\Denied)").listingError = number;
        EXPECT_EQ(scan(R"(C:\S\)"), (Texts{R"(C:\S\)", R"(C:\S\Open\)"})) << number;
        EXPECT_TRUE(ui.messages.empty());
    }
}

// When the start folder itself cannot be listed, the start folder is removed too.
TEST_F(FolderScanTest, AStartFolderThatCannotBeListedLeavesAnEmptyList) {
    drive.addFolder(R"(C:\S\Sub)");
    drive.addFolder(R"(C:\S)").listingError = 70;
    EXPECT_EQ(scan(R"(C:\S\)"), Texts{});
}

// With errorAfterNames the names are delivered before error 57, so Found is kept and the start
// folder stays.
TEST_F(FolderScanTest, OtherListingFailuresKeepWhatWasFound) {
    drive.addFolder(R"(C:\S\Found)");
    auto& s = drive.addFolder(R"(C:\S)");
    s.listingError = 57;  // device I/O error
    s.errorAfterNames = true;
    EXPECT_EQ(scan(R"(C:\S\)"), (Texts{R"(C:\S\)", R"(C:\S\Found\)"}));
    EXPECT_TRUE(ui.messages.empty());
}

// A hidden-and-system subfolder is neither listed nor searched. As the start folder it keeps its
// own entry, but nothing below it is searched. A drive root is searched even with both marks.
TEST_F(FolderScanTest, HiddenSystemFoldersAreNotSearchedUnlessTheyAreADriveRoot) {
    drive.addFolder(R"(C:\S\System Volume Information\Inner)");
    drive.addFolder(R"(C:\S\System Volume Information)").hiddenSystem = true;
    drive.addFolder(R"(C:\S\Normal)");
    EXPECT_EQ(scan(R"(C:\S\)"), (Texts{R"(C:\S\)", R"(C:\S\Normal\)"}));

    // A hidden + system start folder: itself stays, nothing below it is searched.
    drive.addFolder(R"(C:\S)").hiddenSystem = true;
    EXPECT_EQ(scan(R"(C:\S\)"), (Texts{R"(C:\S\)"}));

    drive.addFolder(R"(D:\)").hiddenSystem = true;
    drive.addFolder(R"(D:\Sub)");
    EXPECT_EQ(scan(R"(D:\\)"), (Texts{R"(D:\\)", R"(D:\\Sub\)"}));
}

TEST_F(FolderScanTest, LongSubfolderNamesAreNotFollowed) {
    // A child whose name is 260 characters is not taken; one of 259 is.
    drive.addFolder("C:\\S\\" + std::string(260, 'n'));
    drive.addFolder("C:\\S\\" + std::string(259, 'n'));
    EXPECT_EQ(scan(R"(C:\S\)"), (Texts{R"(C:\S\)", "C:\\S\\" + std::string(259, 'n') + "\\"}));
}

TEST_F(FolderScanTest, AFailureIsReportedWithTheScansPathAndTheScanGoesOn) {
    drive.addFolder(R"(C:\S\Bad)");
    drive.addFolder(R"(C:\S\Good)");
    drive.throwOnExamine = R"(C:\S\Bad)";
    const Texts folders = scan(R"(C:\S\)");
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages[0].text.rfind(
                  "Device unavailable\r\nin Halvorth2021/08/31.AddFolder.GetSubDirectories2016 "
                  "at line 104",
                  0),
              0u);
    // A failing test counts as held: the folder is still taken.
    EXPECT_NE(std::find(folders.begin(), folders.end(), R"(C:\S\Good\)"), folders.end());
}

TEST_F(FolderScanTest, FailuresAreUnreportedFromTheFirstSubfolderWalkUntilTheNextLevelIsDone) {
    struct Case {
        std::vector<std::string> siblings;  // created in this order, C:\S\Bad among them
        std::vector<int> reportedLines;
    };
    // The deeper call examines Bad before any walk of its own (104) or after A's walk (silent);
    // back in the first call the examination of the next level is reported again (110).
    const std::vector<Case> cases = {
        {{"Bad", "Good"}, {104, 110}},
        {{"A", "Bad"}, {110}},
    };
    for (const Case& c : cases) {
        drive.folders.clear();
        ui.messages.clear();
        // Each sibling gets an Inner folder, so each one is examined again at the next level.
        for (const std::string& name : c.siblings) {
            drive.addFolder("C:\\S\\" + name + "\\Inner");
        }
        drive.throwOnExamine = R"(C:\S\Bad)";
        const Texts folders = scan(R"(C:\S\)");
        std::vector<int> lines;
        for (const auto& m : ui.messages) {
            const auto at = m.text.find("GetSubDirectories2016 at line ");
            ASSERT_NE(at, std::string::npos) << m.text;
            // at + 30 skips the 30 characters of "GetSubDirectories2016 at line ", leaving the
            // number for stoi.
            lines.push_back(std::stoi(m.text.substr(at + 30)));
        }
        EXPECT_EQ(lines, c.reportedLines) << c.siblings[0];
        // A failing test counts as held either way: Bad and the folder below it are taken.
        EXPECT_NE(std::find(folders.begin(), folders.end(), R"(C:\S\Bad\Inner\)"), folders.end());
    }
}

TEST_F(FolderScanTest, ThePathLimitCountsCharactersNotBytes) {
    // 130 characters of two bytes each: a 136-character folder path of 266 bytes.
    std::string name;
    for (int i = 0; i < 130; ++i) {
        name += "\u00e9";
    }
    drive.addFolder("C:\\S\\" + name + "\\Inner");
    // Although its 266 bytes pass 260, the path is 136 characters, so Inner is still searched.
    EXPECT_EQ(scan(R"(C:\S\)"),
              (Texts{R"(C:\S\)", "C:\\S\\" + name + "\\", "C:\\S\\" + name + "\\Inner\\"}));
}

TEST_F(FolderScanTest, PumpsEventsWhileItWorks) {
    drive.addFolder(R"(C:\S\A)");
    scan(R"(C:\S\)");
    EXPECT_GE(ui.processEventsCalls, 3);  // S examined, A seen, A examined
}

// The folder button on a Windows-form file system: the joins around drive roots and shares.
class WindowsFormAddTest : public ::testing::Test {
  protected:
    FakeWindowsFiles drive;
    FileList list;
    ScriptedUi ui;
    ScriptedDialogs dialogs;
    MemorySettingsStore settings;

    // Passes drive as the file system, so AddFolderByPrompt searches the fake instead of the disk.
    // Returns the list after the call.
    Texts add(const std::string& extension, const std::string& folder) {
        dialogs.inputAnswers.push_back(extension);
        dialogs.folderAnswers.push_back(folder);
        AddFolderByPrompt(list, ui, dialogs, settings, drive);
        return list.Texts();
    }
};

TEST_F(WindowsFormAddTest, DriveRootGivesOneBackslashAfterTheColon) {
    drive.addFile(R"(D:\a.pub)");
    drive.addFile(R"(D:\Sub\b.PUB)");
    drive.addFile(R"(D:\Sub\c.doc)");
    // b.PUB matches pub whatever its letter case, and c.doc is left out.
    EXPECT_EQ(add("pub", R"(D:\)"), (Texts{R"(D:\a.pub)", R"(D:\Sub\b.PUB)"}));
}

TEST_F(WindowsFormAddTest, NetworkFolderKeepsItsTwoLeadingBackslashes) {
    drive.addFile(R"(\\srv\share\a.pub)");
    drive.addFile(R"(\\srv\share\Sub\b.pub)");
    EXPECT_EQ(add("pub", R"(\\srv\share)"),
              (Texts{R"(\\srv\share\a.pub)", R"(\\srv\share\Sub\b.pub)"}));
}

TEST_F(WindowsFormAddTest, AttributeValue34IsLeftOutButHiddenOnlyIsListed) {
    drive.addFile(R"(C:\S\hidden-archive.pub)");
    drive.addFile(R"(C:\S\hidden-only.pub)");
    // A file entered in hiddenArchive is left out, while a file that is merely hidden is listed.
    drive.hiddenArchive.insert(R"(C:\S\hidden-archive.pub)");
    EXPECT_EQ(add("pub", R"(C:\S)"), (Texts{R"(C:\S\hidden-only.pub)"}));
}

TEST_F(WindowsFormAddTest, AHiddenSystemStartFolderGivesOnlyItsOwnFiles) {
    drive.addFile(R"(C:\S\top.pub)");
    drive.addFile(R"(C:\S\Sub\below.pub)");
    drive.addFolder(R"(C:\S)").hiddenSystem = true;
    // The hidden-and-system start folder gives its own files, but Sub is never searched.
    EXPECT_EQ(add("pub", R"(C:\S)"), (Texts{R"(C:\S\top.pub)"}));
}

TEST_F(WindowsFormAddTest, AccessDeniedFolderContributesNoFiles) {
    drive.addFile(R"(C:\S\Open\a.pub)");
    drive.addFile(R"(C:\S\Denied\b.pub)");
    // A folder that cannot be listed adds no files and raises no message.
    drive.addFolder(R"(C:\S\Denied)").listingError = 70;
    EXPECT_EQ(add("pub", R"(C:\S)"), (Texts{R"(C:\S\Open\a.pub)"}));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(BrowseForFolder, CutsAtTheFirstNulAndRefusesOverlongPaths) {
    using namespace std::string_literals;
    ScriptedDialogs dialogs;
    std::string accented260;  // 260 characters, 520 bytes
    for (int i = 0; i < 260; ++i) {
        accented260 += "\u00e9";
    }
    // Each call takes the next folder answer. Text after the first NUL is dropped, and answers
    // over 260 characters come back empty. Length is counted in characters, so 260 two-byte
    // letters pass while one more does not.
    dialogs.folderAnswers = {"/data/docs\0junk"s,   "",          std::string(260, 'p'),
                             std::string(261, 'p'), accented260, accented260 + "p"};
    EXPECT_EQ(BrowseForFolder(dialogs, "Please select folder:", "/start"), "/data/docs");
    EXPECT_EQ(dialogs.folderRequests[0].title, "Please select folder:");
    EXPECT_EQ(dialogs.folderRequests[0].initialFolder, "/start");
    EXPECT_EQ(BrowseForFolder(dialogs, "t", ""), "");
    EXPECT_EQ(BrowseForFolder(dialogs, "t", ""), std::string(260, 'p'));
    EXPECT_EQ(BrowseForFolder(dialogs, "t", ""), "");
    EXPECT_EQ(BrowseForFolder(dialogs, "t", ""), accented260);
    EXPECT_EQ(BrowseForFolder(dialogs, "t", ""), "");
}

#ifndef _WIN32
TEST(ListFilesInFolder, ListsMatchingFilesHiddenIncludedFoldersExcluded) {
    TempFolder tree;
    tree.file("F/a.pub");
    tree.file("F/.b.pub");
    tree.file("F/c.PUB");
    tree.file("F/d.pubx");
    tree.file("F/e.txt");
    tree.folder("F/dir.pub");
    std::filesystem::create_symlink(tree.sub("F/a.pub"), tree.sub("F/link.pub"));
    std::filesystem::create_symlink(tree.sub("F/missing"), tree.sub("F/dangling.pub"));
    // Hidden files, case-insensitive matches and links to files are listed. The folder dir.pub,
    // the dangling link and d.pubx are not.
    const Texts expected{".b.pub", "a.pub", "c.PUB", "link.pub"};
    EXPECT_EQ(Sorted(ListFilesInFolder(tree.sub("F"), "*.pub")), expected);
    EXPECT_EQ(Sorted(ListFilesInFolder(tree.sub("F") + "/", "*.pub")), expected);
    // *.* gives six: every entry except the folder and the dangling link.
    EXPECT_EQ(ListFilesInFolder(tree.sub("F"), "*.*").size(), 6u);
    EXPECT_TRUE(ListFilesInFolder(tree.sub("nowhere"), "*.*").empty());
    // A pattern holding a path separator matches nothing and does not reach into other folders.
    EXPECT_TRUE(ListFilesInFolder(tree.path(), "*/F/a.pub").empty());
}
#endif

TEST(MatchesWildcard, FollowsTheFileSystemsRules) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // As on Windows, * absorbs the dot. So *.* also matches names without a dot, and *. matches
    // only names without one.
    const Case cases[] = {
        {"a.pub", "*.pub", true},       {"A.PUB", "*.pub", true}, {"a.pub.bak", "*.pub", false},
        {"a.pubx", "*.pub", false},     {".pub", "*.pub", true},  {"pub", "*.pub", false},
        {"README", "*.*", true},        {"a.b.c", "*.*", true},   {".x", "*.*", true},
        {"a.txt", "*.t?t", true},       {"a.tt", "*.t?t", false}, {"report", "report.*", true},
        {"reports", "report.*", false}, {"README", "*.", true},   {"a.txt", "*.", false},
        {"x.pub", "*", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
    }
}

#ifndef _WIN32
TEST(IsExistingFile, IsTrueForFilesOnly) {
    TempFolder tree;
    const std::string file = tree.file("f.pub");
    std::filesystem::create_symlink(file, tree.sub("link.pub"));
    std::filesystem::create_symlink(tree.sub("none"), tree.sub("dangling.pub"));
    const std::string unreadable = tree.file("secret.pub");
    chmod(unreadable.c_str(), 0);  // no access is asked for, so it still opens
    EXPECT_TRUE(IsExistingFile(file));
    EXPECT_TRUE(IsExistingFile(tree.sub("link.pub")));
    EXPECT_TRUE(IsExistingFile(unreadable));
    EXPECT_FALSE(IsExistingFile(tree.folder("dir")));
    EXPECT_FALSE(IsExistingFile(tree.sub("dangling.pub")));
    EXPECT_FALSE(IsExistingFile(tree.sub("missing.pub")));
    EXPECT_FALSE(IsExistingFile(""));
    EXPECT_TRUE(IsExistingFile(tree.file("\u65e5\u672c.pub")));  // any script
    EXPECT_TRUE(IsExistingFile(tree.file("bad\xff.pub")));       // bytes that are no text
    EXPECT_TRUE(IsExistingFile(tree.file("what?.pub")));
}
#endif

TEST(HasUnsafeCharacters, JudgesTheNameInTheAnsiCodePage) {
    struct Case {
        std::string name;
        bool unsafe;
    };
    // A name is safe only if every character exists in the ANSI code page and is neither a control
    // character nor a wildcard. Empty names are safe; invalid or cut-off UTF-8 is unsafe.
    const Case cases[] = {
        {"Plain Folder (2)", false},
        {"Résumé", false},
        {"\u00a0nbsp", false},
        {"ÿ", false},
        {"", false},
        {"a?b", true},
        {"tab\there", true},
        {"del\x7f", true},
        {"en\u2013dash", true},
        {"\u20ac", true},
        {"\u0081", true},
        {"\u65e5\u672c", true},
        {"bad\xff", true},
        {"cut\xc3", true},
        {"\U0001F600", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasUnsafeCharacters(c.name), c.unsafe) << c.name;
    }
}

#ifndef _WIN32
// Linux files carry no hidden or archive attribute: a dot-named document is a document.
TEST(IsHiddenArchiveOnly, IsNeverTrueOnLinux) {
    TempFolder tree;
    const std::string hidden = tree.file(".h.pub");
    const std::string readOnly = tree.file(".r.pub");
    chmod(readOnly.c_str(), 0444);
    std::filesystem::create_symlink(hidden, tree.sub(".l.pub"));
    // Dot names, read-only files, links, folders and missing paths all give false.
    for (const std::string& path : {hidden, readOnly, tree.sub(".l.pub"), tree.file("v.pub"),
                                    tree.folder(".dir"), tree.sub(".missing")}) {
        EXPECT_FALSE(IsHiddenArchiveOnly(path)) << path;
    }
}
#endif

}  // namespace
}  // namespace orrindale
