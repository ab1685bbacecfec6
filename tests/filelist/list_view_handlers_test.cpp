/*
 * Drives ListViewHandlers against a real FileList, a scripted message UI and a scripted list
 * widget. A drag starts when a press on an entry is followed by the item click. Each later move
 * over another entry trades places with it, and the selection follows the dragged entry. An
 * exchange may ask the list to scroll, depending on the pointer's screen row. Removal by Delete,
 * double click or the clear button is refused while the window pointer is the hourglass.
 */
#include "filelist/list_view_handlers.h"

#include <gtest/gtest.h>

#include "test_doubles/scripted_ui.h"

namespace orrindale {
namespace {

using Texts = std::vector<std::string>;
using test::ScriptedUi;

// A list widget with rows of 20 pixels; the pointer's screen row is set by the test.
class ScriptedSurface : public ListViewSurface {
  public:
    explicit ScriptedSurface(const FileList& list) : list_(list) {}
    // 330 lies in the band where an exchange asks for no scrolling, so tests that do not set it
    // see no scroll requests.
    int screenY = 330;
    std::vector<ListPointer> pointers;
    int oleManualCalls = 0;

    // Gives the middle of an entry's row: position 3 gives 50, which HitTest maps back to 50 / 20
    // + 1 = 3.
    static int RowY(int position) { return (position - 1) * 20 + 10; }
    // The x coordinate is ignored. A row past the last entry gives 0 for no entry: y 70 in a
    // three-entry list gives 4, which is past the end.
    int HitTest(int, int y) override {
        const int position = y / 20 + 1;
        return position <= list_.Count() ? position : 0;
    }
    void setListPointer(ListPointer p) override { pointers.push_back(p); }
    void setOleDragManual() override { ++oleManualCalls; }
    int screenPointerY() override { return screenY; }

  private:
    const FileList& list_;
};

struct ScrollRecorder : FileList::Observer {
    std::vector<int> visible;
    void itemsInserted(int, int) override {}
    void itemsRemoved(int, int) override {}
    void itemChanged(int) override {}
    void selectionChanged(int) override {}
    void ensureVisible(int position) override { visible.push_back(position); }
};

class ListViewHandlersTest : public ::testing::Test {
  protected:
    FileList list;
    ScriptedUi ui;
    ScriptedSurface surface{list};
    ScrollRecorder scroll;
    // Declared after list, ui and surface, which it refers to, so those members are built first.
    ListViewHandlers handlers{list, ui, surface};

