/*
 * Builds the native Win32 main window for a Form1 core and keeps the two in step. The child
 * controls are created from a fixed twip layout table and scaled to the window's DPI. Windows
 * messages are turned into Form1 handler calls, most of them run through Guarded with the
 * UserInterface. In the other direction, MainWindow is the form's view, list observer and list
 * surface: it copies each state change into the native controls and raises syncing_ meanwhile, so
 * the notifications those updates cause are not sent back to the core. A ListDropTarget on the
 * list view accepts file lists from Explorer and passes their paths to the core through dropFiles.
 */
#include "ui/win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <cmath>
#include <exception>

#include "ui/win32/win32_user_interface.h"

namespace orrindale::win32 {

namespace {

// kNone marks a layout entry that sits directly on the window. The kFrame constants are container
// indices into kLayout. AbsoluteTwips, the controls_ array and the colour handling all index the
// table by the Control value, so the table's order must match the enum's.
constexpr int kNone = -1;
constexpr int kFrame5 = static_cast<int>(Control::Frame5);
constexpr int kFrame1 = static_cast<int>(Control::Frame1);
constexpr int kFrame2 = static_cast<int>(Control::Frame2);

// Positions in twips, relative to the container's top-left corner.
const std::array<ControlLayout, kControlCount> kLayout{{
    {Control::ListView1, "ListView1", "", kNone, 120, 630, 7800, 2445},
    {Control::PushButton1, "PushButton1", "Add Publisher File(s)", kNone, 120, 3150, 3840, 405},
    {Control::PushButton3, "PushButton3", "Add All Publisher File(s) In Folder", kNone, 4080, 3150,
     3840, 405},
    {Control::PushButton5, "PushButton5", "Clear List", kNone, 120, 3660, 3840, 405},
    {Control::PushButton6, "PushButton6", "Load Sample/Example Files", kNone, 4080, 3660, 3840,
     405},
    {Control::PushButton2, "PushButton2", "Start Converting", kNone, 120, 7170, 7800, 405},
    {Control::PushButton4, "PushButton4", "Help", kNone, 120, 120, 7800, 405},
    {Control::ProgressBar1, "ProgressBar1", "", kNone, 120, 7690, 7800, 405},
    {Control::Frame5, "Frame5", "Save Option", kNone, 120, 5220, 7800, 1815},
    {Control::Option1, "Option1", "Save results to this folder:", kFrame5, 240, 300, 3615, 255},
    {Control::Option2, "Option2", "Save results in folder of original file", kFrame5, 240, 1410,
     3615, 255},
    {Control::Frame1, "Frame1", "", kFrame5, 480, 510, 6840, 795},
    {Control::Text1, "Text1", "", kFrame1, 240, 300, 5670, 345},
    {Control::PushButton7, "PushButton7", "...", kFrame1, 6000, 300, 600, 345},
    {Control::Frame2, "Frame2", "Import Options", kNone, 120, 4130, 7800, 1035},
    {Control::Option6, "Option6",
     "Convert all Publisher files to individual sheets and name sheets by file", kFrame2, 240, 650,
     6615, 255},
    {Control::Option5, "Option5", "Convert all Publisher files to a single sheet", kFrame2, 240,
     300, 5655, 255},
}};

// Covers all seven push buttons and decides their style, their larger font, their colouring and
// their click routing.
bool IsButton(Control c) {
    switch (c) {
        case Control::PushButton1:
        case Control::PushButton2:
        case Control::PushButton3:
        case Control::PushButton4:
        case Control::PushButton5:
        case Control::PushButton6:
        case Control::PushButton7:
            return true;
        default:
            return false;
    }
}

// The four radio buttons, which are created without the automatic style and coloured like frames.
bool IsOption(Control c) {
    return c == Control::Option1 || c == Control::Option2 || c == Control::Option5 ||
           c == Control::Option6;
}

// The three group boxes, which may contain other entries through the container field.
bool IsFrame(Control c) {
    return c == Control::Frame1 || c == Control::Frame2 || c == Control::Frame5;
}

// Gives the number passed to PushButton_MouseMove and the case that picks the click handler in
// command. Any control that is not PushButton1 to 6 falls through to 7, so both callers check
// IsButton first.
int ButtonNumber(Control c) {
    switch (c) {
        case Control::PushButton1:
            return 1;
        case Control::PushButton2:
            return 2;
        case Control::PushButton3:
            return 3;
        case Control::PushButton4:
            return 4;
        case Control::PushButton5:
            return 5;
        case Control::PushButton6:
            return 6;
        default:
            return 7;
    }
}

// The system's DPI functions where they exist (Windows 10 1607 and later).
UINT WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // The function-local static looks the export up only on the first call, because
    // GetDpiForWindow may be missing. If it is missing, the cached null pointer sends every call
    // to the fallback.
    static const auto fn = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (fn != nullptr && hwnd != nullptr) {
        const UINT dpi = fn(hwnd);
        // A zero result counts as failure. The code then uses the screen's LOGPIXELSY, and 96 if
        // that is not positive either.
        if (dpi != 0) {
            return dpi;
        }
    }
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void AdjustForDpi(RECT* rect, DWORD style, DWORD exStyle, UINT dpi) {
    using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    // Looked up once, like GetDpiForWindow. The fallback AdjustWindowRectEx ignores dpi and uses
    // the system's current frame metrics.
    static const auto fn = reinterpret_cast<AdjustFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (fn != nullptr) {
        fn(rect, style, FALSE, exStyle, dpi);
    } else {
        ::AdjustWindowRectEx(rect, style, FALSE, exStyle);
    }
}

// A fixed-size frame with no sizing border or maximize box, so only layout() sets the window's
// size. layout() passes the same style to AdjustForDpi so the computed frame matches the real one.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

HFONT ArialBold(double points, int dpi) {
    // A negative height asks for the character height rather than the cell height. For example, 9
    // points at 144 dpi gives -lround(9*144/72) = -18, and 11.25 points at 96 dpi gives -15.
    const int height = -static_cast<int>(std::lround(points * dpi / 72.0));
    return ::CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                         DEFAULT_PITCH | FF_SWISS, L"Arial");
}

// COM objects are released through their interface, never deleted through it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The list's drop target: file lists from Explorer (CF_HDROP).
class ListDropTarget final : public IDropTarget {
  public:
    // The reference count starts at 1. MainWindow holds that reference and gives it up in its
    // destructor.
    explicit ListDropTarget(MainWindow& window) : window_(window) {}

