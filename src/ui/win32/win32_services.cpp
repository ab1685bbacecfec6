/*
 * Connects the program's dialog, shell, clipboard and settings interfaces to Win32. The file and
 * folder dialogs and the input prompt are owned by the window that ui_ reports. The prompt builds
 * its dialog template in memory and exchanges text with its procedure through a PromptState. The
 * clipboard is opened through OpenedClipboard only for the length of one call, and it stores
 * shapes in a registered format beside a plain-text copy. The settings store reads and writes text
 * values under a per-user registry key built from the application and section names.
 */
#include "ui/win32/win32_services.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "office/shape_codec.h"

namespace orrindale::win32 {

namespace {

// Control ids of the prompt's text and answer field, used both in the template and by PromptProc
// to find the controls.
constexpr int kPromptText = 100;
constexpr int kPromptAnswer = 101;

}  // namespace

// ---- Dialogs

std::wstring OpenFileFilter(const std::string& commonDialogFilter) {
    // Example: "Text|*.txt" gains a closing bar, its bars become NULs giving "Text\0*.txt\0", and
    // the extra NUL below ends the list; an empty filter becomes a lone NUL, which with the
    // string's terminator still makes two.
    std::wstring filter = W(commonDialogFilter);
    if (!filter.empty() && filter.back() != L'|') {
        filter += L'|';
    }
    for (wchar_t& c : filter) {
        if (c == L'|') {
            c = L'\0';
        }
    }
    filter += L'\0';  // the list ends with two NULs (the string's own is the second)
    return filter;
}

std::string CommonDialogText(const wchar_t* buffer, std::size_t bufferSize) {
    // The parts end at a double NUL (or at the buffer's end).
    std::size_t end = 0;
    // Stops at the first NUL that is followed by another NUL, so the single NULs between a folder
    // and its names stay; "C:\a\0x\0y\0\0" yields "C:\a\0x\0y", and a single path yields just the
    // path.
    while (end < bufferSize &&
           !(buffer[end] == L'\0' && (end + 1 >= bufferSize || buffer[end + 1] == L'\0'))) {
        ++end;
    }
    return U(std::wstring(buffer, end));
}

std::string Win32Dialogs::openFiles(const OpenFilesRequest& request) {
    // At least two characters, room for an empty name and its terminator; the dialog writes the
    // chosen names into this buffer.
    std::vector<wchar_t> names(request.bufferSize < 2 ? 2 : request.bufferSize, L'\0');
    const std::wstring filter = OpenFileFilter(request.filter);
    const std::wstring title = W(request.title);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = ui_.window();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = names.data();
    ofn.nMaxFile = static_cast<DWORD>(names.size());
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = static_cast<DWORD>(request.flags);
    if (::GetOpenFileNameW(&ofn)) {
        return CommonDialogText(names.data(), names.size());
    }
    // GetOpenFileNameW returns zero both on cancel and on failure; a zero extended error is the
    // cancel case, which yields an empty text.
    const DWORD failure = ::CommDlgExtendedError();
    if (failure == 0) {
        return {};  // cancelled
    }
    // A selection whose names overflow the buffer gets its own exception type, so the caller can
    // tell it apart from other failures.
    if (failure == FNERR_BUFFERTOOSMALL) {
        throw FileDialogBufferTooSmall();
    }
    throw std::runtime_error("The file dialog failed (error " + std::to_string(failure) + ")");
}

namespace {

int CALLBACK BrowseCallbackProc(HWND dialog, UINT message, LPARAM, LPARAM data) {
    // Selects the starting folder once the dialog is ready; a folder that is gone is ignored.
    if (message == BFFM_INITIALIZED && data != 0) {
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    }
    return 0;
}

}  // namespace

std::string Win32Dialogs::browseForFolder(const std::string& title,
                                          const std::string& initialFolder) {
    const std::wstring wideTitle = W(title);
    const std::wstring start = W(initialFolder);
    BROWSEINFOW info{};
    info.hwndOwner = ui_.window();
    info.lpszTitle = wideTitle.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseCallbackProc;
    // The callback receives a pointer to start's characters, which stays valid because start
    // outlives the modal SHBrowseForFolderW call; an empty folder passes 0, so nothing is
    // selected.
    info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
    if (chosen == nullptr) {
        return {};
    }
    // Room for paths longer than MAX_PATH; when no file-system path can be obtained, result stays
    // empty.
    std::vector<wchar_t> path(MAX_PATH * 4, L'\0');
    std::string result;
    if (::SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()),
                                GPFIDL_DEFAULT)) {
        result = U(path.data());  // cut at the first NUL
    }
    ::CoTaskMemFree(chosen);
    return result;
}

