// Answers the system's modal dialogs from a second thread, as a user would: it waits for a
// dialog of this process with a given title, lets the test read and fill it, then closes it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

namespace orrindale::test {

// The text of a window or dialog item.
std::wstring WindowText(HWND window);

class DialogWatcher {
  public:
    // `answer` runs on the watcher's thread with the dialog once it is shown; it fills the
    // dialog and posts the closing command. Gives up after a minute.
    DialogWatcher(std::wstring title, std::function<void(HWND)> answer);
    ~DialogWatcher();
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;
    bool found() const { return found_; }

  private:
    std::wstring title_;
    std::function<void(HWND)> answer_;
    bool found_ = false;
    std::thread thread_;
};

}  // namespace orrindale::test