    // Only IUnknown and IDropTarget are answered. Each success adds a reference that the caller
    // must release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IDropTarget) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // The object deletes itself at zero. After MainWindow's Release it lives on only while OLE
    // still holds references from RegisterDragDrop.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // Whether the data offers a file list is checked once per drag and kept for the DragOver calls
    // that follow. DragOver is reused to give the effect on entry.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        hasFileList_ = HasFileList(data);
        return DragOver(0, POINTL{}, effect);
    }
    // The core is asked through acceptsDrag on every move, with the cached flag, so it can refuse
    // a drag at any time. A refusal shows DROPEFFECT_NONE.
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        if (effect != nullptr) {
            *effect = window_.acceptsDrag(hasFileList_) ? Chosen(*effect) : DROPEFFECT_NONE;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        hasFileList_ = false;
        return S_OK;
    }
    // The cached flag is cleared first, just as DragLeave does. The effect becomes NONE when no
    // paths could be read, and dropFiles is called only when there is at least one path.
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        hasFileList_ = false;
        std::vector<std::string> paths = Paths(data);
        if (effect != nullptr) {
            *effect = paths.empty() ? DROPEFFECT_NONE : Chosen(*effect);
        }
        if (!paths.empty()) {
            window_.dropFiles(paths);
        }
        return S_OK;
    }

  private:
    // An HDROP file list in global memory, for the whole content (aspect content, index -1).
    static FORMATETC FileListFormat() {
        return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    }
    static bool HasFileList(IDataObject* data) {
        FORMATETC format = FileListFormat();
        return data != nullptr && data->QueryGetData(&format) == S_OK;
    }
    // The files are only read: a copy, never a move (a move would let the source delete them).
    static DWORD Chosen(DWORD offered) {
        if ((offered & DROPEFFECT_COPY) != 0) {
            return DROPEFFECT_COPY;
        }
        if ((offered & DROPEFFECT_LINK) != 0) {
            return DROPEFFECT_LINK;
        }
        return DROPEFFECT_NONE;
    }
    // Returns an empty vector when the data is null, GetData fails or the memory cannot be locked.
    static std::vector<std::string> Paths(IDataObject* data) {
        std::vector<std::string> paths;
        FORMATETC format = FileListFormat();
        STGMEDIUM medium{};
        if (data == nullptr || data->GetData(&format, &medium) != S_OK) {
            return paths;
        }
        if (auto* drop = static_cast<HDROP>(::GlobalLock(medium.hGlobal))) {
            // Index 0xFFFFFFFF asks DragQueryFileW for the number of files rather than for a name.
            const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                // The length query leaves out the terminator, so the buffer gets one extra
                // character and is then cut back. For example, a path of 8 characters gets a
                // buffer of 9 and is resized to 8.
                const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
                std::wstring path(length + 1, L'\0');
                ::DragQueryFileW(drop, i, path.data(), length + 1);
                path.resize(length);
                paths.push_back(U(path));
            }
            ::GlobalUnlock(medium.hGlobal);
        }
        ::ReleaseStgMedium(&medium);
        return paths;
    }

    MainWindow& window_;
    // The one reference owned by MainWindow from construction.
    ULONG refs_ = 1;
    // Set only in DragEnter and cleared on leave and on drop.
    bool hasFileList_ = false;
};

#pragma GCC diagnostic pop

}  // namespace

// Gives other code read access to the same table used for creation and layout.
const std::array<ControlLayout, kControlCount>& WindowLayout() {
    return kLayout;
}

// Adds each container's offset while walking up the chain until kNone. For example, Text1 at
// (240,300) sits in Frame1 at (480,510), which sits in Frame5 at (120,5220). That gives left 840
// and top 6030, with right 6510 and bottom 6375 after adding its 5670 by 345 size.
RECT AbsoluteTwips(Control control) {
    const ControlLayout& entry = kLayout.at(static_cast<std::size_t>(control));
    int left = entry.left;
    int top = entry.top;
    for (int c = entry.container; c != kNone;
         c = kLayout.at(static_cast<std::size_t>(c)).container) {
        left += kLayout.at(static_cast<std::size_t>(c)).left;
        top += kLayout.at(static_cast<std::size_t>(c)).top;
    }
    return RECT{left, top, left + entry.width, top + entry.height};
}

