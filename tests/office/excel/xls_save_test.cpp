// Saving never leaves half a workbook under the target name, and every failure names the path.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>

#include "base/automation.h"
#include "office/excel/compound_file.h"
#include "office/excel/excel_server.h"
#include "office/excel/sample_shapes.h"
#include "office/excel/workbook_driver.h"
#include "test_doubles/temp_folder.h"
#include "office/excel/xls_file.h"
#include "office/excel/xls_writer.h"
#include "support/clipboard.h"
#include "support/deferred_saves.h"

namespace orrindale::office::excel::testing {
namespace {

using test::TempFolder;

namespace fs = std::filesystem;

// Reads the whole file as raw bytes into a string sized by fs::file_size, which throws if the path
// does not exist, so it is used only where the file must be there.
std::string contentsOf(const fs::path& p) {
    std::string out(fs::file_size(p), '\0');
    std::ifstream(p, std::ios::binary).read(out.data(), static_cast<std::streamsize>(out.size()));
    return out;
}

// SaveAs through the automation surface; the error's description, or "" when it saved.
std::string saveAsError(const std::string& target) {
    // Builds a one-sheet workbook holding a single pasted text box, so every save here writes a
    // drawing, and turns a failing SaveAs into its description instead of letting the error
    // escape; each call makes its own application.
    MemoryClipboard clipboard;
    automation::Object app(CreateExcelApplication(clipboard));
    app.object("Workbooks").call("Add");
    clipboard.setShapes(page({textBox({10, 10, 100, 20}, {run("text")})}));
    app.object("ActiveWorkbook").object("ActiveSheet").call("Paste");
    try {
        app.object("ActiveWorkbook").call("SaveAs", {target});
    } catch (const automation::AutomationError& e) {
        return e.description();
    }
    return "";
}

// A folder nobody may create files in, also for root: /proc refuses new files.
fs::path unwritableFolder(const fs::path& scratch) {
    // Permission bits do not stop a process whose effective user id is 0, so the read-only folder
    // below would still accept the save; root gets /proc instead.
    if (::geteuid() == 0) {
        return "/proc";
    }
    fs::path dir = scratch / "read-only";
    fs::create_directory(dir);
    // Read and search only, with no write bit: the owner can enter the folder but cannot create
    // the temporary or the workbook in it.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    return dir;
}

TEST(XlsSave, UnwritableTargetsFailWithThePath) {
    TempFolder scratch;
    // Made beforehand so that the second case's target already exists as a directory.
    fs::create_directory(scratch.dir() / "a folder.xls");
    struct Case {
        const char* what;
        fs::path target;
        const char* reason;
    };
    for (const Case& c : std::vector<Case>{
             {"missing folder", scratch.dir() / "missing" / "out.xls", "does not exist"},
             {"target is a folder", scratch.dir() / "a folder.xls", "is a folder"},
             {"read-only folder", unwritableFolder(scratch.dir()) / "out.xls", ""},
             {"parent is a file", scratch.dir() / "file" / "out.xls", "not a folder"},
         }) {
        SCOPED_TRACE(c.what);
        // The plain file is created only just before its own case, and the earlier cases do not
        // use it; the path "file" is the parent the save must fail to descend into.
        if (std::string(c.what) == "parent is a file") {
            std::ofstream(scratch.dir() / "file") << "x";
        }
        std::string error = saveAsError(c.target.string());
        EXPECT_NE(error.find(c.target.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // is_regular_file is false both when nothing was created and when the target is the
        // directory made above, so this one check covers every case.
        EXPECT_FALSE(fs::is_regular_file(c.target));
    }
}

// A full disk, played by the file-size limit: the write fails part way through.
TEST(XlsSave, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    TempFolder scratch;
    fs::path target = scratch.dir() / "kept.xls";
    std::ofstream(target) << "previous workbook";
    // 1 << 20 = 1,048,576 bytes, sixteen times the 65,536-byte limit set below, so the write must
    // fail part way through.
    std::vector<std::uint8_t> big(1 << 20, 0x5A);

    // The current limits are saved so they can be restored right after the write, before any
    // expectation runs.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Going past RLIMIT_FSIZE normally delivers SIGXFSZ, which ends the process; with the signal
    // ignored, the write fails with an error that the save can report instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the later setrlimit can raise it back to the saved value.
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    try {
        writeFileAtomically(target.string(), big);
    } catch (const SaveError& e) {
        error = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    EXPECT_EQ(contentsOf(target), "previous workbook");
    // Only kept.xls may remain in the scratch folder; a temporary left behind by the failed write
    // would make the count 2.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch.dir())) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "the temporary file is gone";
}

TEST(XlsSave, WithSavesFinishingLaterTheFileArrivesWhenAwaitedAndAFailureIsToldThen) {
    TempFolder scratch;
    const fs::path good = scratch.dir() / "good.xls";
    const fs::path blocked = scratch.dir() / "blocked.xls";
    // The held task waits on this shared future; the test completes it with set_value only after
    // both saves are queued and the second name is taken.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    {
        // Everything queued here has finished by the time execution passes this block's closing
        // brace, and the checks after the block depend on that.
        DeferredSaves finishing(1);
        // The one thread is held, so both saves wait until the test lets them finish.
        finishing.Add("hold", [released] {
            released.wait();
            return std::string();
        });
        // Both writes return before their files are renamed into place, as the check below shows
        // for good.xls.
        writeFileAtomically(good.string(), std::vector<std::uint8_t>{'n', 'e', 'w'});
        writeFileAtomically(blocked.string(), std::vector<std::uint8_t>{'x'});
        EXPECT_FALSE(fs::exists(good)) << "in place before its flush";
        // Something else takes the second name meanwhile: its rename fails.
        fs::create_directories(blocked / "taken");
        // A non-empty directory now stands at blocked.xls, so renaming the finished temporary onto
        // it fails once the held task lets the queue run.
        release.set_value();
        // Await takes the target path and returns "" for a save that succeeded; otherwise it
        // returns the failure text, which must quote the path.
        EXPECT_EQ(finishing.Await(good.string()), "");
        const std::string failure = finishing.Await(blocked.string());
        EXPECT_NE(failure.find("Cannot save the workbook as \"" + blocked.string() + "\""),
                  std::string::npos)
            << failure;
    }
    EXPECT_EQ(contentsOf(good), "new");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch.dir())) {
        ++files;
    }
    // directory_iterator is not recursive, so "taken" inside blocked.xls is not counted: the two
    // entries are good.xls and the blocked.xls directory.
    EXPECT_EQ(files, 2u) << "the workbook and the folder in the way, no temporary file";
}

TEST(XlsSave, ReplacesAnExistingWorkbookWithOddNames) {
    TempFolder scratch;
    // A plain name, a name with a space and non-ASCII characters, and a name of 200 letters plus
    // ".xls", 204 bytes in all.
    for (const std::string& name : std::vector<std::string>{
             "Converted.xls", "with space ü 日本.xls", std::string(200, 'n') + ".xls"}) {
        fs::path target = scratch.dir() / name;
        std::ofstream(target) << "old";
        EXPECT_EQ(saveAsError(target.string()), "") << name;
        std::string saved = contentsOf(target);
        // The old contents are 3 bytes, so a size of at least 8 shows the file was replaced; it
        // also keeps the substr call in range.
        ASSERT_GE(saved.size(), 8u);
        EXPECT_EQ(saved.substr(0, 4), "\xD0\xCF\x11\xE0") << "a compound file";
    }
}

// In a batch every workbook is complete under its name as soon as its save returns; only the
// folders' syncs wait, one per folder, until the last open batch ends.
TEST(XlsSave, ABatchSyncsEachFolderOnceAtItsEnd) {
    TempFolder scratch;
    fs::create_directory(scratch.dir() / "one");
    fs::create_directory(scratch.dir() / "two");
    const std::vector<std::uint8_t> bytes{'w', 'o', 'r', 'k', 'b', 'o', 'o', 'k'};
    writeFileAtomically((scratch.dir() / "lone.xls").string(), bytes);
    // pendingFolderSyncs counts the folders still waiting for a sync; with no batch open it is 0
    // right after the save.
    EXPECT_EQ(SaveBatch::pendingFolderSyncs(), 0u) << "a lone save syncs its folder at once";
    {
        SaveBatch batch;
        {
            SaveBatch inner;  // a batch inside another ends with the outer one
            // Four saves into two folders, with one/a.xls saved twice; each file is read back at
            // once, while the batch is still open.
            for (const char* name : {"one/a.xls", "one/b.xls", "two/c.xls", "one/a.xls"}) {
                writeFileAtomically((scratch.dir() / name).string(), bytes);
                EXPECT_EQ(contentsOf(scratch.dir() / name), "workbook") << name;
            }
        }
        // The count is still two after the inner batch ends: there is one entry per folder, not
        // one per save, and the outer batch is still open.
        EXPECT_EQ(SaveBatch::pendingFolderSyncs(), 2u);
    }
    EXPECT_EQ(SaveBatch::pendingFolderSyncs(), 0u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(scratch.dir())) {
        ++entries;
    }
    // The recursive walk counts one, two, lone.xls, one/a.xls, one/b.xls and two/c.xls: six
    // entries, so no temporary file is left anywhere.
    EXPECT_EQ(entries, 6u) << "two folders, four workbooks, no temporary file";
}

// Sheets handed over one at a time, and the stream in pieces, give the very bytes of the whole
// model written at once: the shared tables (fonts, strings, pictures, shape ids) and the sheet
// offsets come out the same.
TEST(XlsSave, SheetBySheetSaveWritesTheSameBytes) {
    WorkbookModel model;
    // Four sheets, the second one empty; the repeated "first" run and the two PNG pictures make
    // the fonts, strings and picture store shared between sheets.
    const std::vector<std::vector<Shape>> pages = {
        {textBox({10, 10, 100, 20}, {run("first", "Arial", 12, true)}),
         autoShape(Geometry::Ellipse, {20, 40, 60, 30}, Color{200, 10, 10}, Color{0, 0, 0})},
        {},
        {table({10, 10, 200, 60}, 2, 3, true), picture({30, 100, 40, 30}, PictureFormat::Png),
         textBox({10, 200, 100, 20}, {run("first", "Arial", 12, true), run("second")})},
        {line({0, 0, 50, 50}, Color{0, 128, 0}, 2), picture({0, 60, 40, 30}, PictureFormat::Png)},
    };
    for (std::size_t i = 0; i < pages.size(); ++i) {
        model.sheets.push_back({"Sheet" + std::to_string(i + 1), pages[i], 612, 792});
    }
    model.activeSheet = 2;
    const std::vector<std::uint8_t> whole = writeWorkbookStream(model);

    std::vector<std::size_t> asked;
    // Records each index that is asked for, so the test can check that the pieces writer asks for
    // each sheet once, in order.
    const SheetSource source = [&](std::size_t i) -> const SheetModel& {
        asked.push_back(i);
        return model.sheets[i];
    };
    std::vector<std::vector<std::uint8_t>> pieces =
        writeWorkbookPieces(model.sheets.size(), source, model.activeSheet);
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2, 3}));
    // There is one piece more than there are sheets: five for these four.
    ASSERT_EQ(pieces.size(), model.sheets.size() + 1);
    std::vector<std::uint8_t> joined;
    for (const auto& piece : pieces) {
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(joined, whole);

    // A fresh folder under gtest's TempDir holds both files; it is emptied before use and removed
    // afterwards.
    const fs::path folder = fs::path(::testing::TempDir()) / "sheet-by-sheet";
    fs::remove_all(folder);
    fs::create_directories(folder);
    saveWorkbook(model.sheets.size(), source, model.activeSheet, (folder / "a.xls").string());
    // The whole stream, wrapped as a compound file and written in one go, must match
    // saveWorkbook's sheet-by-sheet output byte for byte.
    writeFileAtomically((folder / "b.xls").string(), compoundFile(whole));
    EXPECT_EQ(contentsOf(folder / "a.xls"), contentsOf(folder / "b.xls"));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orrindale::office::excel::testing
