/*
 * Carries out the program's user-interface calls on Win32: text conversion, message boxes, the
 * pointer shape, the message loops and program exit. The pointer mode and the custom cursor image
 * are shared state. Setting either one calls refreshPointer, which makes the window under the
 * pointer ask for its cursor again, and windowCursor answers from that same state. processEvents
 * and RunMessageLoop both pass messages through dispatch, so keyboard navigation like a dialog's
 * works in either loop.
 */
#include "ui/win32/win32_user_interface.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "support/error_report.h"
#include "support/temporary_files.h"
#include "support/wide_text.h"

namespace orrindale::win32 {

std::wstring W(const std::string& text) {
    return WideFromUtf8(text);
}

std::string U(const std::wstring& text) {
    return Utf8FromWide(text);
}

// Each CR, LF or CRLF becomes one CRLF, so "a\nb\r\nc\rd" becomes "a\r\nb\r\nc\r\nd"; the LF after
// a CR is skipped, so a CRLF is not doubled.
std::wstring DisplayText(const std::string& text) {
    const std::wstring wide = W(text);
    std::wstring out;
    out.reserve(wide.size() + 8);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide[i];
        if (c == L'\r' || c == L'\n') {
            if (c == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n') {
                ++i;
            }
            out += L"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

Win32UserInterface::Win32UserInterface(std::string applicationTitle)
    : title_(std::move(applicationTitle)) {}

Win32UserInterface::~Win32UserInterface() {
    if (customImage_ != nullptr) {
        ::DestroyCursor(customImage_);
    }
}

MessageAnswer Win32UserInterface::showMessage(const std::string& text, MessageButtons buttons,
                                              MessageIcon icon, const std::string& caption) {
    UINT type = buttons == MessageButtons::YesNo ? MB_YESNO : MB_OK;
    if (icon == MessageIcon::Warning) {
        type |= MB_ICONWARNING;
    }
    // Without a window (before it exists, or once it is gone) the box is modal to the program.
    type |= window_ != nullptr && ::IsWindow(window_) ? MB_APPLMODAL : MB_TASKMODAL;
    const std::wstring body = DisplayText(text);
    const std::wstring title = W(caption.empty() ? title_ : caption);
    const int answer = ::MessageBoxW(window_, body.c_str(), title.c_str(), type);
    switch (answer) {
        case IDYES:
            return MessageAnswer::Yes;
        case IDNO:
            return MessageAnswer::No;
        default:
            // Any other answer, a failed box included, counts as No for a yes/no question and as
            // OK otherwise.
            return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
}

void Win32UserInterface::setPointer(PointerMode mode) {
    // An unchanged mode costs no cursor refresh.
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    refreshPointer();
}

HCURSOR Win32UserInterface::customCursor() const {
    return customImage_ != nullptr ? customImage_ : ::LoadCursorW(nullptr, IDC_HAND);
}

HCURSOR Win32UserInterface::windowCursor() const {
    switch (mode_) {
        case PointerMode::Hourglass:
            return ::LoadCursorW(nullptr, IDC_WAIT);
        case PointerMode::Custom:
            return customCursor();
        case PointerMode::Default:
            break;
    }
    return nullptr;
}

void Win32UserInterface::refreshPointer() const {
    // Nothing is refreshed while the window is hidden or while a window holds the mouse capture,
    // as during a drag.
    if (window_ == nullptr || !::IsWindowVisible(window_) || ::GetCapture() != nullptr) {
        return;
    }
    POINT at{};
    if (!::GetCursorPos(&at)) {
        return;
    }
    HWND under = ::WindowFromPoint(at);
    // Only the window or one of its children is asked; a WM_SETCURSOR shaped like a mouse move
    // makes the new shape show without waiting for the pointer to move.
    if (under != nullptr && (under == window_ || ::IsChild(window_, under))) {
        ::SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    }
}

void Win32UserInterface::dispatch(MSG& message) const {
    // Tab, Shift+Tab and the arrow keys of the option groups move the focus as in a dialog.
    if (window_ != nullptr && ::IsDialogMessageW(window_, &message)) {
        return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

void Win32UserInterface::processEvents() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT is posted again rather than consumed, so the outer GetMessageW loop in
        // RunMessageLoop still ends.
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));  // for the outer loop
            return;
        }
        dispatch(message);
    }
}

void Win32UserInterface::waitForEvents(std::chrono::milliseconds limit) {
    // A negative limit counts as zero; MWMO_INPUTAVAILABLE returns at once when input is already
    // queued, and pending messages are handled either way.
    const auto ms = limit.count() < 0 ? 0 : limit.count();
    ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(ms), QS_ALLINPUT,
                                  MWMO_INPUTAVAILABLE);
    processEvents();
}

void Win32UserInterface::endProgram() {
    // A workbook half written goes with the program, and an old one set aside returns.
    RemovePendingTemporaryFiles();
    // ExitProcess runs no destructors, so buffered output is flushed first.
    std::fflush(nullptr);
    ::ExitProcess(0);
}

void Win32UserInterface::loadCustomPointerImage(const std::string& cursorFile) {
    const std::wstring path = W(cursorFile);
    // The existence check separates a missing file from one that is not a cursor.
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        throw std::runtime_error("File not found");
    }
    auto* cursor = static_cast<HCURSOR>(
        ::LoadImageW(nullptr, path.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    if (cursor == nullptr) {
        throw std::runtime_error("Invalid picture");
    }
    // The old image is destroyed only after the new one has loaded, so a failed load keeps the
    // previous pointer.
    if (customImage_ != nullptr) {
        ::DestroyCursor(customImage_);
    }
    customImage_ = cursor;
    refreshPointer();
}

int RunMessageLoop(const Win32UserInterface& ui) {
    MSG message;
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and either ends the loop; the result is
    // the WM_QUIT's wParam.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ui.dispatch(message);
    }
    return static_cast<int>(message.wParam);
}

// Any exception from the handler becomes a warning box with its description, and a failure of that
// box is swallowed as well.
void Guarded(UserInterface& ui, const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        try {
            ui.showMessage(DescribeFailure(std::current_exception()), MessageButtons::Ok,
                           MessageIcon::Warning, "Application Error");
        } catch (...) {
            // Nothing may cross the window procedure.
        }
    }
}

}  // namespace orrindale::win32
