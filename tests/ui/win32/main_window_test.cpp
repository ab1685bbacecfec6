// The Win32 window driven in-process through its own messages: clicks by BM_CLICK, keys, mouse
// and list messages, drops through its OLE drop target. The core behind it runs on scripted
// doubles, so no test waits on a modal dialog.
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <windowsx.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <memory>

#include "support/paths.h"
#include "test_doubles/fake_office.h"
#include "test_doubles/office_advice.h"
#include "ui/form1_test_support.h"
#include "ui/support_hooks.h"
#include "ui/win32/dialog_watcher.h"
#include "ui/win32/main_window.h"
#include "ui/win32/win32_user_interface.h"

namespace orrindale::win32 {
namespace {

using test::FakeOffice;
using test::FormHarness;
using test::WindowText;
using ::testing::ElementsAre;

// OLE (drops) and the common controls, once for the test program.
class Win32Environment : public ::testing::Environment {
  public:
    // Runs once before any test. OLE must be initialised on this thread before the window's drop
    // target can take drops, and the common controls registered here cover the list view, the
    // progress bar, the bar classes and the standard classes the window creates.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        INITCOMMONCONTROLSEX controls{
            sizeof(INITCOMMONCONTROLSEX),
            ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
    }
    // Balances the OleInitialize of SetUp once the last test has run.
    void TearDown() override { ::OleUninitialize(); }
};
// Registering during static initialisation puts the environment in place before the tests run.
// Googletest takes ownership of the new object; the pointer exists only to give the call a place
// to run.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new Win32Environment);

// COM objects are released through their interface, never deleted through it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A file list as Explorer hands it over (CF_HDROP), or plain text.
class TestDataObject final : public IDataObject {
  public:
    // The files become a CF_HDROP list. With asText set, the object offers no format at all, so a
    // drop target finds nothing in it to read.
    explicit TestDataObject(std::vector<std::wstring> files, bool asText = false)
        : files_(std::move(files)), asText_(asText) {}
    // Answers only for IUnknown and IDataObject and hands back this without counting, since the
    // reference counts are fixed.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because each object lives on the test's stack and outlives every use
    // the drop target makes of it, so Release never deletes anything.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Builds a new global block on every call, after QueryGetData has accepted the requested
    // format.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) {
            return DV_E_FORMATETC;
        }
        // Each name is followed by a NUL, and one more NUL closes the list: {"C:\a.pub",
        // "D:\b.txt"} gives "C:\a.pub\0D:\b.txt\0\0".
        std::wstring list;
        for (const std::wstring& f : files_) {
            list += f;
            list += L'\0';
        }
        list += L'\0';
        // The block holds the DROPFILES header directly followed by the wide list.
        const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
        // pFiles is the list's offset from the start of the block, which is right after the
        // header. fWide marks the names as UTF-16.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        std::memcpy(drop + 1, list.data(), list.size() * sizeof(wchar_t));
        ::GlobalUnlock(memory);
        // With no pUnkForRelease, the receiver frees the block itself through ReleaseStgMedium, so
        // the object keeps no hold on it.
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // Offers CF_HDROP in global memory only, and nothing at all when asText_ is set. GetData
    // relies on this check before it builds its block.
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return !asText_ && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) != 0
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    // Declines, but first clears the target device of out so the caller never reads an unset
    // pointer.
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

  private:
    std::vector<std::wstring> files_;
    bool asText_;
};

#pragma GCC diagnostic pop

// Each test gets a new MainWindow, shown centred before the test body runs. The FormHarness base
// is built before the window member, so the form, the fake ui and the program folder exist when
// the window is constructed over them.
struct WindowTest : ::testing::Test, FormHarness {
    std::unique_ptr<MainWindow> window =
        std::make_unique<MainWindow>(form, ui, programFolder.path());

    WindowTest() { window->showCentred(); }