namespace {

// A dialog template built in memory, so the prompt needs no resource file.
class DialogTemplate {
  public:
    // Writes the DLGTEMPLATE header as 16-bit words: the style in two halves, the extended style,
    // the item count, the position and size, then an empty menu, class and title, then the point
    // size and face name that DS_SETFONT calls for.
    DialogTemplate(DWORD style, short cx, short cy, const wchar_t* font, WORD pointSize) {
        put(style & 0xFFFF);
        put(style >> 16);
        put(0);
        put(0);  // extended style
        put(0);  // item count, set by item()
        put(0);
        put(0);  // x, y
        put(static_cast<WORD>(cx));
        put(static_cast<WORD>(cy));
        put(0);  // no menu
        put(0);  // default class
        put(0);  // no caption (set at WM_INITDIALOG)
        put(pointSize);
        text(font);
    }
    // `caption` is a button's label (a button without one shows blank).
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
              const wchar_t* caption = L"") {
        // Each item must start on a DWORD boundary, counted in words from the template's start, so
        // an odd count gets one padding word.
        while (words_.size() % 2 != 0) {
            put(0);  // DWORD alignment
        }
        style |= WS_CHILD | WS_VISIBLE;
        put(style & 0xFFFF);
        put(style >> 16);
        put(0);
        put(0);
        put(static_cast<WORD>(x));
        put(static_cast<WORD>(y));
        put(static_cast<WORD>(cx));
        put(static_cast<WORD>(cy));
        put(id);
        // 0xFFFF says the next word is a predefined class atom rather than a class name.
        put(0xFFFF);
        put(atom);  // 0x80 button, 0x81 edit, 0x82 static
        text(caption);
        put(0);  // no creation data
        // words_[4] is the header's item count; each item raises it, so the count matches the
        // items written.
        ++words_[4];
    }
    // The pointer is into words_, so the template must stay alive and unchanged while the dialog
    // uses it.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

  private:
    // Keeps only the low 16 bits, which is why callers split each DWORD into two puts.
    void put(DWORD w) { words_.push_back(static_cast<WORD>(w)); }
    void text(const wchar_t* s) {
        for (; *s != L'\0'; ++s) {
            put(static_cast<WORD>(*s));
        }
        put(0);
    }
    std::vector<WORD> words_;
};

// Carries the prompt's text, title and default answer into the dialog and the typed answer back
// out; it lives on inputBox's stack for the whole modal call.
struct PromptState {
    std::wstring prompt;
    std::wstring title;
    std::wstring answer;
};

INT_PTR CALLBACK PromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // DWLP_USER holds the state pointer stored at WM_INITDIALOG; messages arriving before that
    // find null, hence the check below.
    auto* state = reinterpret_cast<PromptState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            state = reinterpret_cast<PromptState*>(lParam);
            ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            ::SetWindowTextW(dialog, state->title.c_str());
            ::SetDlgItemTextW(dialog, kPromptText, state->prompt.c_str());
            ::SetDlgItemTextW(dialog, kPromptAnswer, state->answer.c_str());
            // The whole default answer is selected, so typing replaces it.
            HWND answer = ::GetDlgItem(dialog, kPromptAnswer);
            ::SendMessageW(answer, EM_SETSEL, 0, -1);
            ::SetFocus(answer);
            // Returning FALSE keeps the dialog manager from moving the focus away from the answer
            // field.
            return FALSE;  // the focus is set
        }
        case WM_COMMAND:
            // Only OK and Cancel (which Esc and the close box also send) end the dialog; the
            // answer is copied only on OK, and the button id becomes DialogBoxIndirectParamW's
            // result.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                if (LOWORD(wParam) == IDOK && state != nullptr) {
                    HWND answer = ::GetDlgItem(dialog, kPromptAnswer);
                    // One extra character for the terminator that GetWindowTextW writes; it is
                    // removed again after the copy.
                    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(answer)) + 1,
                                      L'\0');
                    ::GetWindowTextW(answer, text.data(), static_cast<int>(text.size()));
                    text.resize(text.size() - 1);
                    state->answer = text;
                }
                ::EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

