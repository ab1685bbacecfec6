/*
 * Waits on a background thread for a visible standard dialog (class "#32770") of this process with
 * an exact title, then hands its window to the callback. The constructor starts polling every 50
 * ms; the destructor joins, so it blocks until the callback returned or 60 seconds passed.
 */
#include "ui/win32/dialog_watcher.h"

#include <chrono>

namespace orrindale::test {

std::wstring WindowText(HWND window) {
    // One extra character leaves room for the terminating nul that GetWindowTextW writes.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    // Trims to the characters actually copied, which can be fewer than the length asked for first.
    text.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
    return text;
}

namespace {

struct Search {
    const std::wstring* title;
    HWND found;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t cls[64] = {};
    ::GetClassNameW(window, cls, 64);
    if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) &&
        std::wstring(cls) == L"#32770" && WindowText(window) == *search->title) {
        search->found = window;
        // FALSE stops EnumWindows at the first match.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

DialogWatcher::DialogWatcher(std::wstring title, std::function<void(HWND)> answer)
    : title_(std::move(title)), answer_(std::move(answer)) {
    thread_ = std::thread([this] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            Search search{&title_, nullptr};
            ::EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let it settle
                // Set before the callback runs, so it is already true while the dialog is being
                // answered.
                found_ = true;
                answer_(search.found);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

DialogWatcher::~DialogWatcher() {
    thread_.join();
}

}  // namespace orrindale::test
