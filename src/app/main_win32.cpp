// Orrindale on Windows: the main window in Win32 and the common controls. Start-up creates the
// window's services, lets the window load (which may end the program when Excel cannot be
// started) and shows it centred.
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <string>

#include "conversion/publisher1.h"
#include "office/com/com_automation.h"
#include "ui/form1.h"
#include "ui/support_hooks.h"
#include "ui/win32/main_window.h"
#include "ui/win32/win32_services.h"
#include "ui/win32/win32_user_interface.h"

#ifdef ORRINDALE_HAVE_OFFICE_SERVERS
#include "office/servers.h"
#endif

namespace {

// The folder of the running program, without a trailing backslash.
std::string ProgramFolder() {
    std::wstring path(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    const std::size_t slash = path.find_last_of(L"\\/");
    return orrindale::win32::U(slash == std::wstring::npos ? std::wstring()
                                                           : path.substr(0, slash));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace orrindale;
    // Single-threaded apartment: drops from Explorer, the shell's dialogs and Office's COM.
    if (FAILED(::OleInitialize(nullptr))) {
        return 1;
    }
    INITCOMMONCONTROLSEX controls{
        sizeof(INITCOMMONCONTROLSEX),
        ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    const std::string programFolder = ProgramFolder();
    win32::Win32UserInterface ui(Form1::kProductName);
    win32::Win32Dialogs dialogs(ui);
    win32::Win32Shell shell(ui);
    win32::Win32Clipboard clipboard;
    win32::RegistrySettingsStore settings;
#ifdef ORRINDALE_HAVE_OFFICE_SERVERS
    // Office through COM where it is installed, the program's own servers where it is not.
    office::RegisterServersForMissingOffice(clipboard);
#else
    office::com::InstallComFallback();  // Publisher.Application and Excel.Application via COM
#endif
    Publisher1 publisher(ui, clipboard);

    Form1 form(Form1Services{ui, dialogs, shell, settings, clipboard, publisher, programFolder});
    form.startupHooks().loadCustomPointerImage = [&ui](const std::string& cursorFile) {
        ui.loadCustomPointerImage(cursorFile);
    };

    win32::MainWindow window(form, ui, programFolder);
    window.setCustomCursor([&ui] { return ui.customCursor(); });
    ui.setWindow(window.hwnd());
    InstallSupportHooks(form, {ui, shell, settings, programFolder, &window});

    form.Form_Load();  // ends the program here when Excel cannot be started
    window.showCentred();
    const int code = win32::RunMessageLoop(ui);
    ::OleUninitialize();
    return code;
}