std::string Win32Dialogs::inputBox(const std::string& prompt, const std::string& title,
                                   const std::string& defaultAnswer) {
    // The layout of the classic input box, in dialog units: the text at the top left, OK and
    // Cancel on the right, the answer field across the bottom.
    DialogTemplate t(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                     240, 92, L"MS Shell Dlg", 8);
    t.item(SS_LEFT | SS_NOPREFIX, 7, 7, 170, 52, kPromptText, 0x82);
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 183, 7, 50, 14, IDOK, 0x80, L"OK");
    t.item(BS_PUSHBUTTON | WS_TABSTOP, 183, 25, 50, 14, IDCANCEL, 0x80, L"Cancel");
    t.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 7, 70, 226, 14, kPromptAnswer, 0x81);
    // DisplayText turns each line break into CRLF so the static control breaks its lines; an empty
    // title falls back to the application title.
    PromptState state{DisplayText(prompt), W(title.empty() ? ui_.applicationTitle() : title),
                      W(defaultAnswer)};
    const INT_PTR result =
        ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.get(), ui_.window(), PromptProc,
                                  reinterpret_cast<LPARAM>(&state));
    // -1 means the dialog could not be created; any other value is the button id, and Cancel
    // yields an empty text.
    if (result == -1) {
        throw std::runtime_error("The input prompt cannot be shown");
    }
    return result == IDOK ? U(state.answer) : std::string();
}

// ---- Shell

void Win32Shell::open(const std::string& target) {
    std::wstring t = W(target);
    // A quoted target loses its outer quotes, so ShellExecuteW gets a bare path; a lone quote
    // character is left as it is.
    if (t.size() >= 2 && t.front() == L'"' && t.back() == L'"') {
        t = t.substr(1, t.size() - 2);
    }
    ::ShellExecuteW(ui_.window(), nullptr, t.c_str(), nullptr, L"C:\\", SW_SHOW);
}

