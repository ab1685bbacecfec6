// Shows the real Win32 window with the sample documents listed, for the documentation's pictures
// (scripts/windows-screenshot.sh takes them under Wine and Xvfb). Not a test. Message boxes are
// answered at once, since nobody is there to close them, and the Office checks are left out.
//   window_snapshot_win32 <seconds to stay> [document ...]
//   window_snapshot_win32 --converting <seconds to hold> <output folder> document ...
//   window_snapshot_win32 --prompt <seconds to stay>     (the folder search's extension prompt)
// The second form converts the documents with the program's own Publisher and Excel servers (as
// on a computer without Office) and holds the window still half-way through the run, so the
// picture shows a conversion in progress.
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <cstdio>
#include <functional>
#include <string>

#include "conversion/publisher1.h"
#include "filelist/add_folder.h"
#ifdef ORRINDALE_HAVE_OFFICE_SERVERS
#include "office/servers.h"
#endif
#include "ui/form1.h"
#include "ui/support_hooks.h"
#include "ui/win32/main_window.h"
#include "ui/win32/win32_services.h"
#include "ui/win32/win32_user_interface.h"

namespace {

using namespace orrindale;

class SnapshotUi final : public UserInterface {
  public:
    explicit SnapshotUi(win32::Win32UserInterface& real) : real_(real) {}
    MessageAnswer showMessage(const std::string& text, MessageButtons, MessageIcon,
                              const std::string&) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return MessageAnswer::No;
    }
    void setApplicationTitle(const std::string& title) override {
        real_.setApplicationTitle(title);
    }
    PointerMode pointer() const override { return real_.pointer(); }
    void setPointer(PointerMode mode) override { real_.setPointer(mode); }
    void processEvents() override {
        real_.processEvents();
        if (onProcessEvents) {
            onProcessEvents();
        }
    }
    void endProgram() override { real_.endProgram(); }
    std::function<void()> onProcessEvents;

  private:
    win32::Win32UserInterface& real_;
};

}  // namespace

// The window's client area on the screen, for the script to cut out: without a window manager
// nobody draws the frame.
void printClientRect(HWND hwnd) {
    RECT r{};
    ::GetClientRect(hwnd, &r);
    ::MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    std::fflush(stdout);
}

int wmain(int argc, wchar_t** argv) {
    const bool converting = argc >= 2 && std::wstring(argv[1]) == L"--converting";
    if (argc < 2 || (converting && argc < 5)) {
        std::fprintf(stderr,
                     "usage: window_snapshot_win32 <seconds> [document ...]\n"
                     "       window_snapshot_win32 --converting <seconds> <folder> document ...\n");
        return 2;
    }
#ifndef ORRINDALE_HAVE_OFFICE_SERVERS
    if (converting) {
        std::fprintf(stderr, "built without the program's own Office servers\n");
        return 2;
    }
#endif
    ::OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{
        sizeof(INITCOMMONCONTROLSEX),
        ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    const std::string programFolder = win32::U(path.substr(0, path.find_last_of(L'\\')));

    win32::Win32UserInterface realUi(Form1::kProductName);
    SnapshotUi ui(realUi);
    win32::Win32Dialogs dialogs(realUi);
    win32::Win32Shell shell(realUi);
    win32::Win32Clipboard clipboard;
    MemorySettingsStore settings;
#ifdef ORRINDALE_HAVE_OFFICE_SERVERS
    if (converting) {
        ::SetEnvironmentVariableW(L"ORRINDALE_OWN_OFFICE_SERVERS", L"1");
        office::RegisterServersForMissingOffice(clipboard);
    }
#endif
    Publisher1 publisher(ui, clipboard);
    Form1 form(Form1Services{ui, dialogs, shell, settings, clipboard, publisher, programFolder});
    form.startupHooks().loadCustomPointerImage = [&realUi](const std::string& cursorFile) {
        realUi.loadCustomPointerImage(cursorFile);
    };
    win32::MainWindow window(form, ui, programFolder);
    window.setCustomCursor([&realUi] { return realUi.customCursor(); });
    realUi.setWindow(window.hwnd());
    InstallSupportHooks(form, {ui, shell, settings, programFolder, &window});
    StartupHooks& hooks = form.startupHooks();
    hooks.checkPublisherInstalled = nullptr;
    hooks.checkExcelInstalled = nullptr;
    hooks.maybeOpenHomePage = nullptr;

    form.Form_Load();
    if (std::wstring(argv[1]) == L"--prompt") {
        // The extension prompt of "Add All Publisher File(s) In Folder" over the window; its
        // screen rectangle is printed after a second, and it is cancelled after the seconds given.
        window.showCentred();
        static UINT hold = 0;
        hold = argc > 2 ? static_cast<UINT>(_wtoi(argv[2])) * 1000 : 5000;
        ::SetTimer(nullptr, 0, 1000, [](HWND, UINT, UINT_PTR id, DWORD) {
            ::KillTimer(nullptr, id);
            RECT r{};
            ::GetWindowRect(::GetActiveWindow(), &r);
            std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
            std::fflush(stdout);
            ::SetTimer(nullptr, 0, hold, [](HWND, UINT, UINT_PTR later, DWORD) {
                ::KillTimer(nullptr, later);
                ::PostMessageW(::GetActiveWindow(), WM_COMMAND, IDCANCEL, 0);
            });
        });
        dialogs.inputBox(kExtensionPrompt, "", "pub");
        return 0;
    }
    if (converting) {
        form.setText1(win32::U(argv[3]));
        for (int i = 4; i < argc; ++i) {
            form.ListView1.Add(win32::U(argv[i]));
        }
        window.showCentred();
        const DWORD hold = static_cast<DWORD>(_wtoi(argv[2])) * 1000;
        bool held = false;
        ui.onProcessEvents = [&] {
            if (held || form.ProgressValue() <= 50) {
                return;
            }
            held = true;
            printClientRect(window.hwnd());
            for (const DWORD start = ::GetTickCount(); ::GetTickCount() - start < hold;) {
                realUi.processEvents();
                ::Sleep(20);
            }
        };
        form.setOption6(true);  // one workbook per document
        form.PushButton2_Click();
        return held ? 0 : 1;
    }
    if (argc > 2) {
        for (int i = 2; i < argc; ++i) {
            form.ListView1.Add(win32::U(argv[i]));
        }
    } else {
        form.PushButton6_Click();  // "Load Sample/Example Files"
    }
    window.showCentred();
    printClientRect(window.hwnd());
    ::SetTimer(nullptr, 0, static_cast<UINT>(_wtoi(argv[1])) * 1000,
               [](HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(0); });
    win32::RunMessageLoop(realUi);
    return 0;
}
