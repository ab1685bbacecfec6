// The file list's own handlers on the main window: removing an entry (Delete key, double-click),
// clearing the list, and reordering it by dragging an entry up or down.
#pragma once

#include "filelist/file_list.h"
#include "support/user_interface.h"

namespace orrindale {

// The list's own mouse pointer (not the window's pointer mode).
enum class ListPointer { Standard, DragImage, Arrow };

// What the handlers need from the list widget. The widget implements it; tests script it.
class ListViewSurface {
  public:
    virtual ~ListViewSurface() = default;
    // The position (1..Count) of the item under a point of the list, 0 when none.
    virtual int HitTest(int x, int y) = 0;
    // DragImage is the image loaded from "drag.ico" beside the program; loading it is the
    // widget's business.
    virtual void setListPointer(ListPointer pointer) = 0;
    // Dragging an entry must reorder the list, never start a drag out of it.
    virtual void setOleDragManual() = 0;
    // The mouse pointer's vertical position on the whole screen, in pixels.
    virtual int screenPointerY() = 0;
};

class ListViewHandlers {
  public:
    static constexpr int kDeleteKeyCode = 46;
    // Screen rows (pixels) that decide the auto-scroll after an exchange.
    static constexpr int kScrollUpBelowY = 305;
    static constexpr int kScrollDownFromY = 365;

    ListViewHandlers(FileList& list, UserInterface& ui) : list_(list), ui_(ui) {}
    ListViewHandlers(FileList& list, UserInterface& ui, ListViewSurface& surface)
        : list_(list), ui_(ui), surface_(&surface) {}

    // The widget may attach itself after construction; without a surface the mouse handlers
    // that need one do nothing of what the surface would do.
    void setSurface(ListViewSurface* surface) { surface_ = surface; }

    void ListView1_KeyDown(int keyCode, int shift);
    void ListView1_DblClick();
    void PushButton5_Click();  // "Clear List"
    void ListView1_MouseDown(int button);
    void ListView1_ItemClick();
    void ListView1_MouseMove(int x, int y);
    void ListView1_MouseUp(int button);

    // Drag state. An item reference whose item has since been removed counts as none.
    bool ListDragging = false;
    FileList::ItemId ListDragItem = FileList::kNoItem;
    FileList::ItemId ListHoverItem = FileList::kNoItem;

    // The window counts as busy exactly while it shows the hourglass.
    bool busy() const { return ui_.pointer() == PointerMode::Hourglass; }

  private:
    void removeSelected();

    FileList& list_;
    UserInterface& ui_;
    ListViewSurface* surface_ = nullptr;
};

}  // namespace orrindale
