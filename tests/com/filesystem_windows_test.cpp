// The Main module's file-system functions on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/automation.h"
#include "com/file_attributes.h"
#include "office/com/com_automation.h"
#include "support/paths.h"
#include "test_doubles/scripted_ui.h"

namespace orrindale {
namespace {

// The forced delete reaches Scripting.FileSystemObject through CreateObject, as the program
// does once it has installed the COM fallback at start-up.
class WindowsFileSystem : public ::testing::Test {
  protected:
    // TearDown resets the fallback to an empty one, so no later test inherits CreateObject's route
    // to COM.
    void SetUp() override { office::com::InstallComFallback(); }
    void TearDown() override { automation::ServerRegistry::instance().setFallback({}); }
};

// A file name with multibyte UTF-8 sequences and a space, so each check also covers a name outside
// plain ASCII.
const std::string kUnicodeName =
    "\xC3\x9C"
    "bersicht \xE6\x9D\xB1\xE4\xBA\xAC.xls";

// Every malformed input must answer false rather than throw: empty, missing, wildcard, overlong
// and invalid-character paths. A trailing backslash still names a folder, and a file is never a
// folder.
TEST_F(WindowsFileSystem, ExistenceAndFolderTestsNeverFail) {
    test::TempFolder folder;
    const std::string file = folder.file("a file.pub");
    const std::string unicode = folder.file(kUnicodeName);
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(unicode));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(folder.sub("missing.pub")));
    // A wildcard is not expanded. A .pub file exists in the folder, yet "*.pub" itself is not a
    // file.
    EXPECT_FALSE(FileExists(folder.sub("*.pub")));
    EXPECT_TRUE(IsFolder(folder.path()));
    EXPECT_TRUE(IsFolder(folder.path() + "\\"));
    EXPECT_FALSE(IsFolder(file));
    EXPECT_FALSE(IsFolder(""));
    EXPECT_FALSE(IsFolder(folder.sub("missing")));
    // The 5000 characters are far past the classic 260-character MAX_PATH limit, so the check must
    // fail quietly.
    EXPECT_FALSE(IsFolder(std::string(5000, 'x')));
    EXPECT_FALSE(IsFolder("C:\\bad<name>|"));
}

// Six paths go through DeleteFileQuietly: a plain file, a read-only file, a read-only file with a
// non-ASCII name, a missing file, the folder itself and an empty string. The read-only attribute
// does not stop the deletion, and nothing reaches the user.
TEST_F(WindowsFileSystem, DeleteFileQuietlyRemovesReadOnlyFilesAndIgnoresTheRest) {
    test::TempFolder folder;
    test::ScriptedUi ui;
    const std::string plain = folder.file("plain.xls");
    const std::string readOnly = folder.file("read only.xls");
    const std::string unicode = folder.file(kUnicodeName);
    test::MakeReadOnly(readOnly);
    test::MakeReadOnly(unicode);
    // Guards the premise: if the attribute had not been set, the deletion below would prove
    // nothing about read-only files.
    ASSERT_TRUE(test::IsReadOnly(readOnly));

    for (const std::string& p :
         {plain, readOnly, unicode, folder.sub("missing.xls"), folder.path(), std::string()}) {
        DeleteFileQuietly(ui, p);
    }
    EXPECT_FALSE(test::Exists(plain));
    EXPECT_FALSE(test::Exists(readOnly));
    EXPECT_FALSE(test::Exists(unicode));
    EXPECT_TRUE(IsFolder(folder.path()));  // a folder is left alone
    // Events are processed once per call, six calls for six paths, even for the calls that found
    // nothing to delete.
    EXPECT_EQ(ui.processEventsCalls, 6);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(WindowsFileSystem, AFileHeldOpenByAnotherProgramIsLeftInPlaceQuietly) {
    test::TempFolder folder;
    test::ScriptedUi ui;
    const std::string file = folder.file("open.xls");
    // Share mode 0 denies every other open of the file while the handle lives, and that includes
    // the delete.
    HANDLE held = ::CreateFileW(test::PathFromUtf8(file).c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    DeleteFileQuietly(ui, file);
    EXPECT_TRUE(test::Exists(file));
    ::CloseHandle(held);
    // Once the handle is closed, the same call removes the file, so the earlier refusal came only
    // from the lock.
    DeleteFileQuietly(ui, file);
    EXPECT_FALSE(test::Exists(file));
}

// Each failing path must throw AutomationError carrying the description and number in the table. A
// wildcard pattern is refused as a bad name instead of deleting what it matches.
TEST_F(WindowsFileSystem, TheForcedDeleteRemovesOneNamedFileAndSaysWhyWhenItCannot) {
    test::TempFolder folder;
    const std::string readOnly = folder.file("read only.xls");
    const std::string keep = folder.file("keep.xls");
    test::MakeReadOnly(readOnly);
    DeleteFileByScripting(readOnly);
    EXPECT_FALSE(test::Exists(readOnly));

    const struct {
        std::string path;
        std::string description;
        std::int32_t number;
    } failures[] = {
        {folder.sub("missing.xls"), "File not found", 53},
        {folder.sub("*.xls"), "Bad file name or number", 52},
        {folder.sub("kee?.xls"), "Bad file name or number", 52},
    };
    // Reaching ADD_FAILURE means the call returned normally for a path that should have failed.
    for (const auto& f : failures) {
        try {
            DeleteFileByScripting(f.path);
            ADD_FAILURE() << f.path << ": no error";
        } catch (const automation::AutomationError& e) {
            EXPECT_EQ(e.description(), f.description) << f.path;
            EXPECT_EQ(e.number(), f.number) << f.path;
        }
    }
    EXPECT_TRUE(test::Exists(keep));  // no pattern ever matched it
}

TEST_F(WindowsFileSystem, TheDesktopFolderIsAFolderEndingInOneBackslash) {
    const std::string desktop = GetDesktopFolder();
    // At least three characters, as in "C:\", so the character before the last exists; a bare
    // drive root would still pass.
    ASSERT_GE(desktop.size(), 3u);
    EXPECT_EQ(desktop.back(), '\\');
    EXPECT_NE(desktop[desktop.size() - 2], '\\');
    EXPECT_TRUE(IsFolder(desktop));
}

}  // namespace
}  // namespace orrindale
