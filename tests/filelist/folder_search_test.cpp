#include "filelist/folder_search.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>

#include "test_doubles/temp_folder.h"
#include "test_doubles/scripted_ui.h"

namespace orrindale {
namespace {

#ifndef _WIN32
using Texts = std::vector<std::string>;
using test::ScriptedUi;
using test::TempFolder;

bool Contains(const Texts& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The one-read scan must give exactly what the window's scan gives, in the same order.
Texts CompareWithWindowScan(const std::string& folder, const std::string& pattern) {
    ScriptedUi ui;
    const Texts quick = FindMatchingFiles(folder, pattern, ui);
    const Texts window = FindMatchingFiles(folder, pattern, ui, NativeFolderScanSystem());
    EXPECT_EQ(quick, window) << "folder " << folder << ", pattern " << pattern;
    EXPECT_TRUE(ui.messages.empty());
    return quick;
}

// A tree of the cases a file share holds: links of every kind, a loop, a pipe, a folder named
// like a document, names the code page cannot spell, unsafe and long folder names, owner files
// and hidden files, and folders that cannot be read or searched.
class FolderSearchTest : public ::testing::Test {
  protected:
    TempFolder tree;

    void SetUp() override {
        tree.file("a.pub");
        tree.file("B.PUB");
        tree.file("c.txt");
        tree.file("~$owner.pub");
        tree.file(".hidden.pub");  // dot-named, yet a document
        chmod(tree.file(".readonly.pub").c_str(), 0444);
        tree.file("new\nline.pub");
        tree.file("caf\xc3\xa9.pub");
        tree.file("\xe6\x97\xa5\xe6\x9c\xac.pub");  // no code in the narrow code page
        tree.file("x.pub/inner.pub");
        tree.file("x.pub/.inner.pub");
        std::filesystem::create_symlink(tree.sub("a.pub"), tree.sub("link.pub"));
        std::filesystem::create_symlink(tree.sub("a.pub"), tree.sub(".link.pub"));
        std::filesystem::create_symlink(tree.sub("gone"), tree.sub("dangling.pub"));
        std::filesystem::create_directory_symlink(tree.sub("x.pub"), tree.sub("dirlink.pub"));
        tree.file("z/shallow.pub");
        std::filesystem::create_directory_symlink(tree.path(), tree.sub("z/loop"));
        mkfifo(tree.sub("pipe.pub").c_str(), 0644);
        tree.file("bad\nfolder/seen.pub");
        tree.file("\xe6\x97\xa5/seen.pub");
        tree.file(".hidden-folder/unseen.pub");
        tree.file("s1/s2/s3/deep.pub");
        tree.file("Z2/other.pub");
        tree.file("closed/unseen.pub");
        tree.file("closed/sub/unseen.pub");
        tree.file("readonly-folder/f.pub");
        tree.file("readonly-folder/sub/g.pub");
        tree.file("search-only/h.pub");
        chmod(tree.sub("closed").c_str(), 0);
        chmod(tree.sub("readonly-folder").c_str(), 0444);
        chmod(tree.sub("search-only").c_str(), 0111);
        // A folder whose path (with its separator) reaches 260 characters has its files listed
        // but not its subfolders.
        longFolder = "long";
        while (tree.sub(longFolder).size() + 1 < kMaxPathLength) {
            longFolder += "/" + std::string(40, 'L');
            tree.file(longFolder + "/in.pub");
        }
        tree.file(longFolder + "/" + std::string(40, 'M') + "/below.pub");
    }

    std::string longFolder;
};

TEST_F(FolderSearchTest, GivesWhatTheWindowsScanGivesInItsOrder) {
    const Texts found = CompareWithWindowScan(tree.path(), "*.pub");
    for (const char* name : {"a.pub", "B.PUB", ".readonly.pub", "new\nline.pub", "caf\xc3\xa9.pub",
                             "x.pub/inner.pub", "link.pub", ".link.pub", "z/shallow.pub",
                             "s1/s2/s3/deep.pub", ".hidden.pub", "\xe6\x97\xa5\xe6\x9c\xac.pub",
                             "x.pub/.inner.pub", "bad\nfolder/seen.pub", "\xe6\x97\xa5/seen.pub"}) {
        EXPECT_TRUE(Contains(found, tree.sub(name))) << name;
    }
    for (const char* name :
         {"x.pub", "dirlink.pub", "dangling.pub", "pipe.pub", "~$owner.pub", "c.txt",
          ".hidden-folder/unseen.pub", "z/loop/a.pub", "dirlink.pub/inner.pub"}) {
        EXPECT_FALSE(Contains(found, tree.sub(name))) << name;
    }
    // Level by level: a shallow file of a later folder comes before a deeper one.
    const auto at = [&](const char* name) {
        return std::find(found.begin(), found.end(), tree.sub(name)) - found.begin();
    };
    EXPECT_LT(at("a.pub"), at("x.pub/inner.pub"));
    EXPECT_LT(at("z/shallow.pub"), at("s1/s2/s3/deep.pub"));
    EXPECT_TRUE(Contains(found, tree.sub(longFolder + "/in.pub")));
    EXPECT_FALSE(
        Contains(found, tree.sub(longFolder + "/" + std::string(40, 'M') + "/below.pub")));
}

TEST_F(FolderSearchTest, AgreesForEveryPatternAndStartFolder) {
    struct Case {
        std::string folder;
        std::string pattern;
    };
    const std::vector<Case> cases{
        {tree.path(), "*.*"},
        {tree.path(), "*"},
        {tree.path(), "?.pub"},
        {tree.path(), "*/a.pub"},  // a separator matches no file
        {tree.path() + "/", "*.pub"},
        {tree.sub("x.pub"), "*.pub"},
        {tree.sub("dirlink.pub"), "*.pub"},  // a start folder given as a link is read
        {tree.sub("a.pub"), "*.pub"},        // a file is no folder
        {tree.sub("nowhere"), "*.pub"},
    };
    for (const Case& c : cases) {
        CompareWithWindowScan(c.folder, c.pattern);
    }
    ScriptedUi ui;
    EXPECT_EQ(FindMatchingFiles(tree.sub("dirlink.pub"), "*.pub", ui),
              (Texts{tree.sub("dirlink.pub/.inner.pub"), tree.sub("dirlink.pub/inner.pub")}));
    EXPECT_TRUE(FindMatchingFiles(tree.sub("nowhere"), "*.pub", ui).empty());
}

// Runs `check` as an ordinary user, as a file share's permissions bind a real user (root reads
// every folder). True when it held.
bool HoldsWithoutPrivileges(const std::function<bool()>& check) {
    if (geteuid() != 0) {
        return check();
    }
    const pid_t child = fork();
    if (child == 0) {
        const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
        _exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST_F(FolderSearchTest, FoldersThatCannotBeReadOrSearchedOfferNothingInBothScans) {
    const std::string root = tree.path();
    const std::string a = tree.sub("a.pub");
    const std::string h = tree.sub("search-only/h.pub");
    const std::string f = tree.sub("readonly-folder/f.pub");
    const std::string closed = tree.sub("closed/unseen.pub");
    if (geteuid() == 0) {
        ScriptedUi ui;
        EXPECT_TRUE(Contains(FindMatchingFiles(root, "*.pub", ui), f)) << "root reads it";
    }
    EXPECT_TRUE(HoldsWithoutPrivileges([&] {
        ScriptedUi ui;
        const Texts quick = FindMatchingFiles(root, "*.pub", ui);
        const Texts window = FindMatchingFiles(root, "*.pub", ui, NativeFolderScanSystem());
        return quick == window && Contains(quick, a) && !Contains(quick, h) &&
               !Contains(quick, f) && !Contains(quick, closed) && ui.messages.empty();
    }));
}

// Names in five scripts and bytes that are no text, as files and as folders: every document is
// found, as when named directly; an editor's lock file and a hidden folder are left out and
// told, each once.
TEST(FolderSearch, FindsEveryNameAndTellsWhatItLeavesOut) {
    TempFolder tree;
    const std::vector<std::string> names = {"Sprawozdanie \u017c\u00f3\u0142\u0107",  // Polish
                                            "\u041e\u0442\u0447\u0451\u0442",         // Cyrillic
                                            "\u5831\u544a\u66f8",                     // CJK
                                            "\u0391\u03bd\u03b1\u03c6\u03bf\u03c1\u03ac",  // Greek
                                            "\u062a\u0642\u0631\u064a\u0631",              // Arabic
                                            "bytes \xff\xfe",  // no UTF-8 at all
                                            "~tilde",
                                            ".dotted"};
    Texts expected;
    for (const std::string& name : names) {
        expected.push_back(tree.file(name + ".pub"));
        const std::string inFolder = tree.file(name + " folder/" + name + ".pub");
        if (name.front() != '.') {  // a dot-named folder is hidden
            expected.push_back(inFolder);
        }
    }
    tree.file("~$lock.pub");
    tree.file(".git/objects/unseen.pub");
    ScriptedUi ui;
    Texts found;
    std::vector<LeftOut> leftOut;
    FindMatchingFiles(
        tree.path(), "*.pub", ui, [&](std::string_view path) { found.emplace_back(path); },
        [&](const LeftOut& left) { leftOut.push_back(left); });
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    ASSERT_EQ(leftOut.size(), 3u);
    EXPECT_EQ(leftOut[0].path, tree.sub(".dotted folder/"));
    EXPECT_EQ(leftOut[0].why, LeftOut::Why::HiddenFolder);
    EXPECT_EQ(leftOut[1].path, tree.sub(".git/"));
    EXPECT_EQ(leftOut[1].why, LeftOut::Why::HiddenFolder);
    EXPECT_EQ(leftOut[2].path, tree.sub("~$lock.pub"));
    EXPECT_EQ(leftOut[2].why, LeftOut::Why::LockFile);
    // The window's scan finds the same, and passes by the same.
    EXPECT_EQ(CompareWithWindowScan(tree.path(), "*.pub").size(), expected.size());
    std::vector<LeftOut> windowLeftOut;
    FindMatchingFiles(tree.path(), "*.pub", ui, NativeFolderScanSystem(),
                      [&](const LeftOut& left) { windowLeftOut.push_back(left); });
    std::vector<std::pair<std::string, LeftOut::Why>> told, windowTold;
    for (const LeftOut& left : leftOut) {
        told.emplace_back(left.path, left.why);
    }
    for (const LeftOut& left : windowLeftOut) {
        windowTold.emplace_back(left.path, left.why);
    }
    std::sort(windowTold.begin(), windowTold.end());
    std::sort(told.begin(), told.end());
    EXPECT_EQ(windowTold, told);
}
#endif

}  // namespace
}  // namespace orrindale
