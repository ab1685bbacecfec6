// What the toolkit-free core needs from the window system. The Qt layer implements these;
// tests replace them with scripted doubles, so no test ever blocks on a modal dialog.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orrindale {

// The main window's pointer mode; the numbers are the window system's pointer values.
enum class PointerMode { Default = 0, Hourglass = 11, Custom = 99 };

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Warning };
enum class MessageAnswer { Ok, Yes, No };

// Message boxes, the window's pointer, pending events and the end of the program.
class UserInterface {
  public:
    virtual ~UserInterface() = default;

    // A modal message box. An empty caption means the application title (SetAppTitle).
    virtual MessageAnswer showMessage(const std::string& text, MessageButtons buttons,
                                      MessageIcon icon, const std::string& caption = {}) = 0;

    // Sets the application title that captions message boxes given no caption of their own.
    virtual void setApplicationTitle(const std::string& title) { (void)title; }

    virtual PointerMode pointer() const = 0;
    virtual void setPointer(PointerMode mode) = 0;

    // Lets the window handle everything that is pending (input, painting), then returns.
    virtual void processEvents() = 0;
    // Handles events as they arrive for at most `limit`; returns early when there was nothing
    // left to wait for. The default just processes what is pending.
    virtual void waitForEvents(std::chrono::milliseconds limit) {
        (void)limit;
        processEvents();
    }

    // Ends the program at once, without the window's unload handling.
    virtual void endProgram() = 0;

    // A line for the program's log (standard error): what the user may want to know but no
    // message box of the window is meant to say.
    virtual void log(const std::string& line) {
        std::fprintf(stderr, "orrindale: %s\n", line.c_str());
    }
};

// The file-open dialog's failure when the chosen names do not fit its name buffer.
class FileDialogBufferTooSmall : public std::runtime_error {
  public:
    FileDialogBufferTooSmall() : std::runtime_error("Buffer too small") {}
    static constexpr int kNumber = 20476;
};

struct OpenFilesRequest {
    std::string title;
    std::string filter;  // "Description|pattern|", the common dialog's form
    long flags = 0;      // OFN_* flags as the common dialog takes them
    std::size_t bufferSize = 30000;
};

// The modal dialogs.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // The common dialog's result text: "" on cancel, one full path, or the folder followed by
    // the chosen names, separated by NUL characters. Throws FileDialogBufferTooSmall when the
    // result does not fit the buffer.
    virtual std::string openFiles(const OpenFilesRequest& request) = 0;
    // The chosen folder, or "" on cancel.
    virtual std::string browseForFolder(const std::string& title,
                                        const std::string& initialFolder) = 0;
    // An input prompt; "" when cancelled (as VB's InputBox answers).
    virtual std::string inputBox(const std::string& prompt, const std::string& title,
                                 const std::string& defaultAnswer) = 0;
};

// The desktop found no program to open a document, folder or web address, or that program
// failed; the text names what could not be opened, so the user can open it by hand.
class ShellOpenError : public std::runtime_error {
  public:
    explicit ShellOpenError(const std::string& target)
        : std::runtime_error("Could not open " + target), target_(target) {}
    const std::string& target() const { return target_; }

  private:
    std::string target_;
};

// The shell: opening a document, folder or web address, and starting a program.
class Shell {
  public:
    virtual ~Shell() = default;
    // The shell's open verb (xdg-open / QDesktopServices on Linux). Throws ShellOpenError when
    // nothing could open the target; the program does not wait for what opened it.
    virtual void open(const std::string& target) = 0;
    // Starts a program with a command line and does not wait for it; throws when it cannot start.
    virtual void start(const std::string& commandLine) = 0;
};

}  // namespace orrindale
