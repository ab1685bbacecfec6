// The Qt implementations of the dialogs, the shell, the clipboard and the settings store.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/clipboard.h"
#include "support/settings.h"
#include "support/user_interface.h"

namespace orrindale::qt {

class QtUserInterface;

// The file-open dialog's answer in the common dialog's one-text form: "" for none, the path
// for one file, else the folder, a NUL, and the names separated by NULs. Throws
// FileDialogBufferTooSmall when the text and its terminating NUL do not fit `bufferSize`.
std::string CommonDialogText(const std::vector<std::string>& chosenPaths, std::size_t bufferSize);
// "Description|pattern|Description|pattern|" to Qt's name filters ("Description (pattern)").
QStringList NameFilters(const std::string& commonDialogFilter);

class QtDialogs final : public Dialogs {
  public:
    explicit QtDialogs(const QtUserInterface& ui) : ui_(ui) {}
    void setParentWindow(QWidget* window) { parent_ = window; }

    std::string openFiles(const OpenFilesRequest& request) override;
    std::string browseForFolder(const std::string& title,
                                const std::string& initialFolder) override;
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultAnswer) override;

  private:
    const QtUserInterface& ui_;
    QPointer<QWidget> parent_;
};

// The shell's open verb is the desktop's default handler: xdg-open where there is one, else
// Qt's desktop services (ShellExecute on Windows).
class QtShell final : public Shell {
  public:
    // The opener is xdg-open when it is on the PATH (not on Windows).
    QtShell();
    // `opener`: the program and leading arguments the target is appended to; empty uses Qt's
    // desktop services. `wait`: how long the opener may take to say it failed.
    QtShell(QStringList opener, std::chrono::milliseconds wait);

    // A web address opens in the browser; anything else is taken as a local file or folder.
    // Surrounding double quotes (as a command line would carry them) are removed first. Throws
    // ShellOpenError when the opener cannot start or reports a failure within the wait (no
    // browser or file manager); an opener still running then has started the program.
    void open(const std::string& target) override;
    // Starts the program named first in the command line, with the rest as its arguments, and
    // does not wait. No shell is involved, so nothing in the line is interpreted.
    void start(const std::string& commandLine) override;

  private:
    QStringList opener_;
    std::chrono::milliseconds wait_;
};

// The system clipboard. Shapes travel under a private mime type in their encoded form, with
// their plain text beside them for other programs.
class QtClipboard final : public Clipboard {
  public:
    static constexpr const char* kShapesMimeType = "application/x-orrindale-shapes";
    void clear() override;
    void setShapes(const office::ShapeClip& clip) override;
    std::optional<office::ShapeClip> shapes() const override;
};

// The per-user settings: an INI file per application name (<config>/<application>/Orrindale.ini),
// one group per section (on Windows the window is Win32, with a registry store of its own). A
// damaged or unreadable file reads as missing keys and never stops the program; so does one that is
// not a regular file (a FIFO, a device), which is never opened. A write that cannot be stored
// throws SettingsWriteError.
class QtSettingsStore final : public SettingsStore {
  public:
    // The user's own store: an INI file in the configuration folder (~/.config).
    QtSettingsStore();
    // INI files under another root folder, for tests.
    explicit QtSettingsStore(QString rootFolder);

    std::optional<std::string> read(const std::string& application, const std::string& section,
                                    const std::string& key) const override;
    void write(const std::string& application, const std::string& section, const std::string& key,
               const std::string& value) override;

    QString fileFor(const std::string& application) const;

  private:
    // False for a settings file that exists but is not a regular file.
    bool usableFile(const QString& file) const;

    QString root_;
};

}  // namespace orrindale::qt