    // Maps a designed control to its window handle; the helpers below all go through it.
    HWND c(Control which) const { return window->control(which); }
    HWND list() const { return c(Control::ListView1); }
    void click(Control which) const { ::SendMessageW(c(which), BM_CLICK, 0, 0); }
    bool checked(Control which) const {
        return ::SendMessageW(c(which), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // The control's rectangle in the window's client coordinates.
    RECT place(Control which) const {
        // MapWindowPoints treats the RECT as its two corner POINTs, turning screen coordinates
        // into the main window's client coordinates.
        RECT r{};
        ::GetWindowRect(c(which), &r);
        ::MapWindowPoints(nullptr, window->hwnd(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // Reads column 0 of every row in order, at most 1023 characters each, converted with U.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        const int count = ListView_GetItemCount(list());
        for (int i = 0; i < count; ++i) {
            wchar_t text[1024] = {};
            ListView_GetItemText(list(), i, 0, text, 1024);
            out.push_back(U(text));
        }
        return out;
    }
    // Gives the zero-based index of the first selected row, or -1 when no row is selected.
    int selectedRow() const { return ListView_GetNextItem(list(), -1, LVNI_SELECTED); }
    // The centre of a row, in the list's client coordinates.
    LPARAM rowPoint(int row) const {
        // Uses the label rectangle, so the centre falls on the row's text, where a hit test finds
        // that row.
        RECT r{};
        ListView_GetItemRect(list(), row, &r, LVIR_LABEL);
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The list as after start-up (with its column), holding these entries.
    void fill(std::initializer_list<const char*> texts) {
        // Loading first gives the list its column and the stored settings. The entries are then
        // added through the form's own list, not through window messages.
        loadWithOffice();
        for (const char* t : texts) {
            form.ListView1.Add(t);
        }
    }
    void loadWithOffice() {
        // The fake goes out of scope when this method returns, so it is in effect only while
        // Form_Load runs.
        FakeOffice office{clipboard, {.publisherInstalled = true, .excelInstalled = true}};
        form.Form_Load();
    }
};

// ---------------------------------------------------------------- layout

TEST_F(WindowTest, EveryControlSitsAtItsTwipsPlaceAtTheWindowsDpi) {
    // Twips are converted at the window's current DPI, so the test holds at whatever DPI the test
    // screen has.
    const int dpi = window->dpi();
    RECT client{};
    ::GetClientRect(window->hwnd(), &client);
    EXPECT_EQ(client.right, Px(kClientWidthTwips, dpi));
    EXPECT_EQ(client.bottom, Px(kClientHeightTwips, dpi));
    for (const ControlLayout& entry : WindowLayout()) {
        // AbsoluteTwips gives the control's rectangle within the window, with the offsets of the
        // frames holding it added in.
        const RECT t = AbsoluteTwips(entry.control);
        const RECT r = place(entry.control);
        EXPECT_EQ(r.left, Px(t.left, dpi)) << entry.name;
        EXPECT_EQ(r.top, Px(t.top, dpi)) << entry.name;
        EXPECT_EQ(r.right, Px(t.right, dpi)) << entry.name;
        EXPECT_EQ(r.bottom, Px(t.bottom, dpi)) << entry.name;
    }
    // Spot checks of the nesting: Text1 sits in Frame1 inside Frame5.
    EXPECT_EQ(AbsoluteTwips(Control::Text1).left, 120 + 480 + 240);
    // The top of Text1 adds up the same way as its left: the outer frame's offset, the inner
    // frame's offset and the control's own.
    EXPECT_EQ(AbsoluteTwips(Control::Text1).top, 5220 + 510 + 300);
    EXPECT_EQ(AbsoluteTwips(Control::Option6).top, 4130 + 650);
}

TEST_F(WindowTest, MovedToAScreenOfAnotherDpiEveryControlTakesItsTwipsPlaceThere) {
    // The suggested rectangle is what the system passes with WM_DPICHANGED. The same DPI, 144, is
    // given for both axes in the two halves of the wParam.
    RECT suggested{100, 100, 900, 1000};
    ::SendMessageW(window->hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                   reinterpret_cast<LPARAM>(&suggested));
    // Asserted, so that a window that ignored the message stops the test before any layout
    // comparison.
    ASSERT_EQ(window->dpi(), 144);
    RECT client{};
    ::GetClientRect(window->hwnd(), &client);
    // (The test screen is too low for the whole window at this DPI; the width still shows it.)
    EXPECT_EQ(client.right, Px(kClientWidthTwips, 144));
    for (const ControlLayout& entry : WindowLayout()) {
        const RECT t = AbsoluteTwips(entry.control);
        const RECT r = place(entry.control);
        EXPECT_EQ(r.left, Px(t.left, 144)) << entry.name;
        EXPECT_EQ(r.bottom, Px(t.bottom, 144)) << entry.name;
    }
    // The font follows the new DPI too. A height of 900 hundredths of a point (9 pt) at 144 DPI
    // gives -18; the minus sign asks for character height rather than cell height.
    LOGFONTW lf{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(c(Control::Option1), WM_GETFONT, 0, 0)),
                 sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, -::MulDiv(900, 144, 7200));
}

TEST_F(WindowTest, TheWindowHasAFixedBorderAMinimizeBoxAndNoMaximizeBox) {
    // A fixed border means WS_THICKFRAME is absent. The big and the small icon must both be set.
    const LONG style = ::GetWindowLongW(window->hwnd(), GWL_STYLE);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_NE(::SendMessageW(window->hwnd(), WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(::SendMessageW(window->hwnd(), WM_GETICON, ICON_SMALL, 0), 0);
}

TEST_F(WindowTest, CaptionsAndFontsAreThoseOfTheDesign) {
    const int dpi = window->dpi();
    for (const ControlLayout& entry : WindowLayout()) {
        // The list and the progress bar have no caption to compare, but their font is still
        // checked.
        if (entry.control != Control::ListView1 && entry.control != Control::ProgressBar1) {
            EXPECT_EQ(U(WindowText(c(entry.control))), entry.caption) << entry.name;
        }
        auto* font = reinterpret_cast<HFONT>(::SendMessageW(c(entry.control), WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr) << entry.name;
        LOGFONTW lf{};
        ::GetObjectW(font, sizeof lf, &lf);
        EXPECT_STREQ(lf.lfFaceName, L"Arial") << entry.name;
        EXPECT_EQ(lf.lfWeight, FW_BOLD) << entry.name;
        // Controls whose names begin with PushButton take the larger size. At 96 DPI, 1125
        // hundredths of a point gives -15 and 900 gives -12.
        const bool button = std::string(entry.name).rfind("PushButton", 0) == 0;
        EXPECT_EQ(lf.lfHeight, -::MulDiv(button ? 1125 : 900, dpi, 7200)) << entry.name;
    }
}

// Tab stops at the selected button of each option group (the arrow keys move within a group).
TEST_F(WindowTest, TabVisitsTheControlsInTheDesignedOrder) {
    std::vector<std::string> order;
    // Twelve steps from the list cover the eleven tab stops and land on the list again, which
    // shows that the cycle closes.
    HWND at = list();
    for (int i = 0; i < 12; ++i) {
        for (const ControlLayout& entry : WindowLayout()) {
            // Handles are matched back to layout names; a control outside the layout adds nothing
            // to the order.
            if (c(entry.control) == at) {
                order.push_back(entry.name);
            }
        }
        at = ::GetNextDlgTabItem(window->hwnd(), at, FALSE);
    }
    EXPECT_THAT(order, ElementsAre("ListView1", "PushButton1", "PushButton3", "PushButton5",
                                   "PushButton6", "PushButton2", "PushButton4", "Option1", "Text1",
                                   "PushButton7", "Option5", "ListView1"));
    // Checking a button moves its group's tab stop to it.
    click(Control::Option2);
    click(Control::Option6);
    EXPECT_EQ(::GetNextDlgTabItem(window->hwnd(), c(Control::PushButton4), FALSE),
              c(Control::Option2));
    EXPECT_EQ(::GetNextDlgTabItem(window->hwnd(), c(Control::Option2), FALSE),
              c(Control::Option6));  // the folder field is disabled with Option2
}

// Resource type 24 is RT_MANIFEST, and id 1 is the manifest an executable applies at start. The
// text is searched raw.
TEST_F(WindowTest, TheProgramCarriesTheCommonControls6AndPerMonitorDpiManifest) {
    HRSRC resource = ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr);
    const auto* text = static_cast<const char*>(::LockResource(::LoadResource(nullptr, resource)));
    // SizeofResource gives the length, since the resource text need not end in a NUL.
    const std::string manifest(text, ::SizeofResource(nullptr, resource));
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
    // The manifest is in effect: the common controls are version 6 from the side-by-side
    // store, and the push buttons are theirs (the visual styles), not user32's.
    wchar_t loaded[MAX_PATH] = {};
    ::GetModuleFileNameW(::GetModuleHandleW(L"comctl32.dll"), loaded, MAX_PATH);
    // Lowercased so that the side-by-side folder name matches whatever case the system reports it
    // in.
    std::wstring path = loaded;
    for (wchar_t& ch : path) {
        ch = static_cast<wchar_t>(::towlower(ch));
    }
    EXPECT_NE(path.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."),
              std::wstring::npos)
        << U(loaded);
    // The module that registered the button class tells which library draws the buttons.
    EXPECT_NE(reinterpret_cast<HMODULE>(::GetClassLongPtrW(c(Control::PushButton1), GCLP_HMODULE)),
              ::GetModuleHandleW(L"user32.dll"));
}

// ---------------------------------------------------------------- start-up

TEST_F(WindowTest, FirstStartShowsTheDesignedStateAndTheOneColumn) {
    loadWithOffice();
    EXPECT_EQ(WindowText(window->hwnd()), L"Orrindale");
    EXPECT_TRUE(checked(Control::Option1));
    EXPECT_FALSE(checked(Control::Option2));
    EXPECT_TRUE(checked(Control::Option5));
    EXPECT_FALSE(checked(Control::Option6));
    EXPECT_TRUE(::IsWindowEnabled(c(Control::Text1)));
    // The folder field starts at the desktop folder and ends in a backslash, the same text the
    // form holds.
    const std::string folder = U(WindowText(c(Control::Text1)));
    EXPECT_EQ(folder, form.Text1());
    EXPECT_EQ(folder.rfind(GetDesktopFolder(), 0), 0u);
    EXPECT_EQ(folder.back(), '\\');
    wchar_t header[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = header;
    column.cchTextMax = 64;
    // Asserted, because the header text is only filled when the message succeeds.
    ASSERT_TRUE(::SendMessageW(list(), LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)));
    EXPECT_STREQ(header, L" Publisher File(s)");
    EXPECT_EQ(column.cx, Px(7000, window->dpi()));
    // After start-up the list has exactly one header item and no rows.
    EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(list())), 1);
    EXPECT_EQ(ListView_GetItemCount(list()), 0);
}

TEST_F(WindowTest, TheListCarriesItsTooltip) {
    // Finds the tooltip controls among this thread's windows by class name, since the test holds
    // no handle to them.
    std::vector<HWND> tooltips;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND w, LPARAM out) {
            wchar_t cls[64] = {};
            ::GetClassNameW(w, cls, 64);
            if (std::wstring(cls) == TOOLTIPS_CLASSW) {
                reinterpret_cast<std::vector<HWND>*>(out)->push_back(w);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tooltips));
    std::string tip;
    for (HWND tooltip : tooltips) {
        wchar_t text[512] = {};
        // Looks the tool up by the main window plus the list's handle as its id. Only a tooltip
        // that knows this tool returns text, and the last non-empty text found is kept.
        TTTOOLINFOW info{};
        info.cbSize = sizeof info;
        info.hwnd = window->hwnd();
        info.uId = reinterpret_cast<UINT_PTR>(list());
        info.lpszText = text;
        ::SendMessageW(tooltip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&info));
        if (text[0] != L'\0') {
            tip = U(text);
        }
    }
    EXPECT_EQ(tip, Form1::kListTooltip);
}

TEST_F(WindowTest, StoredSecondSaveOptionDisablesTheFolderFieldAndItsButton) {
    // Stored states are the strings "True" and "False", read back when the form loads.
    store("Option1", "False");
    store("Option2", "True");
    loadWithOffice();
    EXPECT_FALSE(checked(Control::Option1));
    EXPECT_TRUE(checked(Control::Option2));
    EXPECT_FALSE(::IsWindowEnabled(c(Control::Text1)));
    EXPECT_FALSE(::IsWindowEnabled(c(Control::PushButton7)));
}

TEST_F(WindowTest, WithoutOfficeTheChecksShowTheirAdviceAndEndTheProgram) {
    // Without Publisher and Excel, each check shows its advice, Publisher's first, and the form
    // asks the program to end.
    FakeOffice office{clipboard, {.publisherInstalled = false, .excelInstalled = false}};
    form.Form_Load();
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, test::kPublisherAdvice);
    EXPECT_EQ(ui.messages[1].text, test::kExcelAdvice);
    EXPECT_TRUE(ui.ended);
}

// ---------------------------------------------------------------- options

TEST_F(WindowTest, SaveOptionsStoreTheirStateAndSwitchTheFolderField) {
    loadWithOffice();
    // Option1 and Option2 form one group. Checking Option2 unchecks Option1, stores both states at
    // once and disables the folder field and its button; Option1 undoes all of it.
    click(Control::Option2);
    EXPECT_TRUE(checked(Control::Option2));
    EXPECT_FALSE(checked(Control::Option1));
    EXPECT_EQ(stored("Option1"), "False");
    EXPECT_EQ(stored("Option2"), "True");
    EXPECT_FALSE(::IsWindowEnabled(c(Control::Text1)));
    EXPECT_FALSE(::IsWindowEnabled(c(Control::PushButton7)));
    click(Control::Option1);
    EXPECT_EQ(stored("Option1"), "True");
    EXPECT_TRUE(::IsWindowEnabled(c(Control::Text1)));
    EXPECT_TRUE(::IsWindowEnabled(c(Control::PushButton7)));
}

TEST_F(WindowTest, ImportOptionsStoreTheirState) {
    // The import options store their state without the form being loaded first.
    click(Control::Option6);
    EXPECT_TRUE(checked(Control::Option6));
    EXPECT_FALSE(checked(Control::Option5));
    EXPECT_EQ(stored("Option5"), "False");
    EXPECT_EQ(stored("Option6"), "True");
    EXPECT_TRUE(form.Option6());
}

TEST_F(WindowTest, TypingInTheFolderFieldStoresEveryChange) {
    ::SetWindowTextW(c(Control::Text1), L"D:\\Results\\");
    // Every SetWindowTextW counts as typing. The form's field and the stored value follow it at
    // once, including an empty text.
    EXPECT_EQ(form.Text1(), "D:\\Results\\");
    EXPECT_EQ(stored("Output Folder"), "D:\\Results\\");
    ::SetWindowTextW(c(Control::Text1), L"");
    EXPECT_EQ(stored("Output Folder"), "");
}

TEST_F(WindowTest, TheBrowseButtonPutsTheChosenFolderIntoTheField) {
    // The scripted browser answers a folder without a trailing backslash. The field gains one,
    // while the stored last folder keeps the bare path.
    dialogs.folderAnswers = {"C:\\Work"};
    click(Control::PushButton7);
    EXPECT_EQ(U(WindowText(c(Control::Text1))), "C:\\Work\\");
    EXPECT_EQ(stored("LastFolderDot"), "C:\\Work");
}

// ---------------------------------------------------------------- the list

TEST_F(WindowTest, AddFilesListsEveryChosenFile) {
    // A multiple-selection answer is the folder, a NUL, then each name separated by NULs: 19
    // characters (7 + 1 + 5 + 1 + 5). The window joins each name to the folder with a backslash.
    dialogs.openFilesAnswers = {std::string("C:\\docs\0a.pub\0b.pub", 19)};
    click(Control::PushButton1);
    EXPECT_THAT(rows(), ElementsAre("C:\\docs\\a.pub", "C:\\docs\\b.pub"));
    ASSERT_EQ(dialogs.openFilesRequests.size(), 1u);
    // The request must carry exactly these flags and a buffer of 30000 characters.
    EXPECT_EQ(dialogs.openFilesRequests[0].flags, 2621953);
    EXPECT_EQ(dialogs.openFilesRequests[0].bufferSize, 30000u);
}

TEST_F(WindowTest, DeleteRemovesTheSelectedEntryAndOtherKeysNothing) {
    fill({"1", "2", "3"});
    // Row 1 counts from zero, and it is item 2 to the form, whose SelectedItem counts from one.
    ListView_SetItemState(list(), 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(form.ListView1.SelectedItem(), 2);
    ::SendMessageW(list(), WM_KEYDOWN, 'A', 0);
    // A key other than Delete leaves the list as it was.
    EXPECT_THAT(rows(), ElementsAre("1", "2", "3"));
    ::SendMessageW(list(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_THAT(rows(), ElementsAre("1", "3"));
    EXPECT_THAT(form.ListView1.Texts(), ElementsAre("1", "3"));
}

TEST_F(WindowTest, DoubleClickRemovesTheEntryUnderTheMouse) {
    fill({"1", "2", "3"});
    // Row 2 is the third entry, "3". The button goes down and up before the double click, as the
    // mouse would send it.
    const LPARAM at = rowPoint(2);
    ::SendMessageW(list(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(list(), WM_LBUTTONUP, 0, at);
    ::SendMessageW(list(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::SendMessageW(list(), WM_LBUTTONUP, 0, at);
    EXPECT_THAT(rows(), ElementsAre("1", "2"));
}

TEST_F(WindowTest, WhileBusyDeleteDoubleClickAndClearLeaveTheList) {
    fill({"1", "2"});
    ListView_SetItemState(list(), 0, LVIS_SELECTED, LVIS_SELECTED);
    // The hourglass pointer marks the form as busy. Delete, the double click and Clear
    // (PushButton5) are all ignored until the pointer is back to default.
    ui.mode = PointerMode::Hourglass;
    ::SendMessageW(list(), WM_KEYDOWN, VK_DELETE, 0);
    ::SendMessageW(list(), WM_LBUTTONDBLCLK, MK_LBUTTON, rowPoint(0));
    ::SendMessageW(list(), WM_LBUTTONUP, 0, rowPoint(0));
    click(Control::PushButton5);
    EXPECT_THAT(rows(), ElementsAre("1", "2"));
    ui.mode = PointerMode::Default;
    click(Control::PushButton5);
    EXPECT_TRUE(rows().empty());
}

TEST_F(WindowTest, DraggingAnEntryDownTradesPlacesWithEachEntryItPasses) {
    fill({"P", "Q", "R"});
    ::SendMessageW(list(), WM_LBUTTONDOWN, MK_LBUTTON, rowPoint(0));
    // Pressing on a row starts a drag and shows the drag pointer.
    EXPECT_EQ(window->listPointer(), ListPointer::DragImage);
    ::SendMessageW(list(), WM_MOUSEMOVE, MK_LBUTTON, rowPoint(1));
    // Moving onto row 1 swaps the dragged P with Q. Moving on to row 2 then swaps P with R, so P
    // ends last and stays selected: row 2 here, item 3 to the form. Releasing the button restores
    // the arrow.
    EXPECT_THAT(rows(), ElementsAre("Q", "P", "R"));
    ::SendMessageW(list(), WM_MOUSEMOVE, MK_LBUTTON, rowPoint(2));
    ::SendMessageW(list(), WM_LBUTTONUP, 0, rowPoint(2));
    EXPECT_THAT(rows(), ElementsAre("Q", "R", "P"));
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_EQ(form.ListView1.SelectedItem(), 3);
    EXPECT_EQ(window->listPointer(), ListPointer::Arrow);
    // Moving without a button held exchanges nothing.
    ::SendMessageW(list(), WM_MOUSEMOVE, 0, rowPoint(0));
    EXPECT_THAT(rows(), ElementsAre("Q", "R", "P"));
}

TEST_F(WindowTest, FilesDroppedFromExplorerAreAddedAsTheyAre) {
    // Dropped files are added as given, duplicate included, and the .txt file is not filtered out.
    TestDataObject files({L"C:\\a.pub", L"D:\\b.txt", L"C:\\a.pub"});
    IDropTarget* target = window->dropTarget();
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // DragEnter is offered copy, move and link, and it narrows the effect to copy alone.
    ASSERT_EQ(target->DragEnter(&files, MK_LBUTTON, POINTL{10, 10}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));  // read, never moved away
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(target->Drop(&files, MK_LBUTTON, POINTL{10, 10}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_THAT(rows(), ElementsAre("C:\\a.pub", "D:\\b.txt", "C:\\a.pub"));
}

TEST_F(WindowTest, TextDraggedOverTheListCannotBeDropped) {
    // The text object offers no CF_HDROP, so the target refuses it, and DragLeave ends the drag
    // without adding anything.
    TestDataObject text({}, true);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    window->dropTarget()->DragEnter(&text, MK_LBUTTON, POINTL{10, 10}, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    window->dropTarget()->DragLeave();
    EXPECT_TRUE(rows().empty());
}

TEST_F(WindowTest, ADroppedFolderAddsItsPublisherDocumentsLevelByLevel) {
    // From the tree, a.doc and ~$a.pub are left out and b.PUB matches despite its case. Each
    // folder's own files come before those of the level below.
    test::TempFolder tree;
    tree.file("sub/deeper/c.pub");
    tree.file("sub/b.PUB");
    tree.file("a.pub");
    tree.file("a.doc");
    tree.file("~$a.pub");
    const std::string top = tree.path() + "\\a.pub";
    const std::string deep = tree.path() + "\\sub\\b.PUB";
    const std::string deepest = tree.path() + "\\sub\\deeper\\c.pub";
    TestDataObject folder({W(tree.path())});
    DWORD effect = DROPEFFECT_COPY;
    window->dropTarget()->Drop(&folder, MK_LBUTTON, POINTL{10, 10}, &effect);
    EXPECT_THAT(rows(), ElementsAre(top, deep, deepest));
}

// ---------------------------------------------------------------- pointer feedback

TEST_F(WindowTest, ButtonsShowTheCustomPointerAndTheBareWindowTheArrowUnlessBusy) {
    ::SendMessageW(c(Control::PushButton3), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    // Moving over a button sets the custom pointer, and over the bare window the default one. The
    // browse button and the folder field keep the default. Once the form is busy, no mouse move
    // replaces the hourglass.
    EXPECT_EQ(ui.mode, PointerMode::Custom);
    ::SendMessageW(window->hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(ui.mode, PointerMode::Default);
    ::SendMessageW(c(Control::PushButton7), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    ::SendMessageW(c(Control::Text1), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(ui.mode, PointerMode::Default);
    ui.mode = PointerMode::Hourglass;
    ::SendMessageW(c(Control::PushButton1), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    ::SendMessageW(window->hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(ui.mode, PointerMode::Hourglass);
}

TEST_F(WindowTest, TheHourglassCoversEveryControl) {
    // WM_SETCURSOR names each child in its wParam. Returning TRUE means the window set the cursor
    // itself, and the cursor set must be the system wait cursor.
    ui.mode = PointerMode::Hourglass;
    for (Control each : {Control::PushButton1, Control::Text1, Control::ListView1}) {
        EXPECT_TRUE(::SendMessageW(window->hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(c(each)),
                                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
        EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
    }
}

// ---------------------------------------------------------------- skin

TEST_F(WindowTest, WithTheSkinFileFramesAndOptionsTakeTheButtonFaceColour) {
    // Before any skin file exists, the brush answered for an option differs from the button-face
    // brush.
    auto* white = reinterpret_cast<HBRUSH>(::SendMessageW(
        window->hwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(::GetDC(nullptr)),
        reinterpret_cast<LPARAM>(c(Control::Option1))));
    EXPECT_NE(white, ::GetSysColorBrush(COLOR_BTNFACE));
    // Writing x/o.cjs into the program folder, installing the hooks again and loading brings the
    // skin into effect.
    programFolder.file("x/o.cjs", "/* skin */");
    InstallSupportHooks(form, {ui, shell, settings, programFolder.path(), window.get()});
    loadWithOffice();
    for (Control each : {Control::Option1, Control::Option6, Control::Frame2}) {
        // Each control is asked with a DC of the window, which is released after each answer.
        HDC dc = ::GetDC(window->hwnd());
        EXPECT_EQ(reinterpret_cast<HBRUSH>(::SendMessageW(window->hwnd(), WM_CTLCOLORSTATIC,
                                                          reinterpret_cast<WPARAM>(dc),
                                                          reinterpret_cast<LPARAM>(c(each)))),
                  ::GetSysColorBrush(COLOR_BTNFACE));
        ::ReleaseDC(window->hwnd(), dc);
    }
}

// ---------------------------------------------------------------- a run

TEST_F(WindowTest, StartConvertingRunsTheListedDocumentsThroughOfficeAndShowsDone) {
    // Two documents of two pages each, with saved files written to disk. The run must produce
    // exactly one workbook, Converted.xls, in the output folder.
    test::TempFolder files;
    const std::string a = files.file("one.pub");
    const std::string b = files.file("two.pub");
    const std::string out = files.folder("out");
    test::FakeDocument pages;
    pages.push_back({test::FakeShape{1, {}, "p1"}});
    pages.push_back({test::FakeShape{1, {}, "p2"}});
    FakeOffice office{clipboard, {.documents = {{a, pages}, {b, pages}}, .writeSavedFiles = true}};
    form.Form_Load();
    // Clearing the start-up messages leaves only what the run shows.
    ui.messages.clear();
    TestDataObject dropped({W(a), W(b)});
    DWORD effect = DROPEFFECT_COPY;
    // The documents arrive through a drop, and the output folder is typed in with a trailing
    // backslash.
    window->dropTarget()->Drop(&dropped, MK_LBUTTON, POINTL{10, 10}, &effect);
    ::SetWindowTextW(c(Control::Text1), W(out + "\\").c_str());

    // The expectations right after the click need the run to be complete when the click returns.
    click(Control::PushButton2);

    EXPECT_THAT(ui.texts(), ElementsAre("Done."));
    EXPECT_EQ(office.saved.size(), 1u);
    EXPECT_EQ(office.saved.count(out + "\\Converted.xls"), 1u);
    // Afterwards the progress text is back to its idle text and the bar back to zero.
    EXPECT_EQ(form.ProgressText(), Form1::kIdleProgressText);
    EXPECT_EQ(::SendMessageW(c(Control::ProgressBar1), PBM_GETPOS, 0, 0), 0);
}

}  // namespace
}  // namespace orrindale::win32
