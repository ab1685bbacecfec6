// The main window in Win32 and the common controls: every control at its place, mirroring the
// Form1 core and forwarding the user's actions to its handlers.
#pragma once

#include <windows.h>

#include <ole2.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "filelist/list_view_handlers.h"
#include "support/appearance.h"
#include "ui/form1.h"

namespace orrindale::win32 {

// The controls, in keyboard (tab) order, which is also their creation order.
enum class Control : int {
    ListView1,
    PushButton1,
    PushButton3,
    PushButton5,
    PushButton6,
    PushButton2,
    PushButton4,
    ProgressBar1,
    Frame5,
    Option1,
    Option2,
    Frame1,
    Text1,
    PushButton7,
    Frame2,
    Option6,
    Option5,
};
inline constexpr int kControlCount = 17;

// One control of the window: kind, text, container and place in twips within the container.
struct ControlLayout {
    Control control;
    const char* name;
    const char* caption;
    int container;  // index of the containing frame, -1 for the window
    int left, top, width, height;
};
const std::array<ControlLayout, kControlCount>& WindowLayout();
// The control's place in twips within the window's client area.
RECT AbsoluteTwips(Control control);

inline constexpr int kClientWidthTwips = 8040;
inline constexpr int kClientHeightTwips = 8220;
// Twips to pixels at a given number of dots per inch (1440 twips make an inch).
inline int Px(int twips, int dpi) {
    return ::MulDiv(twips, dpi, 1440);
}

class MainWindow final : public Form1::View,
                         public ListViewSurface,
                         public FileList::Observer,
                         public SkinTarget {
  public:
    static constexpr const wchar_t* kClassName = L"OrrindaleForm1";
    static constexpr int kFirstControlId = 1000;

    MainWindow(Form1& form, UserInterface& ui, std::string programFolder);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    HWND control(Control c) const { return controls_.at(static_cast<std::size_t>(c)); }
    int dpi() const { return dpi_; }
    // Shows the window in the middle of the screen's work area.
    void showCentred();
    // The list's drop target (registered with OLE for drops from Explorer).
    IDropTarget* dropTarget() const { return dropTarget_; }
    // What the custom pointer mode shows (the pointer service's loaded image).
    void setCustomCursor(std::function<HCURSOR()> cursor) { customCursor_ = std::move(cursor); }

    // Form1::View
    void controlChanged(Form1Control control) override;

    // ListViewSurface
    int HitTest(int x, int y) override;
    void setListPointer(ListPointer pointer) override;
    void setOleDragManual() override {}  // the list never starts a drag of its own
    int screenPointerY() override;

    // FileList::Observer
    void itemsInserted(int firstPosition, int count) override;
    void itemsRemoved(int firstPosition, int count) override;
    void itemChanged(int position) override;
    void selectionChanged(int position) override;
    void ensureVisible(int position) override;

    // SkinTarget: the system's visual styles are the skin; the skin file turns the window and
    // its frames and option buttons to the button face colour.
    void setWindowBackgroundToFace() override;
    std::vector<ControlKind> controlKinds() const override;
    void setControlBackgroundToFace(std::size_t index) override;
    void loadAndApplySkin(const std::string& skinFile) override;

    ListPointer listPointer() const { return listPointer_; }
    // Runs the list's drop handling for these paths, as a drop from Explorer does.
    void dropFiles(const std::vector<std::string>& paths);
    bool acceptsDrag(bool hasFileList);

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR self);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleControl(Control c, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleList(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void create();
    void createFonts();
    void layout();
    void command(int id, int code);
    void syncAll();
    void setRadio(Control c, bool checked);
    bool setCursorFor(HWND child);
    void mouseMoveOnWindow(POINT at);
    void paintProgressText(HWND bar);
    void applyIcons();
    int listPositionAt(LPARAM lParam) const;

    Form1& form_;
    UserInterface& ui_;
    std::string programFolder_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    std::array<HWND, kControlCount> controls_{};
    int dpi_ = 96;
    HFONT font_ = nullptr;        // Arial 9 pt bold
    HFONT buttonFont_ = nullptr;  // Arial 11.25 pt bold
    HBRUSH background_ = nullptr;
    bool faceBackground_ = false;
    std::array<bool, kControlCount> faceControl_{};
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HCURSOR dragCursor_ = nullptr;
    ListPointer listPointer_ = ListPointer::Standard;
    std::function<HCURSOR()> customCursor_;
    IDropTarget* dropTarget_ = nullptr;
    bool syncing_ = false;
};

// The application icon from the program's resources (icon 1), at a size; the system's
// application icon when the program carries none.
HICON ApplicationIcon(int size);

}  // namespace orrindale::win32
