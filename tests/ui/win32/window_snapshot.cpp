// Shows the real Win32 window with the sample documents listed, for the documentation's picture
// (scripts/windows-screenshot.sh takes it under Wine and Xvfb). Not a test. Message boxes are
// answered at once, since nobody is there to close them, and the Office checks are left out:
// the picture shows the window as it looks on a computer with Office.
//   window_snapshot_win32 <seconds to stay> [document ...]
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <cstdio>
#include <string>

#include "conversion/publisher1.h"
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
    void processEvents() override { real_.processEvents(); }
    void endProgram() override { real_.endProgram(); }

  private:
    win32::Win32UserInterface& real_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_snapshot_win32 <seconds> [document ...]\n");
        return 2;
    }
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
    if (argc > 2) {
        for (int i = 2; i < argc; ++i) {
            form.ListView1.Add(win32::U(argv[i]));
        }
    } else {
        form.PushButton6_Click();  // "Load Sample/Example Files"
    }
    window.showCentred();
    // The client area on the screen: without a window manager nobody draws the frame.
    RECT r{};
    ::GetClientRect(window.hwnd(), &r);
    ::MapWindowPoints(window.hwnd(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    std::fflush(stdout);
    ::SetTimer(nullptr, 0, static_cast<UINT>(_wtoi(argv[1])) * 1000,
               [](HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(0); });
    win32::RunMessageLoop(realUi);
    return 0;
}
