// The Win32 services against the real system: message boxes, the input prompt, the file dialog
// and the folder browser answered by a watcher thread; clipboard, registry and shell.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "test_doubles/temp_folder.h"
#include "ui/win32/dialog_watcher.h"
#include "ui/win32/win32_services.h"

namespace orrindale::win32 {
namespace {

using test::DialogWatcher;
using test::WindowText;

constexpr int kMessageText = 0xFFFF;  // the message box's text item
// These are the control ids of the input prompt's text and of its answer field, which the watchers
// read and fill.
constexpr int kPromptText = 100;
constexpr int kPromptAnswer = 101;

using test::TempFolder;

// The watcher is set up before the call because showMessage blocks until the box is closed. The
// watcher reads the box text, then answers No.
TEST(MessageBoxes, ShowsTheTextWithItsLineBreaksUnderTheApplicationTitleAndAnswers) {
    Win32UserInterface ui("Orrindale");
    std::wstring shown;
    DialogWatcher watcher(L"Orrindale", [&](HWND box) {
        shown = WindowText(::GetDlgItem(box, kMessageText));
        ::PostMessageW(box, WM_COMMAND, IDNO, 0);
    });
    // Each "\r" in the text becomes "\r\n" in the box, so the two breaks show as an empty line
    // between the sentences.
    const MessageAnswer answer =
        ui.showMessage("First.\r\rThird.", MessageButtons::YesNo, MessageIcon::None);
    EXPECT_TRUE(watcher.found());
    EXPECT_EQ(answer, MessageAnswer::No);
    EXPECT_EQ(shown, L"First.\r\n\r\nThird.");
}

TEST(MessageBoxes, AnOwnCaptionWinsOverTheApplicationTitle) {
    Win32UserInterface ui("Orrindale");
    // The explicit caption replaces the application title, so the watcher waits for that caption
    // instead.
    DialogWatcher watcher(L"Application Error",
                          [](HWND box) { ::PostMessageW(box, WM_COMMAND, IDOK, 0); });
    EXPECT_EQ(ui.showMessage("x", MessageButtons::Ok, MessageIcon::Warning, "Application Error"),
              MessageAnswer::Ok);
    EXPECT_TRUE(watcher.found());
}

TEST(InputPrompt, ShowsTextAndDefaultAndReturnsWhatWasTyped) {
    Win32UserInterface ui("Orrindale");
    Win32Dialogs dialogs(ui);
    std::wstring prompt, initial, ok, cancel;
    // Reads the prompt, the default and both button texts, types "doc" over the default, then
    // presses OK.
    DialogWatcher watcher(L"Orrindale", [&](HWND dialog) {
        prompt = WindowText(::GetDlgItem(dialog, kPromptText));
        initial = WindowText(::GetDlgItem(dialog, kPromptAnswer));
        ok = WindowText(::GetDlgItem(dialog, IDOK));
        cancel = WindowText(::GetDlgItem(dialog, IDCANCEL));
        ::SetDlgItemTextW(dialog, kPromptAnswer, L"doc");
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    // An empty title falls back to the application title, which is why the watcher waits for
    // "Orrindale".
    EXPECT_EQ(dialogs.inputBox("Enter file extension to load:\r\r(* for all files)", "", "pub"),
              "doc");
    EXPECT_TRUE(watcher.found());
    EXPECT_EQ(prompt, L"Enter file extension to load:\r\n\r\n(* for all files)");
    EXPECT_EQ(initial, L"pub");
    // Each button says what it does.
    EXPECT_EQ(ok, L"OK");
    EXPECT_EQ(cancel, L"Cancel");
}

TEST(InputPrompt, CancelAnswersEmptyText) {
    Win32UserInterface ui("Orrindale");
    Win32Dialogs dialogs(ui);
    DialogWatcher watcher(L"Extension",
                          [](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    // The given title becomes the caption. Cancel returns empty text even though a default was
    // offered.
    EXPECT_EQ(dialogs.inputBox("Text", "Extension", "pub"), "");
    EXPECT_TRUE(watcher.found());
}

TEST(FileDialog, OneChosenFileComesBackAsItsPath) {
    const TempFolder temp;
    const std::filesystem::path& folder = temp.dir();
    // The file really exists, so the dialog accepts the chosen name.
    const auto file = folder / "a.pub";
    std::ofstream(file) << "x";
    Win32UserInterface ui("Orrindale");
    Win32Dialogs dialogs(ui);
    const auto workingFolder = std::filesystem::current_path();  // the dialog changes it
    // The file name box is edt1 in the old-style dialog and cmb13 in the Explorer-style one. Both
    // are filled, so whichever is shown holds the full path.
    DialogWatcher watcher(L"Add File(s)", [&](HWND dialog) {
        ::SetDlgItemTextW(dialog, edt1, file.wstring().c_str());
        ::SetDlgItemTextW(dialog, cmb13, file.wstring().c_str());
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    // A single chosen file comes back as one full path, not in the NUL-separated folder-and-names
    // form.
    const std::string chosen = dialogs.openFiles(
        {.title = "Add File(s)", .filter = "Publisher Files (*.pub)|*.pub|", .flags = 2621953});
    EXPECT_TRUE(watcher.found());
    EXPECT_EQ(chosen, U(file.wstring()));
    std::filesystem::current_path(workingFolder);
}

// Twelve characters cannot hold the full path, so openFiles reports the dialog's failure as
// FileDialogBufferTooSmall instead of returning text.
TEST(FileDialog, ANameLongerThanTheBufferIsTheBufferTooSmallFailure) {
    const TempFolder temp;
    const std::filesystem::path& folder = temp.dir();
    const auto file = folder / "a-name-that-does-not-fit.pub";
    std::ofstream(file) << "x";
    Win32UserInterface ui("Orrindale");
    Win32Dialogs dialogs(ui);
    const auto workingFolder = std::filesystem::current_path();
    DialogWatcher watcher(L"Small", [&](HWND dialog) {
        ::SetDlgItemTextW(dialog, edt1, file.wstring().c_str());
        ::SetDlgItemTextW(dialog, cmb13, file.wstring().c_str());
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_THROW(dialogs.openFiles({.title = "Small",
                                    .filter = "Publisher Files (*.pub)|*.pub|",
                                    .flags = 2621953,
                                    .bufferSize = 12}),
                 FileDialogBufferTooSmall);
    EXPECT_TRUE(watcher.found());
    std::filesystem::current_path(workingFolder);
}

TEST(FileDialog, TheResultTextKeepsFolderAndNamesApartWithNuls) {
    // CommonDialogText stops at the first double NUL and keeps the single NULs between parts. That
    // gives 19 characters, with "junk" dropped.
    const wchar_t buffer[] = L"C:\\docs\0a.pub\0b.pub\0\0junk";
    EXPECT_EQ(CommonDialogText(buffer, sizeof buffer / sizeof buffer[0]),
              std::string("C:\\docs\0a.pub\0b.pub", 19));
    const wchar_t one[] = L"C:\\docs\\a.pub\0\0";
    EXPECT_EQ(CommonDialogText(one, sizeof one / sizeof one[0]), "C:\\docs\\a.pub");
    // OpenFileFilter turns each '|' into a NUL and adds one more NUL. That makes 31 characters: 23
    // for the description, 5 for the pattern and 3 NULs.
    EXPECT_EQ(OpenFileFilter("Publisher Files (*.pub)|*.pub|"),
              std::wstring(L"Publisher Files (*.pub)\0*.pub\0\0", 31));
}

TEST(FolderBrowser, ItsCallbackSelectsTheStartingFolderWhichOkReturns) {
    // A folder every system has (Wine's browser cannot select one inside the user's Temp).
    const std::filesystem::path folder(L"C:\\users\\Public\\Documents");
    // Asserted, because the rest of the test means nothing without the folder.
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    Win32UserInterface ui("Orrindale");
    Win32Dialogs dialogs(ui);
    // The browser's caption is the system's; the title given is the text above the tree.
    DialogWatcher watcher(L"Browse for Folder", [&](HWND dialog) {
        // Wine fills the tree and moves to the selection in steps after the callback.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    // The starting folder passed in is the one the callback selects, so OK returns it unchanged.
    const std::string chosen =
        dialogs.browseForFolder("Please select folder:", U(folder.wstring()));
    EXPECT_TRUE(watcher.found());
    EXPECT_EQ(std::filesystem::path(W(chosen)), folder);
}

TEST(FolderBrowser, CancelAnswersEmptyText) {
    Win32UserInterface ui("Orrindale");
    Win32Dialogs dialogs(ui);
    DialogWatcher watcher(L"Browse for Folder",
                          [](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    // Cancel returns empty text even when a starting folder was given.
    EXPECT_EQ(dialogs.browseForFolder("Please select folder:", "C:\\"), "");
    EXPECT_TRUE(watcher.found());
}

TEST(Clipboard, ShapesGoThroughTheSystemClipboardWithTheirPlainText) {
    Win32Clipboard clipboard;
    // Builds a clip with one shape holding one centred paragraph, on a page 612 points wide.
    office::ShapeClip clip;
    clip.pageWidthPt = 612;
    office::Shape shape;
    shape.box = {10, 20, 100, 40};
    shape.paragraphs.push_back({{{.text = "Hello"}}, "center"});
    clip.shapes.push_back(shape);
    clipboard.setShapes(clip);
    const std::optional<office::ShapeClip> back = clipboard.shapes();
    ASSERT_TRUE(back.has_value());
    // The shapes read back compare equal in every field.
    EXPECT_EQ(*back, clip);
    // Reads the system clipboard directly: it must also hold the shapes' plain Unicode text. If
    // that format is absent, the text reads as empty and the check fails.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    HANDLE text = ::GetClipboardData(CF_UNICODETEXT);
    const std::wstring plain =
        text != nullptr ? static_cast<const wchar_t*>(::GlobalLock(text)) : L"";
    if (text != nullptr) {
        ::GlobalUnlock(text);
    }
    ::CloseClipboard();
    EXPECT_NE(plain.find(L"Hello"), std::wstring::npos);

    clipboard.clear();
    // After clear, the clipboard holds no shapes.
    EXPECT_FALSE(clipboard.shapes().has_value());
}

TEST(Clipboard, AnotherProgramsDataIsNoShapes) {
    Win32Clipboard clipboard;
    // Emptying the clipboard, as another program might, leaves no shape format behind.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::CloseClipboard();
    EXPECT_FALSE(clipboard.shapes().has_value());
}

TEST(RegistrySettings, ValuesRoundTripAndAMissingKeyReadsAsMissing) {
    RegistrySettingsStore store;
    // The process id in the name keeps test runs apart and makes the first read find no key.
    const std::string app = "OrrindaleTest" + std::to_string(::GetCurrentProcessId());
    EXPECT_FALSE(store.read(app, "Orrindale", "Option1").has_value());
    store.write(app, "Orrindale", "Option1", "False");
    // An empty value reads back as empty text, not as missing. Non-ASCII characters and '|' also
    // survive the round trip.
    store.write(app, "Orrindale", "Output Folder", "");
    store.write(app, "Orrindale", "Snapshot", "C:\\Ünïcode\\ä|b");
    EXPECT_EQ(store.read(app, "Orrindale", "Option1"), "False");
    EXPECT_EQ(store.read(app, "Orrindale", "Output Folder"), "");
    EXPECT_EQ(store.read(app, "Orrindale", "Snapshot"), "C:\\Ünïcode\\ä|b");
    // The values live where GetSetting and SaveSetting keep them.
    HKEY key = nullptr;
    // The key must exist under this HKEY_CURRENT_USER path. The whole tree for the test name is
    // then deleted so nothing is left behind.
    const std::wstring path = L"Software\\VB and VBA Program Settings\\" + W(app) + L"\\Orrindale";
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    ::RegCloseKey(key);
    ::RegDeleteTreeW(HKEY_CURRENT_USER,
                     (L"Software\\VB and VBA Program Settings\\" + W(app)).c_str());
}

TEST(Pointer, TheCursorFileBesideTheProgramBecomesTheCustomImage) {
    // The build writes HAND-M.CUR into the program folder, beside this test.
    std::wstring self(MAX_PATH, L'\0');
    // GetModuleFileNameW returns the number of characters written, which trims the buffer to the
    // path.
    self.resize(::GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    const std::filesystem::path cursor = std::filesystem::path(self).parent_path() / L"HAND-M.CUR";
    ASSERT_TRUE(std::filesystem::exists(cursor));
    Win32UserInterface ui("Orrindale");
    EXPECT_FALSE(ui.hasCustomPointerImage());
    EXPECT_EQ(ui.customCursor(), ::LoadCursorW(nullptr, IDC_HAND));  // no image yet: the hand
    // Loading the cursor file replaces the hand as the custom cursor.
    ui.loadCustomPointerImage(U(cursor.wstring()));
    EXPECT_TRUE(ui.hasCustomPointerImage());
    ICONINFO info{};
    // GetIconInfo hands back mask and colour bitmaps that the caller must delete. The colour
    // bitmap is absent for a monochrome cursor.
    ASSERT_TRUE(::GetIconInfo(ui.customCursor(), &info));
    EXPECT_FALSE(info.fIcon);  // a cursor, with its hot spot
    ::DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) {
        ::DeleteObject(info.hbmColor);
    }
    // The pointer mode decides the window's cursor: the custom image for Custom, the system wait
    // cursor for Hourglass.
    ui.setPointer(PointerMode::Custom);
    EXPECT_EQ(ui.windowCursor(), ui.customCursor());
    ui.setPointer(PointerMode::Hourglass);
    EXPECT_EQ(ui.windowCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
}

TEST(Pointer, AMissingOrBrokenCursorFileFails) {
    Win32UserInterface ui("Orrindale");
    const TempFolder temp;
    const std::filesystem::path& folder = temp.dir();
    // A missing file throws runtime_error, and a file of plain text fails with "Invalid picture".
    // Neither one leaves a custom image loaded.
    EXPECT_THROW(ui.loadCustomPointerImage(U((folder / L"none.cur").wstring())),
                 std::runtime_error);
    std::ofstream(folder / "broken.cur") << "not a cursor";
    try {
        ui.loadCustomPointerImage(U((folder / L"broken.cur").wstring()));
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid picture");
    }
    EXPECT_FALSE(ui.hasCustomPointerImage());
}

TEST(Shell, AProgramThatCannotBeStartedFails) {
    Win32UserInterface ui("Orrindale");
    Win32Shell shell(ui);
    try {
        // A program that cannot be found makes start throw runtime_error with the text "File not
        // found".
        shell.start("no-such-program-here.exe \"https://example.invalid/\"");
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
}

}  // namespace
}  // namespace orrindale::win32