// Tries icon resource 1 of the executable at the requested size first. If that fails, it falls
// back to a shared system icon loaded with LR_SHARED.
HICON ApplicationIcon(int size) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    if (auto* icon = static_cast<HICON>(
            ::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR))) {
        return icon;
    }
    return static_cast<HICON>(
        ::LoadImageW(nullptr, MAKEINTRESOURCEW(32512), IMAGE_ICON, size, size, LR_SHARED));
}

// ---------------------------------------------------------------- creation

MainWindow::MainWindow(Form1& form, UserInterface& ui, std::string programFolder)
    : form_(form), ui_(ui), programFolder_(std::move(programFolder)) {
    // CS_DBLCLKS is set on the main window's own class so that it receives double-click messages.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    ::RegisterClassExW(&wc);  // fails harmlessly when already registered

    // The white brush is the window's default background, and also the default for options, frames
    // and buttons through WM_CTLCOLOR*.
    background_ = ::CreateSolidBrush(RGB(255, 255, 255));
    // `this` is passed as the creation parameter. WindowProc takes it at WM_NCCREATE, so messages
    // sent during CreateWindowExW already reach handle(). The 100 by 100 size is replaced by
    // layout().
    hwnd_ = ::CreateWindowExW(0, kClassName, W(Form1::kProductName).c_str(), kWindowStyle,
                              CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr,
                              wc.hInstance, this);
    if (hwnd_ == nullptr) {
        throw std::runtime_error("The main window cannot be created");
    }
    // The DPI is read from the window itself, so it reflects the monitor it opened on. It must
    // come before create, createFonts and layout, which all scale by dpi_.
    dpi_ = static_cast<int>(WindowDpi(hwnd_));
    create();
    createFonts();
    layout();
    applyIcons();

    // The observers are attached only after every control exists. itemsInserted(1, Count) then
    // copies the entries already in the core's list, and syncAll pushes the rest of the form's
    // state.
    form_.ListView1.setObserver(this);
    form_.listHandlers().setSurface(this);
    itemsInserted(1, form_.ListView1.Count());
    form_.setView(this);
    syncAll();

    // The drop target is created with one reference, which the destructor releases.
    dropTarget_ = new ListDropTarget(*this);
    ::RegisterDragDrop(control(Control::ListView1), dropTarget_);  // needs OleInitialize
}

MainWindow::~MainWindow() {
    // The window detaches from the form first, so no core callback reaches a half-destroyed
    // window.
    form_.setView(nullptr);
    form_.ListView1.setObserver(nullptr);
    form_.listHandlers().setSurface(nullptr);
    // GWLP_USERDATA is cleared before DestroyWindow, so messages sent during destruction go to
    // DefWindowProcW and not to this object.
    if (hwnd_ != nullptr) {
        ::RevokeDragDrop(control(Control::ListView1));
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
    if (dropTarget_ != nullptr) {
        dropTarget_->Release();
    }
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(font_), static_cast<HGDIOBJ>(buttonFont_),
                      static_cast<HGDIOBJ>(background_)}) {
        if (o != nullptr) {
            ::DeleteObject(o);
        }
    }
    // The drag cursor was loaded as an icon through LoadImageW, so it is freed with DestroyIcon
    // too.
    for (HICON icon : {bigIcon_, smallIcon_, static_cast<HICON>(dragCursor_)}) {
        if (icon != nullptr) {
            ::DestroyIcon(icon);
        }
    }
}

