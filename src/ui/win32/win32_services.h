// The Win32 implementations of the dialogs, the shell, the clipboard and the settings store.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "support/clipboard.h"
#include "support/settings.h"
#include "support/user_interface.h"
#include "ui/win32/win32_user_interface.h"

namespace orrindale::win32 {

// "Description|pattern|..." (the common dialog control's form) as GetOpenFileNameW takes it:
// NUL-separated pairs ending in two NULs.
std::wstring OpenFileFilter(const std::string& commonDialogFilter);
// The name buffer GetOpenFileNameW filled, in the common dialog control's one-text form: the
// path of one file, or the folder and the names separated by NULs.
std::string CommonDialogText(const wchar_t* buffer, std::size_t bufferSize);

class Win32Dialogs final : public Dialogs {
  public:
    explicit Win32Dialogs(const Win32UserInterface& ui) : ui_(ui) {}

    // GetOpenFileNameW with the request's flags, filter, title and a buffer of its size.
    std::string openFiles(const OpenFilesRequest& request) override;
    // The shell's folder browser; its callback selects the starting folder.
    std::string browseForFolder(const std::string& title,
                                const std::string& initialFolder) override;
    // A small modal prompt: the text, an answer field holding the default, OK and Cancel.
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultAnswer) override;

  private:
    const Win32UserInterface& ui_;
};

// The shell's open verb and program start.
class Win32Shell final : public Shell {
  public:
    explicit Win32Shell(const Win32UserInterface& ui) : ui_(ui) {}
    // ShellExecuteW with the default verb, working folder C:\, shown; the answer is not
    // examined. Surrounding double quotes are removed first.
    void open(const std::string& target) override;
    // CreateProcessW with the command line in a minimized window that takes the focus; does not
    // wait. Throws "File not found" when the program cannot be started.
    void start(const std::string& commandLine) override;

  private:
    const Win32UserInterface& ui_;
};

// The system clipboard. Shapes travel under a private registered format in their encoded form,
// with their plain text beside them for other programs.
class Win32Clipboard final : public Clipboard {
  public:
    static constexpr const wchar_t* kShapesFormatName = L"Orrindale Shapes";
    Win32Clipboard();
    ~Win32Clipboard() override;
    Win32Clipboard(const Win32Clipboard&) = delete;
    Win32Clipboard& operator=(const Win32Clipboard&) = delete;

    void clear() override;
    void setShapes(const office::ShapeClip& clip) override;
    std::optional<office::ShapeClip> shapes() const override;

  private:
    HWND owner_ = nullptr;  // a message-only window: SetClipboardData needs an owner
    UINT format_ = 0;
};

// GetSetting and SaveSetting's per-user registry area:
// HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<application>\<section>, text values.
// A value that cannot be read counts as missing; a write that fails is left for the next one.
class RegistrySettingsStore final : public SettingsStore {
  public:
    static constexpr const wchar_t* kRoot = L"Software\\VB and VBA Program Settings";
    std::optional<std::string> read(const std::string& application, const std::string& section,
                                    const std::string& key) const override;
    void write(const std::string& application, const std::string& section, const std::string& key,
               const std::string& value) override;
};

}  // namespace orrindale::win32
