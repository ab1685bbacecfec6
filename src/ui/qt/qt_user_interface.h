// Message boxes, the window's pointer, pending events and the end of the program, in Qt.
#pragma once

#include <QCursor>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <string>

#include "support/user_interface.h"

namespace orrindale::qt {

// Converts the program's line breaks (CR LF, or a bare CR as in some prompts) to Qt's.
QString DisplayText(const std::string& text);

// Widens a message box so that the window manager has room for its whole title beside the
// frame's icon and buttons, also when its text is as short as "Done.".
void WidenForTitle(QMessageBox& box);
// The least width WidenForTitle gives a box with this title.
int MessageBoxWidthForTitle(const QString& title);

class QtUserInterface final : public UserInterface {
  public:
    explicit QtUserInterface(std::string applicationTitle);

    // The window that owns the message boxes and shows the pointer.
    void setWindow(QWidget* window);

    MessageAnswer showMessage(const std::string& text, MessageButtons buttons, MessageIcon icon,
                              const std::string& caption = {}) override;
    void setApplicationTitle(const std::string& title) override { title_ = title; }
    const std::string& applicationTitle() const { return title_; }

    PointerMode pointer() const override { return mode_; }
    void setPointer(PointerMode mode) override;

    void processEvents() override;
    // Sleeps on the event queue until the limit, handling every event as it comes, so a pause
    // costs no processor time.
    void waitForEvents(std::chrono::milliseconds limit) override;
    // Ends the process at once: no handler runs any more, nothing is saved (settings are
    // written when they change).
    [[noreturn]] void endProgram() override;

    // Loads a Windows cursor file (.cur) as the custom pointer image, with its hot spot.
    // Throws when the file is no readable image.
    void loadCustomPointerImage(const std::string& cursorFile);
    bool hasCustomPointerImage() const { return hasCustomImage_; }
    // What the custom mode shows: the loaded image, else the hand.
    QCursor customCursor() const;

  private:
    void applyWindowCursor();

    std::string title_;
    QPointer<QWidget> window_;
    PointerMode mode_ = PointerMode::Default;
    bool busyOverride_ = false;
    bool hasCustomImage_ = false;
    QCursor customImage_;
};

// Reads a cursor or icon file into a QCursor (the hot spot of a .cur is honoured). Throws
// std::runtime_error("Invalid picture") when the file holds no readable image.
QCursor LoadCursorFile(const std::string& path);

}  // namespace orrindale::qt
