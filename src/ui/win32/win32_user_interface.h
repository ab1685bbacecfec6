// Message boxes, the window's pointer, pending events and the end of the program, in Win32.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "support/user_interface.h"

namespace orrindale::win32 {

std::wstring W(const std::string& text);
std::string U(const std::wstring& text);

// The program's line breaks (CR LF, or the bare CR of some prompts) as controls draw them (CR LF).
std::wstring DisplayText(const std::string& text);

class Win32UserInterface final : public UserInterface {
  public:
    explicit Win32UserInterface(std::string applicationTitle);
    ~Win32UserInterface() override;
    Win32UserInterface(const Win32UserInterface&) = delete;
    Win32UserInterface& operator=(const Win32UserInterface&) = delete;

    // The main window: it owns the message boxes, shows the pointer and takes the Tab key.
    void setWindow(HWND window) { window_ = window; }
    HWND window() const { return window_; }

    MessageAnswer showMessage(const std::string& text, MessageButtons buttons, MessageIcon icon,
                              const std::string& caption = {}) override;
    void setApplicationTitle(const std::string& title) override { title_ = title; }
    const std::string& applicationTitle() const { return title_; }

    PointerMode pointer() const override { return mode_; }
    void setPointer(PointerMode mode) override;

    void processEvents() override;
    void waitForEvents(std::chrono::milliseconds limit) override;
    // Ends the process at once: no handler runs any more, nothing is saved (settings are
    // written when they change).
    [[noreturn]] void endProgram() override;

    // Loads a Windows cursor file as the custom pointer image; throws when it cannot.
    void loadCustomPointerImage(const std::string& cursorFile);
    bool hasCustomPointerImage() const { return customImage_ != nullptr; }
    // What the custom mode shows: the loaded image, else the system's hand.
    HCURSOR customCursor() const;
    // The cursor the window shows now for its own surface (nullptr: the control's own).
    HCURSOR windowCursor() const;
    // Sets the pointer under the mouse again after a mode change.
    void refreshPointer() const;

    // Translates and dispatches one message, giving the main window its keyboard navigation.
    void dispatch(MSG& message) const;

  private:
    std::string title_;
    HWND window_ = nullptr;
    PointerMode mode_ = PointerMode::Default;
    HCURSOR customImage_ = nullptr;
};

// Runs the message loop until the program ends; the exit code of WM_QUIT.
int RunMessageLoop(const Win32UserInterface& ui);

// Runs an event handler; a failure that escapes a handler without a trap of its own is shown
// in the error box instead of ending the program (or crossing the window procedure).
void Guarded(UserInterface& ui, const std::function<void()>& handler);

}  // namespace orrindale::win32