    void fill(const Texts& texts) {
        for (const auto& t : texts) {
            list.Add(t);
        }
        list.setObserver(&scroll);
    }
    // Press on an entry: the widget selects it and reports the item click.
    void pressOn(int position) {
        handlers.ListView1_MouseDown(1);
        list.Select(position);
        handlers.ListView1_ItemClick();
    }
    void moveOver(int position) {
        handlers.ListView1_MouseMove(5, ScriptedSurface::RowY(position));
    }
};

TEST_F(ListViewHandlersTest, DeleteRemovesTheSelectedEntryWhateverTheModifiers) {
    for (int shift : {0, 1, 2, 4, 7}) {
        list.Clear();
        fill({"1", "2", "3"});
        list.Select(2);
        handlers.ListView1_KeyDown(ListViewHandlers::kDeleteKeyCode, shift);
        EXPECT_EQ(list.Texts(), (Texts{"1", "3"})) << "shift " << shift;
    }
}

TEST_F(ListViewHandlersTest, OtherKeysChangeNothing) {
    fill({"1", "2", "3"});
    list.Select(2);
    for (int key : {8, 45, 13, 27, 110}) {
        handlers.ListView1_KeyDown(key, 0);
        handlers.ListView1_KeyDown(key, 2);
    }
    EXPECT_EQ(list.Texts(), (Texts{"1", "2", "3"}));
}

TEST_F(ListViewHandlersTest, RemovalIsRefusedWhileBusyAndNeedsASelection) {
    fill({"1", "2", "3"});
    list.Select(1);
    // With the hourglass pointer, the Delete key, the double click and the clear button all leave
    // the list as it was.
    ui.mode = PointerMode::Hourglass;
    handlers.ListView1_KeyDown(ListViewHandlers::kDeleteKeyCode, 0);
    handlers.ListView1_DblClick();
    handlers.PushButton5_Click();
    EXPECT_EQ(list.Texts(), (Texts{"1", "2", "3"}));

    ui.mode = PointerMode::Custom;  // the hand over a button is not busy
    handlers.ListView1_DblClick();
    EXPECT_EQ(list.Texts(), (Texts{"2", "3"}));
    // Removing the selected entry left no selection, so neither this double click nor the Delete
    // key has an entry to act on, and no message is shown.
    handlers.ListView1_DblClick();  // nothing selected any more
    handlers.ListView1_KeyDown(ListViewHandlers::kDeleteKeyCode, 0);
    EXPECT_EQ(list.Texts(), (Texts{"2", "3"}));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ListViewHandlersTest, ClearEmptiesTheListWithoutAsking) {
    fill({"1", "2"});
    handlers.PushButton5_Click();
    EXPECT_EQ(list.Count(), 0);
    handlers.ListView1_KeyDown(ListViewHandlers::kDeleteKeyCode, 0);  // empty list: nothing
    handlers.ListView1_DblClick();
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ListViewHandlersTest, DraggingAnEntryDownTradesPlacesWithEachEntryPassed) {
    fill({"P", "Q", "R"});
    // The press on entry 1 sets the drag pointer once and asks the widget once for manual OLE
    // dragging.
    pressOn(1);
    EXPECT_EQ(surface.pointers, (std::vector<ListPointer>{ListPointer::DragImage}));
    EXPECT_EQ(surface.oleManualCalls, 1);

    moveOver(1);  // still over itself
    EXPECT_EQ(list.Texts(), (Texts{"P", "Q", "R"}));
    // P passes over Q, so the two trade places and the selection moves with P to 2. Passing R next
    // moves P to 3.
    moveOver(2);
    EXPECT_EQ(list.Texts(), (Texts{"Q", "P", "R"}));
    EXPECT_EQ(list.SelectedItem(), 2);
    moveOver(3);
    EXPECT_EQ(list.Texts(), (Texts{"Q", "R", "P"}));
    EXPECT_EQ(list.SelectedItem(), 3);
    EXPECT_EQ(handlers.ListHoverItem, FileList::kNoItem);

    handlers.ListView1_MouseUp(1);
    EXPECT_FALSE(handlers.ListDragging);
    EXPECT_EQ(surface.pointers.back(), ListPointer::Arrow);
    // The dragged entry stays referenced after the release.
    EXPECT_EQ(list.PositionOf(handlers.ListDragItem), 3);
    moveOver(1);  // no button held: no exchange
    EXPECT_EQ(list.Texts(), (Texts{"Q", "R", "P"}));
}

TEST_F(ListViewHandlersTest, EqualTextsExchangeNothingAndDoNotScroll) {
    fill({"same", "same", "other"});
    // Row 100 would ask for scrolling if an exchange happened. Equal texts mean no exchange, so
    // there is no scroll request and the selection stays on 1.
    surface.screenY = 100;
    pressOn(1);
    moveOver(2);
    EXPECT_EQ(list.Texts(), (Texts{"same", "same", "other"}));
    EXPECT_EQ(list.SelectedItem(), 1);
    EXPECT_TRUE(scroll.visible.empty());
}

TEST_F(ListViewHandlersTest, PressAndReleaseWithoutMovingChangesNothing) {
    fill({"P", "Q"});
    pressOn(2);
    handlers.ListView1_MouseUp(2);
    EXPECT_EQ(list.Texts(), (Texts{"P", "Q"}));
    EXPECT_TRUE(scroll.visible.empty());
}

TEST_F(ListViewHandlersTest, AnExchangeScrollsByTheScreenRowOfThePointer) {
    struct Case {
        int screenY;
        int from, to;  // the drag from one entry over the next
        std::vector<int> shown;
    };
    // Dragging 2 over 3 with the pointer at screen row 304 or less shows the entry above the
    // hovered one (2). Rows 305 to 364 show nothing, and 365 and up show the entry below (4).
    // Above entry 1 or below entry 5 there is nothing to show.
    const Case cases[] = {
        {304, 2, 3, {2}},                   // near the top: the entry above the hovered one
        {305, 2, 3, {}},  {364, 2, 3, {}},  // the calm band
        {365, 2, 3, {4}},                   // near the bottom: the entry below
        {0, 2, 1, {}},                      // nothing above the first entry
        {900, 4, 5, {}},                    // nothing below the last entry
    };
    // Each case starts from a fresh five-entry list and an empty scroll record.
    for (const auto& c : cases) {
        list.setObserver(nullptr);
        list.Clear();
        fill({"a", "b", "c", "d", "e"});
        scroll.visible.clear();
        surface.screenY = c.screenY;
        pressOn(c.from);
        moveOver(c.to);
        handlers.ListView1_MouseUp(1);
        EXPECT_EQ(scroll.visible, c.shown) << "screen row " << c.screenY;
    }
}

TEST_F(ListViewHandlersTest, MovingResetsTheWindowPointerUnlessBusy) {
    fill({"a"});
    ui.mode = PointerMode::Custom;
    // A move resets a custom window pointer to the default but leaves the hourglass in place.
    handlers.ListView1_MouseMove(1, 1);
    EXPECT_EQ(ui.mode, PointerMode::Default);
    ui.mode = PointerMode::Hourglass;
    handlers.ListView1_MouseMove(1, 1);
    EXPECT_EQ(ui.mode, PointerMode::Hourglass);
}

TEST_F(ListViewHandlersTest, ADragItemThatWasClearedAwayCountsAsNone) {
    fill({"P", "Q"});
    pressOn(1);
    handlers.ListView1_MouseUp(1);
    handlers.PushButton5_Click();
    list.Add("X");
    list.Add("Y");
    // A press on empty space (no item click) followed by a move over an entry.
    handlers.ListView1_MouseDown(1);
    moveOver(2);
    EXPECT_EQ(list.Texts(), (Texts{"X", "Y"}));
    EXPECT_EQ(list.SelectedItem(), 0);
}

TEST_F(ListViewHandlersTest, WithoutASurfaceNothingIsExchanged) {
    // Built without a surface, so no hit test can name the hovered entry.
    ListViewHandlers bare(list, ui);
    fill({"P", "Q"});
    bare.ListView1_MouseDown(1);
    list.Select(1);
    bare.ListView1_ItemClick();
    bare.ListView1_MouseMove(5, ScriptedSurface::RowY(2));
    bare.ListView1_MouseUp(1);
    EXPECT_EQ(list.Texts(), (Texts{"P", "Q"}));
}

}  // namespace
}  // namespace orrindale

namespace orrindale {
namespace {

// Fails on the removal report, so clearing a non-empty list throws from inside the button's
// handler.
struct FailingView : FileList::Observer {
    void itemsInserted(int, int) override {}
    void itemsRemoved(int, int) override { throw std::runtime_error("Control is busy"); }
    void itemChanged(int) override {}
    void selectionChanged(int) override {}
    void ensureVisible(int) override {}
};

TEST(ClearList, AFailureIsReportedWithTheButtonsPathAndLine) {
    FileList list;
    test::ScriptedUi ui;
    ListViewHandlers handlers(list, ui);
    list.Add("a");
    FailingView view;
    list.setObserver(&view);
    handlers.PushButton5_Click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Application Error");
    EXPECT_NE(ui.messages[0].text.find(
                  "Control is busy\r\nin Tessaly2021/08/31.Form1.PushButton5_Click at line 102"),
              std::string::npos);
}

}  // namespace
}  // namespace orrindale