// Each table entry becomes one child window, created in table order, which is also the tab order.
// The control ID is kFirstControlId plus the Control value, which command() turns back into an
// index. The subclass ID is the Control value itself, which ControlProc casts back.
void MainWindow::create() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    for (const ControlLayout& entry : kLayout) {
        const Control c = entry.control;
        // BUTTON is the default class. Push buttons, group boxes and radio buttons all use it and
        // differ only in style.
        const wchar_t* cls = WC_BUTTONW;
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD exStyle = 0;
        if (c == Control::ListView1) {
            cls = WC_LISTVIEWW;
            style |= WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
            exStyle = WS_EX_CLIENTEDGE;
        } else if (IsButton(c)) {
            style |= WS_TABSTOP | BS_PUSHBUTTON;
        } else if (c == Control::ProgressBar1) {
            cls = PROGRESS_CLASSW;
        } else if (IsFrame(c)) {
            style |= BS_GROUPBOX | WS_GROUP;
        } else if (IsOption(c)) {
            // Not automatic: the core decides which button of a group is selected.
            style |= WS_TABSTOP | BS_RADIOBUTTON;
            // WS_GROUP on Option1 and Option6 starts the two radio groups. Each group runs in
            // creation order up to the next control with WS_GROUP, so Option1 pairs with Option2
            // (which ends at Frame1) and Option6 pairs with Option5.
            if (c == Control::Option1 || c == Control::Option6) {
                style |= WS_GROUP;
            }
        } else if (c == Control::Text1) {
            cls = WC_EDITW;
            style |= WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL;
            exStyle = WS_EX_CLIENTEDGE;
        }
        // Every control after the option groups starts a group of its own, so the arrow keys
        // move only within a group.
        if (c == Control::PushButton7 || c == Control::ListView1 || IsButton(c)) {
            style |= WS_GROUP;
        }
        // This ID arrives as LOWORD(wParam) in WM_COMMAND.
        const int id = kFirstControlId + static_cast<int>(c);
        HWND child =
            ::CreateWindowExW(exStyle, cls, W(entry.caption).c_str(), style, 0, 0, 10, 10, hwnd_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        // controls_ is indexed by the Control value, the same index that kLayout and faceControl_
        // use.
        controls_.at(static_cast<std::size_t>(c)) = child;
        ::SetWindowSubclass(child, ControlProc, static_cast<UINT_PTR>(c),
                            reinterpret_cast<DWORD_PTR>(this));
    }

    HWND list = control(Control::ListView1);
    // Turns on full-row selection and double buffering. The progress bar's range is then set to 0
    // to 100, which is the scale of the rounded ProgressValue that controlChanged sends.
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    ::SendMessageW(control(Control::ProgressBar1), PBM_SETRANGE32, 0, 100);

    // The list's tooltip.
    tooltip_ =
        ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
    // Static, so the text buffer stays valid for the life of the program.
    static std::wstring tip = W(Form1::kListTooltip);
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    // TTF_IDISHWND makes uId the list's handle, so one tool covers the whole list. TTF_SUBCLASS
    // lets the tooltip see the list's mouse messages on its own.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = hwnd_;
    info.uId = reinterpret_cast<UINT_PTR>(list);
    info.lpszText = tip.data();
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

// The new fonts are created and sent to every control before the old ones are deleted, so no
// control is ever left holding a deleted font. The method runs again on each DPI change. It also
// sets the tooltip's maximum width from 5000 twips at the current DPI, so long tips wrap.
void MainWindow::createFonts() {
    HFONT oldFont = font_;
    HFONT oldButtonFont = buttonFont_;
    font_ = ArialBold(9, dpi_);
    buttonFont_ = ArialBold(11.25, dpi_);
    for (const ControlLayout& entry : kLayout) {
        ::SendMessageW(control(entry.control), WM_SETFONT,
                       reinterpret_cast<WPARAM>(IsButton(entry.control) ? buttonFont_ : font_),
                       TRUE);
    }
    ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Px(5000, dpi_));
    for (HFONT f : {oldFont, oldButtonFont}) {
        if (f != nullptr) {
            ::DeleteObject(f);
        }
    }
}