void Win32Shell::start(const std::string& commandLine) {
    std::wstring line = W(commandLine);
    line.push_back(L'\0');  // CreateProcessW may write into the command line
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINIMIZED;
    PROCESS_INFORMATION process{};
    // No handles are inherited, and the environment and working folder are the caller's; both
    // returned handles are closed at once because the program is not waited on.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        throw std::runtime_error("File not found");
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

// ---- Clipboard

namespace {

// Opens the clipboard for one operation and closes it again.
class OpenedClipboard {
  public:
    // open_ records whether OpenClipboard succeeded, so the destructor closes only a clipboard
    // that this object opened.
    explicit OpenedClipboard(HWND owner) : open_(::OpenClipboard(owner) != FALSE) {}
    ~OpenedClipboard() {
        if (open_) {
            ::CloseClipboard();
        }
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    explicit operator bool() const { return open_; }

  private:
    bool open_;
};

HGLOBAL GlobalCopy(const void* data, std::size_t size) {
    // SetClipboardData takes GMEM_MOVEABLE memory; a zero size still allocates one byte so a valid
    // handle exists. The caller owns the block until SetClipboardData accepts it.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, size == 0 ? 1 : size);
    if (memory == nullptr) {
        return nullptr;
    }
    if (void* p = ::GlobalLock(memory)) {
        if (size > 0) {
            std::memcpy(p, data, size);
        }
        ::GlobalUnlock(memory);
    }
    return memory;
}

}  // namespace

Win32Clipboard::Win32Clipboard() {
    // HWND_MESSAGE makes the owner a message-only window that is never shown.
    owner_ = ::CreateWindowExW(0, L"STATIC", L"Orrindale clipboard", 0, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, ::GetModuleHandleW(nullptr), nullptr);
    // The same name yields the same format id in every process.
    format_ = ::RegisterClipboardFormatW(kShapesFormatName);
}

Win32Clipboard::~Win32Clipboard() {
    if (owner_ != nullptr) {
        ::DestroyWindow(owner_);
    }
}

void Win32Clipboard::clear() {
    OpenedClipboard open(owner_);
    // EmptyClipboard both clears the contents and makes owner_ the clipboard's owner.
    if (!open || !::EmptyClipboard()) {
        throw std::runtime_error("Can't empty Clipboard");
    }
}

void Win32Clipboard::setShapes(const office::ShapeClip& clip) {
    // Encoding happens before the clipboard is opened, so the clipboard is held only while
    // copying.
    const std::string encoded = office::EncodeShapeClip(clip);
    std::wstring text = W(office::plainText(clip));
    OpenedClipboard open(owner_);
    if (!open || !::EmptyClipboard()) {
        throw std::runtime_error("Can't open Clipboard");
    }
    HGLOBAL shapes = GlobalCopy(encoded.data(), encoded.size());
    // On success the system owns the block; on failure it is still ours and must be freed.
    if (shapes == nullptr || ::SetClipboardData(format_, shapes) == nullptr) {
        if (shapes != nullptr) {
            ::GlobalFree(shapes);
        }
        throw std::runtime_error("Can't set Clipboard data");
    }
    // The byte count includes the terminator, so the text reaches CF_UNICODETEXT readers
    // NUL-ended.
    HGLOBAL plain = GlobalCopy(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    if (plain != nullptr && ::SetClipboardData(CF_UNICODETEXT, plain) == nullptr) {
        ::GlobalFree(plain);  // the shapes are there; the text is a courtesy
    }
}

std::optional<office::ShapeClip> Win32Clipboard::shapes() const {
    // Checked without opening the clipboard, so an absent format costs no open.
    if (!::IsClipboardFormatAvailable(format_)) {
        return std::nullopt;  // empty, or another program's data since
    }
    OpenedClipboard open(owner_);
    if (!open) {
        return std::nullopt;
    }
    HANDLE data = ::GetClipboardData(format_);
    if (data == nullptr) {
        return std::nullopt;
    }
    const std::size_t size = ::GlobalSize(data);
    const void* bytes = ::GlobalLock(data);
    if (bytes == nullptr) {
        return std::nullopt;
    }
    // Decoded while the block is still locked, because the string_view points into the clipboard's
    // memory.
    std::optional<office::ShapeClip> clip =
        office::DecodeShapeClip(std::string_view(static_cast<const char*>(bytes), size));
    ::GlobalUnlock(data);
    return clip;
}

// ---- Settings

namespace {

std::wstring SettingsKey(const std::string& application, const std::string& section) {
    // Example: application "App" and section "Opt" give kRoot\App\Opt, opened under
    // HKEY_CURRENT_USER.
    return std::wstring(RegistrySettingsStore::kRoot) + L'\\' + W(application) + L'\\' + W(section);
}

}  // namespace

std::optional<std::string> RegistrySettingsStore::read(const std::string& application,
                                                       const std::string& section,
                                                       const std::string& key) const {
    const std::wstring subkey = SettingsKey(application, section);
    const std::wstring name = W(key);
    DWORD bytes = 0;
    // With no buffer, the call only reports the value's size in bytes, terminator included;
    // RRF_RT_REG_SZ makes values of any other type fail and count as missing.
    if (::RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                       nullptr, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // One spare character beyond the reported size; if the value grew between the two calls, the
    // second call fails and the value counts as missing.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                       value.data(), &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Cuts at the first NUL, dropping the terminator and the spare room.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return U(value);
}

void RegistrySettingsStore::write(const std::string& application, const std::string& section,
                                  const std::string& key, const std::string& value) {
    const std::wstring subkey = SettingsKey(application, section);
    const std::wstring name = W(key);
    // The stored size counts the terminator, as REG_SZ expects.
    const std::wstring text = W(value);
    HKEY handle = nullptr;
    // Creates any missing keys along the path; on failure the write is dropped without a report.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          &handle, nullptr) != ERROR_SUCCESS) {
        return;
    }
    ::RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(handle);
}

}  // namespace orrindale::win32
