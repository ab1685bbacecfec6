#include "filelist/list_view_handlers.h"

#include "support/error_report.h"

namespace orrindale {

void ListViewHandlers::removeSelected() {
    // A conversion run or folder scan may be pumping events underneath us: leave the list alone.
    if (busy()) {
        return;
    }
    const int selected = list_.SelectedItem();
    if (list_.Count() >= 1 && selected != 0) {
        list_.Remove(selected);
    }
}

void ListViewHandlers::ListView1_KeyDown(int keyCode, int shift) {
    (void)shift;  // Shift, Ctrl and Alt make no difference
    if (keyCode != kDeleteKeyCode) {
        return;
    }
    removeSelected();
}

void ListViewHandlers::ListView1_DblClick() {
    removeSelected();
}

void ListViewHandlers::PushButton5_Click() {
    Trap trap(ui_, "in Tessaly2021/08/31.Form1.PushButton5_Click ");
    if (trap.test(100, [&] { return !busy(); })) {
        trap.run(102, [&] { list_.Clear(); });
    }
}

void ListViewHandlers::ListView1_MouseDown(int button) {
    (void)button;  // any button starts the gesture
    ListDragging = true;
}

void ListViewHandlers::ListView1_ItemClick() {
    if (surface_ != nullptr) {
        surface_->setListPointer(ListPointer::DragImage);
        surface_->setOleDragManual();
    }
    ListDragItem = list_.IdAt(list_.SelectedItem());
}

void ListViewHandlers::ListView1_MouseMove(int x, int y) {
    if (!busy()) {
        ui_.setPointer(PointerMode::Default);
    }
    if (!ListDragging) {
        return;
    }
    ListHoverItem = surface_ != nullptr ? list_.IdAt(surface_->HitTest(x, y)) : FileList::kNoItem;

    // A reference to an entry that was removed or cleared away since counts as none.
    const int dragPosition = list_.PositionOf(ListDragItem);
    const int hoverPosition = list_.PositionOf(ListHoverItem);
    if (dragPosition != 0 && hoverPosition != 0) {
        const std::string dragged = list_.Text(dragPosition);
        const std::string hovered = list_.Text(hoverPosition);
        if (dragged != hovered) {
            list_.SetText(dragPosition, hovered);
            list_.SetText(hoverPosition, dragged);
            list_.Select(hoverPosition);
            ListDragItem = list_.IdAt(hoverPosition);

            // Near the top of the screen show the entry above, near the bottom the one below.
            const int screenY = surface_->screenPointerY();
            if (screenY < kScrollUpBelowY && hoverPosition >= 2) {
                list_.EnsureVisible(hoverPosition - 1);
            } else if (screenY >= kScrollDownFromY && hoverPosition + 1 <= list_.Count()) {
                list_.EnsureVisible(hoverPosition + 1);
            }
        }
    }
    ListHoverItem = FileList::kNoItem;
}

void ListViewHandlers::ListView1_MouseUp(int button) {
    (void)button;
    ListDragging = false;
    if (surface_ != nullptr) {
        surface_->setListPointer(ListPointer::Arrow);
    }
}

}  // namespace orrindale
