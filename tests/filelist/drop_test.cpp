/*
 * Tests DropPaths and DropAccepted. Dropped file paths are appended exactly as given, without
 * checking that they exist or what their extension is. A dropped folder is searched down through
 * its subfolders for files whose extension is "pub" in any letter case, leaving out lock files and
 * hidden-archive files. Items are taken in drop order, and the last test runs the drop against a
 * fake Windows file system to reach drive roots and shares.
 */
#include "filelist/drop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "filelist/fake_folder_system.h"
#include "test_doubles/temp_folder.h"
#include "test_doubles/scripted_ui.h"

namespace orrindale {
namespace {

using Texts = std::vector<std::string>;

Texts Sorted(Texts t) {
    std::sort(t.begin(), t.end());
    return t;
}

// Whether a drop is accepted depends only on the flag passed in.
TEST(DropAccepted, OnlyAFileListCanBeDropped) {
    EXPECT_TRUE(DropAccepted(true));
    EXPECT_FALSE(DropAccepted(false));
}

class DropTest : public ::testing::Test {
  protected:
    FileList list;
    test::ScriptedUi ui;
    test::TempFolder tree;
};

// A nonexistent path and a non-pub file are still listed verbatim. A second drop appends a
// duplicate, making four entries, and indexing starts at 1.
TEST_F(DropTest, DroppedFilesAreListedExactlyAsDroppedAndAgainOnASecondDrop) {
    const Texts dropped{tree.file("b.docx"), "/no/such/file.pub", tree.file("a b//c.PUB")};
    DropPaths(list, dropped, ui);
    EXPECT_EQ(list.Texts(), dropped);
    DropPaths(list, {dropped[0]}, ui);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Text(4), dropped[0]);
}

TEST_F(DropTest, ADroppedFolderGivesItsPublisherDocumentsInAnyLetterCase) {
    tree.file("D/a.pub");
    tree.file("D/sub/B.PUB");
    tree.file("D/sub/c.Pub");
    // A name without a dot still matches, while x.pub.bak does not.
    tree.file("D/pub");  // no dot: the whole name is the extension
    tree.file("D/~$a.pub");
#ifdef _WIN32
    // Hidden + archive (34). (On Linux a dot-named file has no such attribute and is listed.)
    const std::string hidden = tree.file("D/.hidden.pub");
    EXPECT_TRUE(test::SetAttributes(hidden, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
#endif
    tree.file("D/letter.docx");
    tree.file("D/letter.doc");
    tree.file("D/x.pub.bak");
    DropPaths(list, {tree.sub("D")}, ui);
    EXPECT_EQ(Sorted(list.Texts()), Sorted({tree.sub("D/a.pub"), tree.sub("D/pub"),
                                            tree.sub("D/sub/B.PUB"), tree.sub("D/sub/c.Pub")}));
    // The folder's own files come before those of the level below.
    EXPECT_EQ(Sorted({list.Text(1), list.Text(2)}),
              Sorted({tree.sub("D/a.pub"), tree.sub("D/pub")}));
    // The lock file is named in the log, not in a message box.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.logged,
              (Texts{tree.sub("D/~$a.pub") +
                         ": left out: an editor's lock file of an open document, not a document",
                     "left out of the folder search: 1 editor's lock files, 0 hidden folders"}));
}

TEST_F(DropTest, FilesAndFoldersAreTakenInTheOrderDropped) {
    const std::string first = tree.file("first.txt");
    tree.file("D/inside.pub");
    const std::string last = tree.file("last.pub");
    DropPaths(list, {first, tree.sub("D"), last}, ui);
    // The non-pub file is kept because it was dropped as a file, not found in a folder search.
    EXPECT_EQ(list.Texts(), (Texts{first, tree.sub("D/inside.pub"), last}));
}

TEST_F(DropTest, TwoFoldersAtOnceGiveEachFileOnce) {
    tree.file("One/a.pub");
    tree.file("One/deep/b.pub");
    tree.file("Two/c.pub");
    tree.file("Two/deep/d.pub");
    // The trailing separator on the second folder neither duplicates nor changes its entries.
    DropPaths(list, {tree.sub("One"), tree.sub("Two") + test::TempFolder::kSeparator}, ui);
    EXPECT_EQ(list.Texts(), (Texts{tree.sub("One/a.pub"), tree.sub("One/deep/b.pub"),
                                   tree.sub("Two/c.pub"), tree.sub("Two/deep/d.pub")}));
}

TEST_F(DropTest, DoesNotTouchTheBusyPointer) {
    tree.file("D/a.pub");
    // The mode is preset to the hourglass so that any pointer switch the drop made would be
    // recorded.
    ui.mode = PointerMode::Hourglass;
    DropPaths(list, {tree.sub("D")}, ui);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(ui.pointerChanges.empty());
}

TEST(DropWindowsForm, AFolderOnADriveRootAndAShare) {
    test::FakeWindowsFiles drive;
    drive.addFile(R"(D:\a.pub)");
    drive.addFile(R"(D:\Sub\b.pub)");
    drive.addFile(R"(D:\Sub\c.doc)");
    drive.addFile(R"(\\srv\share\s.pub)");
    drive.addFile(R"(D:\Sub\hidden.pub)");
    drive.hiddenArchive.insert(R"(D:\Sub\hidden.pub)");
    FileList list;
    test::ScriptedUi ui;
    // The drive root is searched into Sub, where c.doc and the hidden-archive file are left out.
    // The share root is searched too. The loose file is listed although the fake does not hold it.
    DropPaths(list, {R"(D:\)", R"(\\srv\share)", R"(C:\loose\x.doc)"}, ui, drive);
    EXPECT_EQ(list.Texts(), (Texts{R"(D:\a.pub)", R"(D:\Sub\b.pub)", R"(\\srv\share\s.pub)",
                                   R"(C:\loose\x.doc)"}));
}

}  // namespace
}  // namespace orrindale