// Turns the client size in twips into pixels. AdjustForDpi then grows it to the outer frame, so
// the client area has exactly the designed size.
void MainWindow::layout() {
    RECT frame{0, 0, Px(kClientWidthTwips, dpi_), Px(kClientHeightTwips, dpi_)};
    AdjustForDpi(&frame, kWindowStyle, 0, static_cast<UINT>(dpi_));
    ::SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const ControlLayout& entry : kLayout) {
        const RECT t = AbsoluteTwips(entry.control);
        // The left, top, right and bottom edges are each converted on their own, and the size is
        // taken from the converted edges. This keeps controls that share an edge in twips aligned
        // after rounding.
        const int left = Px(t.left, dpi_);
        const int top = Px(t.top, dpi_);
        ::SetWindowPos(control(entry.control), nullptr, left, top, Px(t.right, dpi_) - left,
                       Px(t.bottom, dpi_) - top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A column width of zero or less leaves the list's column as it is.
    if (form_.columnWidthTwips() > 0) {
        ListView_SetColumnWidth(control(Control::ListView1), 0, Px(form_.columnWidthTwips(), dpi_));
    }
}

// Frees the previous icons and loads new ones at 32 and 16 pixels scaled by dpi/96. For example,
// at 144 dpi that is 48 and 24. It also runs on every caption change.
void MainWindow::applyIcons() {
    for (HICON icon : {bigIcon_, smallIcon_}) {
        if (icon != nullptr) {
            ::DestroyIcon(icon);
        }
    }
    bigIcon_ = ApplicationIcon(::MulDiv(32, dpi_, 96));
    smallIcon_ = ApplicationIcon(::MulDiv(16, dpi_, 96));
    ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
}

// Centres the current frame on the work area of the window's monitor, or on the primary monitor if
// there is none. For example, a 600-pixel-wide window on a work area from 0 to 1920 gets left =
// 660. It then shows the window and gives the list the keyboard focus.
void MainWindow::showCentred() {
    RECT frame{};
    ::GetWindowRect(hwnd_, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
    ::ShowWindow(hwnd_, SW_SHOW);
    ::UpdateWindow(hwnd_);
    ::SetFocus(control(Control::ListView1));
}

// ---------------------------------------------------------------- the core's state

void MainWindow::setRadio(Control c, bool checked) {
    ::SendMessageW(control(c), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// syncing_ stays raised while the native controls are updated. The EN_CHANGE, BN_CLICKED and
// LVN_ITEMCHANGED notifications they cause are therefore ignored by command() and handle(). It is
// cleared at the end whatever its value was before.
void MainWindow::controlChanged(Form1Control which) {
    syncing_ = true;
    switch (which) {
        // An empty caption falls back to the product name.
        case Form1Control::Caption:
            ::SetWindowTextW(
                hwnd_, W(form_.caption().empty() ? Form1::kProductName : form_.caption()).c_str());
            applyIcons();
            break;
        case Form1Control::ListColumn: {
            HWND list = control(Control::ListView1);
            std::wstring header = W(form_.columnHeader());
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.pszText = header.data();
            column.cx = Px(form_.columnWidthTwips(), dpi_);
            // The list starts with no columns. One is inserted only once there is header text or a
            // positive width, and after that the existing column is updated in place.
            if (Header_GetItemCount(ListView_GetHeader(list)) == 0) {
                if (!form_.columnHeader().empty() || form_.columnWidthTwips() > 0) {
                    ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
                }
            } else {
                ::SendMessageW(list, LVM_SETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
            }
            break;
        }
        case Form1Control::CustomPointerImage:
            break;  // the pointer service loaded it and shows it in custom mode
        case Form1Control::Option1:
            setRadio(Control::Option1, form_.Option1());
            break;
        case Form1Control::Option2:
            setRadio(Control::Option2, form_.Option2());
            break;
        case Form1Control::Option5:
            setRadio(Control::Option5, form_.Option5());
            break;
        case Form1Control::Option6:
            setRadio(Control::Option6, form_.Option6());
            break;
        case Form1Control::Text1: {
            HWND edit = control(Control::Text1);
            // Reads the text the edit shows and writes only when it differs from the core's text,
            // so typing does not reset the caret. For example, a length of 5 gives a 6-character
            // buffer, which is resized back to 5.
            std::wstring shown(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
            ::GetWindowTextW(edit, shown.data(), static_cast<int>(shown.size()));
            shown.resize(shown.size() - 1);
            if (U(shown) != form_.Text1()) {
                ::SetWindowTextW(edit, W(form_.Text1()).c_str());
            }
            break;
        }
        case Form1Control::Frame1: {
            // Frame1's enabled state also applies to the text box and the browse button inside it.
            const BOOL enabled = form_.Frame1Enabled() ? TRUE : FALSE;
            for (Control c : {Control::Frame1, Control::Text1, Control::PushButton7}) {
                ::EnableWindow(control(c), enabled);
            }
            break;
        }
        // The position is ProgressValue rounded to the nearest whole number. The invalidate and
        // UpdateWindow repaint the bar, with its text overlay, at once rather than waiting for the
        // message loop.
        case Form1Control::ProgressBar1:
            ::SendMessageW(control(Control::ProgressBar1), PBM_SETPOS,
                           static_cast<WPARAM>(std::lround(form_.ProgressValue())), 0);
            ::InvalidateRect(control(Control::ProgressBar1), nullptr, TRUE);
            ::UpdateWindow(control(Control::ProgressBar1));
            break;
    }
    syncing_ = false;
}

// Pushes every kind of change once. CustomPointerImage is left out because its case does nothing
// here.
void MainWindow::syncAll() {
    for (Form1Control c : {Form1Control::Caption, Form1Control::ListColumn, Form1Control::Option1,
                           Form1Control::Option2, Form1Control::Option5, Form1Control::Option6,
                           Form1Control::Text1, Form1Control::Frame1, Form1Control::ProgressBar1}) {
        controlChanged(c);
    }
}

// ---------------------------------------------------------------- the list

int MainWindow::HitTest(int x, int y) {
    // Returns a 1-based position, or 0 when the point is not on an item, including points on empty
    // space beside an item. For example, list index 2 gives position 3.
    LVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    const int index = static_cast<int>(::SendMessageW(control(Control::ListView1), LVM_HITTEST, 0,
                                                      reinterpret_cast<LPARAM>(&hit)));
    return index < 0 || (hit.flags & LVHT_ONITEM) == 0 ? 0 : index + 1;
}

void MainWindow::setListPointer(ListPointer pointer) {
    // The drag icon is loaded from drag.ico in the program folder the first time DragImage is
    // asked for. If that fails, the handle stays null and setCursorFor shows the vertical sizing
    // arrow instead.
    listPointer_ = pointer;
    if (pointer == ListPointer::DragImage && dragCursor_ == nullptr) {
        const std::wstring file = W(programFolder_ + "\\drag.ico");
        dragCursor_ = static_cast<HCURSOR>(::LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 0, 0,
                                                        LR_LOADFROMFILE | LR_DEFAULTSIZE));
    }
    POINT at{};
    // The cursor changes at once only when the mouse is over the list. Elsewhere the next
    // WM_SETCURSOR picks it up.
    if (::GetCursorPos(&at) && ::WindowFromPoint(at) == control(Control::ListView1)) {
        setCursorFor(control(Control::ListView1));
    }
}

// Screen coordinates, not the list's client coordinates.
int MainWindow::screenPointerY() {
    POINT at{};
    ::GetCursorPos(&at);
    return at.y;
}

// Core positions are 1-based and list indices are 0-based. syncing_ hides the LVN_ITEMCHANGED
// notifications that the inserts cause.
void MainWindow::itemsInserted(int firstPosition, int count) {
    HWND list = control(Control::ListView1);
    syncing_ = true;
    for (int p = firstPosition; p < firstPosition + count; ++p) {
        std::wstring text = W(form_.ListView1.Text(p));
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = p - 1;
        item.pszText = text.data();
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    syncing_ = false;
}

void MainWindow::itemsRemoved(int firstPosition, int count) {
    HWND list = control(Control::ListView1);
    syncing_ = true;
    // Removing every entry from position 1 clears the list in one call. Otherwise the same index
    // is deleted count times, because the later items shift up. For example, first 3 and count 2
    // deletes index 2 twice.
    if (firstPosition == 1 && count == ListView_GetItemCount(list)) {
        ListView_DeleteAllItems(list);
    } else {
        for (int i = 0; i < count; ++i) {
            ListView_DeleteItem(list, firstPosition - 1);
        }
    }
    syncing_ = false;
}

// Changes only the text of item position - 1 in column 0.
void MainWindow::itemChanged(int position) {
    std::wstring text = W(form_.ListView1.Text(position));
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text.data();
    ::SendMessageW(control(Control::ListView1), LVM_SETITEMTEXTW, static_cast<WPARAM>(position - 1),
                   reinterpret_cast<LPARAM>(&item));
}

void MainWindow::selectionChanged(int position) {
    HWND list = control(Control::ListView1);
    syncing_ = true;
    // Index -1 clears the selection from every item. Position 0 then leaves nothing selected, and
    // a positive position selects and focuses that one entry.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    if (position > 0) {
        ListView_SetItemState(list, position - 1, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
    }
    syncing_ = false;
}

void MainWindow::ensureVisible(int position) {
    // FALSE asks for the whole item to be scrolled into view, not just part of it.
    ListView_EnsureVisible(control(Control::ListView1), position - 1, FALSE);
}

bool MainWindow::acceptsDrag(bool hasFileList) {
    // The result stays false unless the call run by Guarded completes and sets it.
    bool accepted = false;
    Guarded(ui_, [&] { accepted = form_.ListView1_OLEDragOver(hasFileList); });
    return accepted;
}

void MainWindow::dropFiles(const std::vector<std::string>& paths) {
    Guarded(ui_, [&] { form_.ListView1_OLEDragDrop(paths); });
}

int MainWindow::listPositionAt(LPARAM lParam) const {
    // HitTest is not const, so the const_cast lets this const helper reuse it.
    return const_cast<MainWindow*>(this)->HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

// ---------------------------------------------------------------- skin

void MainWindow::setWindowBackgroundToFace() {
    // From now on, WM_ERASEBKGND and the push buttons' colouring use the system face colour
    // instead of white.
    faceBackground_ = true;
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

// One kind per layout entry, in table order, so an index here matches setControlBackgroundToFace's
// index and controls_.
std::vector<SkinTarget::ControlKind> MainWindow::controlKinds() const {
    std::vector<ControlKind> kinds;
    for (const ControlLayout& entry : kLayout) {
        kinds.push_back(IsOption(entry.control)  ? ControlKind::OptionButton
                        : IsFrame(entry.control) ? ControlKind::Frame
                                                 : ControlKind::Other);
    }
    return kinds;
}

void MainWindow::setControlBackgroundToFace(std::size_t index) {
    // .at() throws for an index outside the table.
    faceControl_.at(index) = true;
    ::InvalidateRect(controls_.at(index), nullptr, TRUE);
}

void MainWindow::loadAndApplySkin(const std::string& skinFile) {
    // The skin file describes the Qt window's look; on Windows the system's visual styles
    // (common controls 6, from the manifest) dress the controls instead.
    (void)skinFile;
}

// ---------------------------------------------------------------- pointers

bool MainWindow::setCursorFor(HWND child) {
    // Priority order: the hourglass wins everywhere, then the list's own pointer over the list,
    // then the custom pointer, then the arrow over the window itself. In DragImage mode with no
    // drag icon loaded, the vertical sizing arrow is shown.
    HCURSOR cursor = nullptr;
    const PointerMode mode = ui_.pointer();
    if (mode == PointerMode::Hourglass) {
        cursor = ::LoadCursorW(nullptr, IDC_WAIT);
    } else if (child == control(Control::ListView1) && listPointer_ != ListPointer::Standard) {
        cursor = listPointer_ == ListPointer::Arrow || dragCursor_ == nullptr
                     ? ::LoadCursorW(nullptr,
                                     listPointer_ == ListPointer::Arrow ? IDC_ARROW : IDC_SIZENS)
                     : dragCursor_;
    } else if (mode == PointerMode::Custom) {
        // The custom pointer comes from the customCursor_ callback when there is one, with the
        // hand as the fallback.
        cursor = customCursor_ ? customCursor_() : nullptr;
        if (cursor == nullptr) {
            cursor = ::LoadCursorW(nullptr, IDC_HAND);
        }
    } else if (child == hwnd_) {
        cursor = ::LoadCursorW(nullptr, IDC_ARROW);
    }
    if (cursor == nullptr) {
        return false;  // the control's own (the text box's I-beam)
    }
    ::SetCursor(cursor);
    return true;
}

// The point is in the window's client pixels and is compared with each frame's converted twip
// rectangle. Frame1 lies inside Frame5, so it is tested first. Points outside all three frames go
// to Form_MouseMove.
void MainWindow::mouseMoveOnWindow(POINT at) {
    // Frames let the mouse through to the window; the innermost frame under it gets the move.
    auto inside = [&](Control frame) {
        const RECT t = AbsoluteTwips(frame);
        return at.x >= Px(t.left, dpi_) && at.x < Px(t.right, dpi_) && at.y >= Px(t.top, dpi_) &&
               at.y < Px(t.bottom, dpi_);
    };
    Guarded(ui_, [&] {
        if (inside(Control::Frame1)) {
            form_.Frame1_MouseMove();
        } else if (inside(Control::Frame5)) {
            form_.Frame5_MouseMove();
        } else if (inside(Control::Frame2)) {
            form_.Frame2_MouseMove();
        } else {
            form_.Form_MouseMove();
        }
    });
}

// ---------------------------------------------------------------- messages

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE is the first message that carries lpCreateParams. Messages before it, and after
    // the destructor clears GWLP_USERDATA, find no object and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<MainWindow*>(create->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) {
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // Only control notifications carry a window handle in lParam. Menu and accelerator
            // commands fall through to DefWindowProcW.
            if (lParam != 0) {
                command(LOWORD(wParam), HIWORD(wParam));
                return 0;
            }
            break;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Only selection changes that the user makes are passed on: syncing_ filters out
            // changes this code makes, and the XOR tests whether the selected bit changed. No
            // selection maps to position 0. The core is told only when its selection differs, with
            // syncing_ raised around the call.
            if (header->hwndFrom == control(Control::ListView1) &&
                header->code == LVN_ITEMCHANGED && !syncing_) {
                const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
                if (((change->uNewState ^ change->uOldState) & LVIS_SELECTED) != 0) {
                    const int selected = ListView_GetNextItem(header->hwndFrom, -1, LVNI_SELECTED);
                    const int position = selected < 0 ? 0 : selected + 1;
                    if (position != form_.ListView1.SelectedItem()) {
                        syncing_ = true;
                        form_.ListView1.Select(position);
                        syncing_ = false;
                    }
                }
            }
            break;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            HWND child = reinterpret_cast<HWND>(lParam);
            for (std::size_t i = 0; i < controls_.size(); ++i) {
                const Control c = kLayout.at(i).control;
                // Returning a brush sets the background of the option buttons, frames and push
                // buttons. A control uses the face colour if it was switched on its own or, for
                // push buttons only, when the whole window uses the face colour.
                if (controls_[i] == child && (IsOption(c) || IsFrame(c) || IsButton(c))) {
                    const bool face = faceControl_.at(i) || (IsButton(c) && faceBackground_);
                    auto* dc = reinterpret_cast<HDC>(wParam);
                    ::SetBkColor(dc, face ? ::GetSysColor(COLOR_BTNFACE) : RGB(255, 255, 255));
                    return reinterpret_cast<LRESULT>(face ? ::GetSysColorBrush(COLOR_BTNFACE)
                                                          : background_);
                }
            }
            break;
        }
        case WM_ERASEBKGND: {
            RECT r{};
            ::GetClientRect(hwnd_, &r);
            ::FillRect(reinterpret_cast<HDC>(wParam), &r,
                       faceBackground_ ? ::GetSysColorBrush(COLOR_BTNFACE) : background_);
            // Returning 1 tells Windows the background is already erased.
            return 1;
        }
        case WM_SETCURSOR:
            // Only the client area is handled. For borders and the caption, and whenever
            // setCursorFor declines, DefWindowProcW picks the cursor.
            if (LOWORD(lParam) == HTCLIENT && setCursorFor(reinterpret_cast<HWND>(wParam))) {
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE:
            // Only moves over the window itself arrive here, because the children are subclassed
            // and report their own moves.
            mouseMoveOnWindow(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_DPICHANGED: {
            // HIWORD holds the new Y DPI. The fonts, layout (which also resizes the window) and
            // icons are rebuilt, and only the suggested top-left corner is used, since layout()
            // has already set the size.
            dpi_ = HIWORD(wParam);
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            createFonts();
            layout();
            applyIcons();
            ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            form_.Form_Unload();  // ends the program at once, also in the middle of a run
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

void MainWindow::command(int id, int code) {
    // Turns the ID back into a table index. IDs outside the table are ignored.
    const int index = id - kFirstControlId;
    if (index < 0 || index >= kControlCount) {
        return;
    }
    const Control c = kLayout.at(static_cast<std::size_t>(index)).control;
    if (code == BN_CLICKED && IsButton(c)) {
        // A member-function pointer chosen by button number. The lambda copies the form pointer
        // and the handler, so it does not depend on this function's other locals.
        void (Form1::*handler)() = nullptr;
        switch (ButtonNumber(c)) {
            case 1:
                handler = &Form1::PushButton1_Click;
                break;
            case 2:
                handler = &Form1::PushButton2_Click;
                break;
            case 3:
                handler = &Form1::PushButton3_Click;
                break;
            case 4:
                handler = &Form1::PushButton4_Click;
                break;
            case 5:
                handler = &Form1::PushButton5_Click;
                break;
            case 6:
                handler = &Form1::PushButton6_Click;
                break;
            default:
                handler = &Form1::PushButton7_Click;
                break;
        }
        Form1* form = &form_;
        Guarded(ui_, [form, handler] { (form->*handler)(); });
    } else if (code == BN_CLICKED && IsOption(c) && !syncing_) {
        // A click selects the button (and clears the other of its group), then runs its handler.
        Guarded(ui_, [&] {
            // These are not automatic radio buttons, so the click itself changes no check mark.
            // The mark follows only when the core's state is pushed back through controlChanged.
            switch (c) {
                case Control::Option1:
                    form_.setOption1(true);
                    form_.Option1_Click();
                    break;
                case Control::Option2:
                    form_.setOption2(true);
                    form_.Option2_Click();
                    break;
                case Control::Option5:
                    form_.setOption5(true);
                    form_.Option5_Click();
                    break;
                default:
                    form_.setOption6(true);
                    form_.Option6_Click();
                    break;
            }
        });
    } else if (code == EN_CHANGE && c == Control::Text1 && !syncing_) {
        // The edit's text is read as the user left it and passed to the core. syncing_ keeps
        // controlChanged's own SetWindowTextW from being sent back here.
        HWND edit = control(Control::Text1);
        std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
        ::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
        text.resize(text.size() - 1);
        Guarded(ui_, [&] { form_.setText1(U(text)); });
    }
}

LRESULT CALLBACK MainWindow::ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self) {
    // The subclass is removed at the last message the control receives, before the default
    // handling.
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(hwnd, ControlProc, id);
        return ::DefSubclassProc(hwnd, message, wParam, lParam);
    }
    // id is the Control value and self is the MainWindow pointer, both given to SetWindowSubclass
    // in create().
    return reinterpret_cast<MainWindow*>(self)->handleControl(static_cast<Control>(id), hwnd,
                                                              message, wParam, lParam);
}

// Draws the core's progress text over the bar after the default paint. It uses the 9-point font, a
// transparent background, and one centred line that ends in an ellipsis when too long.
void MainWindow::paintProgressText(HWND bar) {
    HDC dc = ::GetDC(bar);
    RECT r{};
    ::GetClientRect(bar, &r);
    HGDIOBJ old = ::SelectObject(dc, font_);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    const std::wstring text = W(form_.ProgressText());
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(dc, old);
    ::ReleaseDC(bar, dc);
}

LRESULT MainWindow::handleControl(Control c, HWND hwnd, UINT message, WPARAM wParam,
                                  LPARAM lParam) {
    // The list has its own handler. Every other control still gets its default handling after any
    // forwarding.
    if (c == Control::ListView1) {
        return handleList(hwnd, message, wParam, lParam);
    }
    if (message == WM_MOUSEMOVE) {
        if (IsButton(c)) {
            const int number = ButtonNumber(c);
            Guarded(ui_, [&] { form_.PushButton_MouseMove(number); });
        } else if (c == Control::Text1) {
            Guarded(ui_, [&] { form_.Text1_MouseMove(); });
        }
        // The option buttons and the progress bar have no pointer handling of their own.
    } else if (message == WM_PAINT && c == Control::ProgressBar1) {
        // The default paint runs first so the text lands on top of the bar.
        const LRESULT result = ::DefSubclassProc(hwnd, message, wParam, lParam);
        paintProgressText(hwnd);
        return result;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT MainWindow::handleList(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The list's own mouse handling starts drags and selection rectangles in a modal loop; the
    // press, move and release go to the file list's handlers instead, which reorder entries.
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            ::SetFocus(hwnd);
            // A press selects the entry under the mouse in the core, with syncing_ raised, and
            // then in the list. Capture keeps later moves and the release coming to the list even
            // outside it. Returning 0 skips the list's own press handling.
            const int position = listPositionAt(lParam);
            syncing_ = true;
            form_.ListView1.Select(position);  // a click selects the entry under the mouse
            syncing_ = false;
            selectionChanged(position);
            ::SetCapture(hwnd);
            // The right button is reported as 2 and any other button as 1.
            const int button = message == WM_RBUTTONDOWN ? 2 : 1;
            Guarded(ui_, [&] {
                form_.ListView1_MouseDown(button);
                // Every press calls MouseDown. A double click then calls DblClick, and a single
                // press on an entry calls ItemClick.
                if (message == WM_LBUTTONDBLCLK) {
                    form_.ListView1_DblClick();
                } else if (position > 0) {
                    form_.ListView1_ItemClick();
                }
            });
            return 0;
        }
        case WM_MOUSEMOVE: {
            const int x = GET_X_LPARAM(lParam);
            const int y = GET_Y_LPARAM(lParam);
            Guarded(ui_, [&] { form_.ListView1_MouseMove(x, y); });
            break;  // the list still tracks hovering for its tooltip
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: {
            // Capture is released only if the list still holds it.
            if (::GetCapture() == hwnd) {
                ::ReleaseCapture();
            }
            const int button = message == WM_RBUTTONUP ? 2 : 1;
            Guarded(ui_, [&] { form_.ListView1_MouseUp(button); });
            // The pointer is set again after the release, because the core's MouseUp may have
            // changed it.
            setCursorFor(hwnd);
            return 0;
        }
        case WM_KEYDOWN: {
            // The modifier mask has bit 1 for Shift, bit 2 for Ctrl and bit 4 for Alt, where
            // GetKeyState is negative while the key is down. For example, Shift+Ctrl gives 3.
            const int shift = (::GetKeyState(VK_SHIFT) < 0 ? 1 : 0) |
                              (::GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
                              (::GetKeyState(VK_MENU) < 0 ? 4 : 0);
            const int code = static_cast<int>(wParam);
            Guarded(ui_, [&] { form_.ListView1_KeyDown(code, shift); });
            // Delete stops here, so the list's default handling never sees it.
            if (code == VK_DELETE) {
                return 0;
            }
            break;  // the arrows and the like still move the selection
        }
        default:
            break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace orrindale::win32
